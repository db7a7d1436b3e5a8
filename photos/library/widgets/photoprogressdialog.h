// The progress dialog of the photo library and the sorting run: window-modal over the main window, title
// bar without buttons, no cancel button, wait cursor and the window's busy guard while it lives.
#pragma once

#include "shell/widgets/busyguard.h"

#include <QElapsedTimer>
#include <QProgressDialog>

class photoProgressDialog : public QProgressDialog
{
    Q_OBJECT
public:
    // Shown at once with value 1, half ownerWidth wide and 100 pixels high.
    photoProgressDialog(const QString &title, int maximum, int ownerWidth, QWidget *fallbackParent);
    ~photoProgressDialog() override;

    // Sets the value when its percentage differs from the one shown and the last value shown is at least
    // stepInterval() old; the first step and the maximum always show. Pending events run at every step.
    void step(int value);
    // Lets pending events run without a new value: for work between two steps.
    static void turn();

    // The percentage the bar shows for value, as QProgressBar computes it.
    int percentOf(int value) const;

    // Milliseconds between two values shown, 40 by default (25 a second); 0 shows every new percentage.
    static int stepInterval();
    static void setStepInterval(int milliseconds);

private:
    busyGuard m_busy;   // the job behind the dialog turns the event loop at every step
    QElapsedTimer m_sinceShown;
};
