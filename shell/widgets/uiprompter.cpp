/*
 * Routes the program's modal prompts through one replaceable object: instance() returns the one
 * given to setInstance(), or else the built-in one. Each prompt here begins with a ShowingScope,
 * which raises a counter and holds the busy guard until the method returns by whatever path;
 * isShowing() reads that counter. The state is plain globals without a lock, and the prompts are
 * widgets, so all of it belongs to the GUI thread.
 */
#include "shell/widgets/uiprompter.h"

#include "shell/widgets/busyguard.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>

namespace {
UiPrompter g_realPrompter;
UiPrompter *g_prompter = nullptr;
// A count, not a flag, because prompts can nest: with two open it is 2, and closing the inner one
// leaves 1, still showing.
int g_showing = 0;
}

UiPrompter::~UiPrompter() = default;

// A box or dialog turns the event loop: it holds the window's busy guard while it is open.
UiPrompter::ShowingScope::ShowingScope()
{
    ++g_showing;
    busyGuard::hold();
}

UiPrompter::ShowingScope::~ShowingScope()
{
    --g_showing;
    busyGuard::release();
}

bool UiPrompter::isShowing()
{
    return g_showing > 0;
}

UiPrompter *UiPrompter::instance()
{
    return g_prompter ? g_prompter : &g_realPrompter;
}

// The pointer is stored, not owned: the object must outlive its use here. Null brings the built-in
// prompter back.
void UiPrompter::setInstance(UiPrompter *prompter)
{
    g_prompter = prompter;
}

// Returns either Yes or No. A kind other than Question has a single Yes button that is also the
// escape button, so closing that box counts as Yes; closing a question counts as No.
int UiPrompter::messageBox(QWidget *parent, int kind, const QString &text)
{
    ShowingScope scope;
    static const QString buttonStyle = QStringLiteral(
        "QPushButton{background-color: rgb(210, 241, 255);}QPushButton:hover{background-color: rgb(119,146,183);}");
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Vexilo"), text, QMessageBox::NoButton, parent,
                    Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box.setIconPixmap(QPixmap(QStringLiteral(":res/UI/warning_msg.png")));
    box.addButton(QMessageBox::Yes)->setStyleSheet(buttonStyle);
    if (kind == Question) {
        box.setIconPixmap(QPixmap(QStringLiteral(":res/UI/question_msg.png")));
        box.addButton(QMessageBox::No)->setStyleSheet(buttonStyle);
        box.setEscapeButton(QMessageBox::No);
    } else {
        box.setEscapeButton(QMessageBox::Yes);
    }
    box.setStyleSheet(QStringLiteral(
        "background-color: qlineargradient(x1: 0, y1: 1, x2: 0, y2: 0,stop: 0 rgba(210, 241, 255, 100%),"
        "stop: 1 rgba(255, 255, 255, 100%));"));
    // The box's gradient would otherwise cascade into its labels and button box, each painting its
    // own. The loop visits direct children only; the push buttons sit inside the button box and
    // keep their own colours.
    for (QObject *child : box.children()) {
        if (auto *widget = qobject_cast<QWidget *>(child))
            widget->setStyleSheet(QStringLiteral("background-color: transparent"));
    }
    box.exec();
    return box.clickedButton() == box.button(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::No;
}

QString UiPrompter::existingDirectory(QWidget *parent, const QString &caption, const QString &dir, bool detailView)
{
    ShowingScope scope;
    QFileDialog dialog(parent, caption, dir);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (detailView)
        dialog.setViewMode(QFileDialog::Detail);
    // Cancelling gives an empty string, which callers must test for; the second check protects
    // first() from an empty list.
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

bool UiPrompter::integerInput(QWidget *parent, const QString &title, const QString &label, int value, int min,
                              int max, int step, int &result)
{
    ShowingScope scope;
    bool ok = false;
    const int n = QInputDialog::getInt(parent, title, label, value, min, max, step, &ok);
    // On cancel getInt() returns a number too, so result is written only on OK and otherwise keeps
    // the caller's value.
    if (ok)
        result = n;
    return ok;
}
