// The account card: the signed-in account, "账户设置" and "切换账户".
#pragma once

#include <QDialog>
#include <QString>

namespace Ui {
class CUserPropertyDlg;
}

class CUserPropertyDlg : public QDialog
{
    Q_OBJECT
public:
    // Placed with its right edge at the cursor and its top 20 pixels below it.
    explicit CUserPropertyDlg(QWidget *parent = nullptr);
    ~CUserPropertyDlg() override;

    // The three lines the card paints for the signed-in account: user name, clinic line, email line.
    QStringList cardTexts() const;

    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    void on_m_pushButtonUpdate_clicked();
    void on_m_pushButtonLogout_clicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Ui::CUserPropertyDlg *m_ui;
};
