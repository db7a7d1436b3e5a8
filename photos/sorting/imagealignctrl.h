// The sorting controller: lays the photographs of each time point out in the standard views.
#pragma once

#include <QString>
#include <QWidget>

class imageAlignCtrl : public QWidget
{
    Q_OBJECT
public:
    explicit imageAlignCtrl(QWidget *parent = nullptr);

    // Sorts the current patient when its folder differs from the one sorted last.
    void loadAlign();
    void clearAlign();
    void startAlign(const QString &imageAlignDir);

    QString m_alignedDir;  // folder sorted last; empty forces the next load
};
