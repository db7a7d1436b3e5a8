/*
 * Puts up the program's modal prompts (message box, folder and file pickers) through one object
 * that can be swapped. instance() hands out the object given to setInstance, or the built-in one
 * while none is set. Each prompt here opens a ShowingScope for as long as its dialog runs, so
 * isShowing() tells the rest of the program, such as CalyraApplication::isBusy, that a prompt is
 * up.
 */
#include "shell/uiprompter.h"

#include <QFileDialog>
#include <QMessageBox>

namespace {
UiPrompter g_realPrompter;
UiPrompter *g_prompter = nullptr;
// A count, because a prompt can open inside another one's event loop: closing the inner of two
// goes from 2 to 1, and isShowing() stays true.
int g_showing = 0;
}

UiPrompter::~UiPrompter() = default;

UiPrompter::ShowingScope::ShowingScope() { ++g_showing; }
UiPrompter::ShowingScope::~ShowingScope() { --g_showing; }

bool UiPrompter::isShowing()
{
    return g_showing > 0;
}

UiPrompter *UiPrompter::instance()
{
    return g_prompter ? g_prompter : &g_realPrompter;
}

void UiPrompter::setInstance(UiPrompter *prompter)
{
    // Kept without ownership: the object must outlive its use here, and null brings the built-in
    // prompter back.
    g_prompter = prompter;
}

int UiPrompter::messageBox(QWidget *parent, int kind, const QString &text)
{
    ShowingScope scope;
    QMessageBox box(parent);
    box.setWindowTitle(QStringLiteral("Vexilo"));
    box.setText(text);
    if (kind == Question) {
        box.setIcon(QMessageBox::Question);
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
    } else {
        box.setIcon(QMessageBox::Information);
        box.setStandardButtons(QMessageBox::Yes);
    }
    const int ret = box.exec();
    // Callers get Yes or No and nothing else.
    return ret == QMessageBox::Yes ? QMessageBox::Yes : QMessageBox::No;
}

QString UiPrompter::existingDirectory(QWidget *parent, const QString &caption, const QString &dir, bool detailView)
{
    ShowingScope scope;
    QFileDialog dialog(parent, caption, dir);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (detailView)
        dialog.setViewMode(QFileDialog::Detail);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

QString UiPrompter::openFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    ShowingScope scope;
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QStringList UiPrompter::openFileNames(QWidget *parent, const QString &caption, const QString &dir,
                                      const QString &filter)
{
    ShowingScope scope;
    return QFileDialog::getOpenFileNames(parent, caption, dir, filter);
}

QString UiPrompter::saveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    ShowingScope scope;
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}
