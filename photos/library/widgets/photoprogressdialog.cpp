#include "photos/library/widgets/photoprogressdialog.h"

#include "shell/widgets/mainwindow.h"

#include <QApplication>

#include <algorithm>

namespace {

int g_stepInterval = 40;

} // namespace

photoProgressDialog::photoProgressDialog(const QString &title, int maximum, int ownerWidth,
                                         QWidget *fallbackParent)
    : QProgressDialog(QStringLiteral("正在加载......"), QString(), 0, maximum,
                      g_mainWindow ? static_cast<QWidget *>(g_mainWindow) : fallbackParent,
                      Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setWindowModality(Qt::WindowModal);
    setMinimumDuration(1);
    setCancelButton(nullptr);
    setWindowTitle(title);
    show();
    resize(ownerWidth / 2, 100);
    setValue(1);
}

photoProgressDialog::~photoProgressDialog()
{
    QApplication::restoreOverrideCursor();
}

void photoProgressDialog::step(int value)
{
    if (value == this->value()) {
        turn();
        return;
    }
    // Repainting the dialog at every photo cost a page of photos a sixth of its time; the eye sees no more than
    // the interval gives. The event loop still runs at every step, so that the window answers between photos.
    // The first step always shows: what was posted before the job runs inside its dialog, as it did.
    if (value != maximum() && m_sinceShown.isValid()) {
        if (percentOf(value) == percentOf(this->value()) || m_sinceShown.elapsed() < g_stepInterval) {
            turn();
            return;
        }
    }
    // setValue runs the event loop itself (the dialog is modal).
    setValue(value);
    m_sinceShown.start();
}

void photoProgressDialog::turn()
{
    QCoreApplication::processEvents();
}

int photoProgressDialog::stepInterval()
{
    return g_stepInterval;
}

void photoProgressDialog::setStepInterval(int milliseconds)
{
    g_stepInterval = std::max(0, milliseconds);
}

int photoProgressDialog::percentOf(int value) const
{
    const qint64 total = qint64(maximum()) - minimum();
    if (total <= 0)
        return 100;
    return int((qint64(value) - minimum()) * 100 / total);
}
