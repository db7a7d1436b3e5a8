#include "photos/library/widgets/mylistwidget.h"

#include "photos/library/widgets/imagetimelinectrl.h"
#include "photos/library/widgets/imagethumbwidget.h"
#include "photos/library/widgets/middlewidgetimagetime.h"
#include "photos/library/widgets/mylistwidgetitem.h"
#include "photos/library/pictureimportjob.h"
#include "shell/widgets/calyraapplication.h"
#include "shell/filehelpers.h"
#include "shell/widgets/pages.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QDragMoveEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QUrl>

#include <algorithm>

namespace {

void showDeleteFailure(const QString &file)
{
    g_app->showLangMessageArg(QStringLiteral("删除图片失败: %1"), QStringLiteral("Delete image failed: %1"),
                              toNativePath(file));
}

// As a failed delete is said: the photo is left as it was.
void showTurnFailure(const QString &file)
{
    g_app->showLangMessageArg(QStringLiteral("旋转图片失败: %1"), QStringLiteral("Rotate image failed: %1"),
                              toNativePath(file));
}

} // namespace

myListWidget::myListWidget(QWidget *parent)
    : QListWidget(parent)
{
    setMouseTracking(true);
    horizontalScrollBar()->hide();
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_timeLineCtrl = libraryBar();
}

void myListWidget::addImage(image_file_info &info)
{
    addImage(info, myListWidgetItem::readThumbnail(info.file_name, m_thumbWidth, m_thumbHeight));
}

void myListWidget::addImage(image_file_info &info, const QImage &thumbnail)
{
    auto *item = new myListWidgetItem(info, thumbnail, m_thumbWidth, m_thumbHeight, m_cellWidth, m_cellHeight, this);
    info.item = item;
    setItemWidget(item, item->m_container);
    if (auto *block = qobject_cast<imageThumbWidget *>(parentWidget()))
        block->updateMinimumSize(count());
}

void myListWidget::deleteAllItems()
{
    m_pressedItem = nullptr;
    while (count() > 0)
        delete takeItem(0);
}

void myListWidget::holdLastRow()
{
    const int last = count() - 1;
    auto *item = dynamic_cast<myListWidgetItem *>(this->item(last));
    if (!item)
        return;
    setRowHidden(last, true);
    // setItemWidget showed it: hidden explicitly, it stays hidden when the list is shown.
    item->m_container->hide();
}

void myListWidget::revealHeldRows(const std::function<void()> &turn)
{
    int chunk = 16;
    for (int row = 0; row < count();) {
        QElapsedTimer timer;
        timer.start();
        const int end = std::min(count(), row + chunk);
        for (; row < end; ++row)
            if (isRowHidden(row))
                setRowHidden(row, false);
        // Lays out the list and shows the widgets of the rows now shown, here rather than all at the end.
        doItemsLayout();
        if (turn)
            turn();
        const qint64 spent = timer.elapsed();
        if (spent < 15)
            chunk *= 2;
        else if (spent > 45)
            chunk = std::max(4, chunk / 2);
    }
}

void myListWidget::removePictureItem(myListWidgetItem *item)
{
    if (!item || item->listWidget() != this)
        return;
    if (!g_app->askLangQuestionStd("确定删除该图片?", "Delete the image?"))
        return;
    const image_file_info info = item->data(Qt::UserRole).value<image_file_info>();
    if (pathExists(info.file_name) && m_timeLineCtrl && !m_timeLineCtrl->deletePicture(info)) {
        // The photo is still there and listed: so is its thumbnail.
        showDeleteFailure(info.file_name);
        return;
    }
    if (m_pressedItem == item)
        m_pressedItem = nullptr;
    delete takeItem(row(item));
}

void myListWidget::rotatePicture(int degrees)
{
    if (!sender())
        return;
    const image_file_info info = sender()->property("sender").value<image_file_info>();
    auto *item = dynamic_cast<myListWidgetItem *>(info.item);
    if (!item || item->listWidget() != this)
        return;
    if (!rotatePictureFile(info.file_name, degrees)) {
        showTurnFailure(info.file_name);
        return;
    }
    item->setThumbnail(info.file_name, m_thumbWidth, m_thumbHeight);
}

void myListWidget::slot_picture_dir()
{
    if (sender())
        QDesktopServices::openUrl(QUrl::fromLocalFile(sender()->property("file_dir").toString()));
}

void myListWidget::slot_picture_rotate_right()
{
    rotatePicture(90);
}

void myListWidget::slot_picture_rotate_left()
{
    rotatePicture(-90);
}

void myListWidget::slot_picture_delete()
{
    if (!sender())
        return;
    const image_file_info info = sender()->property("sender").value<image_file_info>();
    if (auto *item = dynamic_cast<myListWidgetItem *>(info.item))
        removePictureItem(item);
}

void myListWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressedItem = itemAt(event->pos());
        m_dragSource = this;
    }
    QListWidget::mousePressEvent(event);
}

void myListWidget::dragEnterEvent(QDragEnterEvent *event)
{
    event->accept();
}

void myListWidget::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->source() == this) {
        m_dragSource = nullptr;
        event->ignore();
        return;
    }
    m_dragSource = qobject_cast<myListWidget *>(event->source());
    event->accept();
}

bool myListWidget::takeDroppedPhoto(myListWidget *source)
{
    if (!source || !source->m_pressedItem || !m_timeLineCtrl)
        return false;
    auto *item = dynamic_cast<myListWidgetItem *>(source->item(source->row(source->m_pressedItem)));
    if (!item)
        return false;
    const image_file_info moved = item->data(Qt::UserRole).value<image_file_info>();
    image_file_info copy = m_timeLineCtrl->copyPictureToDir(m_photoDir, moved);
    if (copy.file_name.isEmpty() || !pathExists(copy.file_name))
        return false;
    if (!m_timeLineCtrl->deletePicture(moved)) {
        showDeleteFailure(moved.file_name);
        // Undo the copy so the photo stays in one time point; when even that fails, both lists show it as
        // the disk holds it.
        if (!m_timeLineCtrl->deletePicture(copy))
            addImage(copy);
        return false;
    }
    addImage(copy);
    delete source->takeItem(source->row(item));
    source->m_pressedItem = nullptr;
    return true;
}

void myListWidget::dropEvent(QDropEvent *event)
{
    if (event->source() == this)
        return;
    m_dragSource = qobject_cast<myListWidget *>(event->source());
    takeDroppedPhoto(m_dragSource);
    QListWidget::dropEvent(event);
}
