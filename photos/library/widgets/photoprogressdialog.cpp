#include "photos/library/widgets/photoprogressdialog.h"

#include "shell/widgets/mainwindow.h"

#include <QApplication>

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
    if (value == this->value())
        return;
    // A step per photo repainted the dialog and ran the event loop hundreds of times a second; between two
    // percentages the bar moves by less than a percent and its text stays.
    if (value != maximum() && percentOf(value) == percentOf(this->value()))
        return;
    setValue(value);
}

int photoProgressDialog::percentOf(int value) const
{
    const qint64 total = qint64(maximum()) - minimum();
    if (total <= 0)
        return 100;
    return int((qint64(value) - minimum()) * 100 / total);
}
