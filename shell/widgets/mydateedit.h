// Date edit that can show an empty (no) date once made nullable; until then it behaves as a QDateEdit.
#pragma once

#include <QDateEdit>

#include <memory>

class myDateEdit : public QDateEdit
{
    Q_OBJECT
public:
    explicit myDateEdit(QWidget *parent = nullptr);
    ~myDateEdit() override;

    // A nullable edit empties itself when given an invalid (or null) value, or on Backspace over its whole text.
    void setNullable(bool enable);
    bool isNullable() const;

    // Null while the edit is nullable and empty; otherwise the value of QDateTimeEdit.
    QDate date() const;
    QDateTime dateTime() const;
    QTime time() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public slots:
    void setDateTime(const QDateTime &dateTime);
    void setDate(const QDate &date);
    void setTime(const QTime &time);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    QValidator::State validate(QString &input, int &pos) const override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
