// Base of the sign-in dialog: paints its style-sheet background and swallows Escape.
#pragma once

#include <QDialog>

class CMyQDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CMyQDialog(QWidget *parent = nullptr);
    ~CMyQDialog() override;

public slots:
    void changeAlwaysOnTop(bool on);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};
