// The progress dialog of the photo library and the sorting run: window-modal over the main window, title
// bar without buttons, no cancel button, wait cursor while it lives.
#pragma once

#include <QProgressDialog>

class photoProgressDialog : public QProgressDialog
{
    Q_OBJECT
public:
    // Shown at once with value 1, half ownerWidth wide and 100 pixels high.
    photoProgressDialog(const QString &title, int maximum, int ownerWidth, QWidget *fallbackParent);
    ~photoProgressDialog() override;

    // Sets the value when its percentage differs from the one shown, and always the maximum; the dialog
    // then lets pending events run. The percentages shown are those of every step.
    void step(int value);

    // The percentage the bar shows for value, as QProgressBar computes it.
    int percentOf(int value) const;
};
