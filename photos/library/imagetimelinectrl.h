// The control bar of the photo library page.
#pragma once

#include <QString>
#include <QWidget>

class imageTimeLineCtrl : public QWidget
{
    Q_OBJECT
public:
    explicit imageTimeLineCtrl(QWidget *parent = nullptr);

    // Loads the current patient's library when its folder differs from the one shown last.
    void loadImageLib();
    // Removes every time point from the page.
    void clearImageLib();
    // Asks for a folder and imports its photographs into the library at imageAlignDir.
    void selectPictureDir(const QString &imageAlignDir);
    void importPictureDir(const QString &imageAlignDir, const QString &sourceDir);

    QString m_shownDir;    // folder the library showed last; empty forces the next load
};
