/*
 * Shows a frameless card with the signed-in account's picture, name, clinic and email next to the
 * cursor, and hides it as soon as its window loses activation. The texts are read from
 * g_app->m_userInfo at each paint, so changed account data shows with the next repaint. setupUi()
 * connects the button slots by their names, so renaming a slot or its button breaks the link. One
 * slot opens the account update dialog, the other ends the session's keep-alive and goes to the
 * main window's login dialog.
 */
#include "account/widgets/cuserpropertydlg.h"
#include "ui_cuserpropertydlg.h"

#include "account/widgets/cuserinfoupdatedlg.h"
#include "shell/widgets/calyraapplication.h"
#include "shell/widgets/mainwindow.h"

#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

#include <cmath>

CUserPropertyDlg::CUserPropertyDlg(QWidget *parent)
    : QDialog(parent)
    , m_ui(new Ui::CUserPropertyDlg)
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    const QPoint cursor = QCursor::pos();
    // Needs the size that setupUi() gave the dialog, so it comes after it. With the cursor at
    // (900, 40) and a width of 300 the card's corner lands at (600, 60).
    move(cursor.x() - frameGeometry().width(), cursor.y() + 20);
    installEventFilter(this);
}

CUserPropertyDlg::~CUserPropertyDlg()
{
    delete m_ui;
}

QStringList CUserPropertyDlg::cardTexts() const
{
    const user_info &user = g_app->m_userInfo;
    return {user.user_name, g_app->langText("机构: ", "Clinic: ") + user.clinic,
            g_app->langText("邮箱: ", "Email: ") + user.email};
}

bool CUserPropertyDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && event->type() == QEvent::WindowDeactivate) {
        hide();
        // Returning false lets the dialog still process the deactivation itself.
        return false;
    }
    return QDialog::eventFilter(watched, event);
}

void CUserPropertyDlg::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Set once: setting the label's picture schedules a repaint that would land here again.
    if (m_ui->m_labelHeadPic->pixmap(Qt::ReturnByValue).isNull())
        g_app->setLabelPixmap(m_ui->m_labelHeadPic, ":/res/net/user_head_def.png", Qt::AlignCenter);
    painter.save();
    const int base = painter.font().pointSize();
    QFont nameFont(QStringLiteral("微软雅黑"), base + 8, QFont::Normal);
    QFont detailFont(QStringLiteral("Courier New"), base + 1);
    const QFontMetrics nameMetrics(nameFont, this);
    const QFontMetrics detailMetrics(detailFont, this);
    const int h1 = nameMetrics.ascent() + nameMetrics.descent();
    const int h2 = detailMetrics.ascent() + detailMetrics.descent();
    const QRect head = m_ui->m_labelHeadPic->geometry();
    const int x = head.left() + head.width() + 10;
    const int y0 = head.top() + 10;
    const QStringList texts = cardTexts();

    painter.setFont(nameFont);
    painter.setPen(QColor(0, 0, 0, 255));
    // drawText() takes the baseline, not the top of the text, hence the added line height.
    painter.drawText(x, y0 + h1, texts[0]);
    painter.setFont(detailFont);
    painter.setPen(QColor(100, 100, 100, 255));
    // Both detail baselines count from y0 in detail line heights, independent of h1: with y0 = 30
    // and h2 = 15 they are 75 and 90.
    painter.drawText(x, y0 + 3 * h2, texts[1]);
    painter.drawText(x, y0 + 4 * h2, texts[2]);
    painter.restore();
}

void CUserPropertyDlg::on_m_pushButtonUpdate_clicked()
{
    // The card stays on top of other windows, so it goes away before the modal dialog blocks here
    // in exec().
    hide();
    CUserInfoUpdateDlg dlg(nullptr);
    dlg.exec();
}

void CUserPropertyDlg::on_m_pushButtonLogout_clicked()
{
    g_app->stopKeepAlive();
    if (g_mainWindow)
        g_mainWindow->execLoginDlg();
}
