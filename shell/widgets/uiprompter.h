// The seam for modal message boxes and file dialogs: the program shows the real ones, tests install a recorder.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

class UiPrompter
{
public:
    enum Kind { Notice = 1, Question = 2 };

    virtual ~UiPrompter();

    // Shows a modal box titled "Vexilo"; Notice has one Yes button, Question Yes and No.
    // Returns QMessageBox::Yes or QMessageBox::No.
    virtual int messageBox(QWidget *parent, int kind, const QString &text);

    // Folder-only dialog; empty when cancelled. detailView asks for the detail list mode.
    virtual QString existingDirectory(QWidget *parent, const QString &caption, const QString &dir,
                                      bool detailView = false);
    virtual QString openFileName(QWidget *parent, const QString &caption, const QString &dir,
                                 const QString &filter);
    virtual QStringList openFileNames(QWidget *parent, const QString &caption, const QString &dir,
                                      const QString &filter);
    virtual QString saveFileName(QWidget *parent, const QString &caption, const QString &dir,
                                 const QString &filter);

    // Integer input dialog; false when cancelled.
    virtual bool integerInput(QWidget *parent, const QString &title, const QString &label, int value, int min,
                              int max, int step, int &result);

    // The prompter in force; never null. setInstance does not take ownership; null restores the real one.
    static UiPrompter *instance();
    static void setInstance(UiPrompter *prompter);

    // True while a prompter's modal box or dialog is open (the timers defer their work then).
    static bool isShowing();

protected:
    // Lives while a box or dialog is open; it holds the window's busy guard (busyGuard) meanwhile.
    class ShowingScope
    {
    public:
        ShowingScope();
        ~ShowingScope();
    };
};
