#include "photos/library/widgets/mylistwidget.h"

#include "photos/library/widgets/imagetimelinectrl.h"
#include "photos/library/widgets/imagethumbwidget.h"
#include "photos/library/widgets/middlewidgetimagetime.h"
#include "photos/library/widgets/mylistwidgetitem.h"
#include "photos/library/widgets/thumbnailcache.h"
#include "photos/library/widgets/thumbnaildelegate.h"
#include "photos/library/pictureimportjob.h"
#include "shell/widgets/calyraapplication.h"
#include "shell/filehelpers.h"
#include "shell/widgets/pages.h"
#include "shell/picturebounds.h"

#include <QDesktopServices>
#include <QDragMoveEvent>
#include <QFileInfo>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScrollBar>
#include <QToolTip>
#include <QUrl>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

void showDeleteFailure(const QString &file)
{
    g_app->showLangMessageArg(QStringLiteral("删除图片失败: %1"), QStringLiteral("Delete image failed: %1"),
                              toNativePath(file));
}

// As a failed delete is said: the photo is left as it was.
void showTurnFailure(const QString &file, const QString &cause)
{
    g_app->showLangMessageArg(QStringLiteral("旋转图片失败: %1"), QStringLiteral("Rotate image failed: %1"),
                              cause.isEmpty() ? toNativePath(file)
                                              : toNativePath(file) + QStringLiteral(" (") + cause + QLatin1Char(')'));
}

} // namespace

myListWidget::myListWidget(QWidget *parent)
    : QListWidget(parent)
{
    setMouseTracking(true);
    horizontalScrollBar()->hide();
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_timeLineCtrl = libraryBar();
    // The page's cache when the list is on the page, so that one bound holds for all its time points.
    for (QWidget *up = parent; up && !m_thumbnails; up = up->parentWidget())
        if (auto *page = qobject_cast<middleWidgetImageTime *>(up))
            m_thumbnails = page->thumbnails();
    if (!m_thumbnails)
        m_thumbnails = new thumbnailCache(this);
    connect(m_thumbnails, &thumbnailCache::pictureLoaded, this, [this](quint64 serial) {
        if (myListWidgetItem *item = itemOfSerial(serial))
            viewport()->update(visualItemRect(item));
    });
    setItemDelegate(new thumbnailDelegate(this));
}

void myListWidget::addImage(image_file_info &info)
{
    addImage(info, myListWidgetItem::readThumbnail(info.file_name, m_thumbWidth, m_thumbHeight));
}

void myListWidget::addImage(image_file_info &info, const QImage &thumbnail)
{
    auto *item = new myListWidgetItem(info, thumbnail, m_thumbWidth, m_thumbHeight, m_cellWidth, m_cellHeight, this);
    info.item = item;
    if (auto *block = qobject_cast<imageThumbWidget *>(parentWidget()))
        block->updateMinimumSize(count());
}

void myListWidget::addImageLater(image_file_info &info)
{
    auto *item = new myListWidgetItem(info, m_cellWidth, m_cellHeight, this);
    info.item = item;
    if (auto *block = qobject_cast<imageThumbWidget *>(parentWidget()))
        block->updateMinimumSize(count());
}

void myListWidget::deleteAllItems()
{
    m_pressedItem = nullptr;
    while (count() > 0)
        delete takeItem(0);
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

void myListWidget::rotatePicture(myListWidgetItem *item, int degrees)
{
    if (!item || item->listWidget() != this)
        return;
    const QString path = item->m_info.file_name;
    QString cause;
    if (!rotatePictureFile(path, degrees, &cause)) {
        showTurnFailure(path, cause);
        return;
    }
    item->setThumbnail(path, m_thumbWidth, m_thumbHeight);
}

void myListWidget::triggerAction(myListWidgetItem *item, int action)
{
    if (!item || item->listWidget() != this)
        return;
    switch (action) {
    case myListWidgetItem::OpenFolder:
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(item->m_info.file_name).absolutePath()));
        break;
    case myListWidgetItem::TurnLeft:
        rotatePicture(item, -90);
        break;
    case myListWidgetItem::TurnRight:
        rotatePicture(item, 90);
        break;
    case myListWidgetItem::Delete:
        removePictureItem(item);
        break;
    default:
        break;
    }
}

QRect myListWidget::actionRect(const QListWidgetItem *item, int action) const
{
    if (!item || item->listWidget() != this || action < 0 || action >= myListWidgetItem::ActionCount)
        return QRect();
    return myListWidgetItem::actionRect(visualItemRect(item), m_thumbHeight, myListWidgetItem::Action(action));
}

void myListWidget::askPicture(const QModelIndex &index)
{
    const quint64 serial = index.data(myListWidgetItem::kSerialRole).toULongLong();
    if (!serial || m_thumbnails->holds(serial))
        return;
    const QString path = index.data(Qt::UserRole).value<image_file_info>().file_name;
    const int width = m_thumbWidth;
    const int height = m_thumbHeight;
    // The file is read with its decode, on the pool: a busy disk holds up a pool thread, not the window.
    m_thumbnails->request(serial, [path, width, height]() {
        return myListWidgetItem::readThumbnail(readPictureFile(path), width, height);
    });
}

int myListWidget::highlightedAction(quint64 serial) const
{
    if (m_pressed.serial)
        return m_pressed.serial == serial && m_pressed == m_hovered ? m_pressed.action : -1;
    return m_hovered.serial == serial ? m_hovered.action : -1;
}

myListWidgetItem *myListWidget::itemOfSerial(quint64 serial) const
{
    for (int row = 0; row < count(); ++row) {
        auto *item = dynamic_cast<myListWidgetItem *>(this->item(row));
        if (item && item->serial() == serial)
            return item;
    }
    return nullptr;
}

myListWidget::barButton myListWidget::buttonAt(const QPoint &pos) const
{
    auto *item = dynamic_cast<myListWidgetItem *>(itemAt(pos));
    if (!item)
        return barButton();
    for (int action = 0; action < myListWidgetItem::ActionCount; ++action)
        if (actionRect(item, action).contains(pos))
            return barButton {item->serial(), action};
    return barButton();
}

void myListWidget::updateButton(const barButton &button)
{
    if (myListWidgetItem *item = button.serial ? itemOfSerial(button.serial) : nullptr)
        viewport()->update(actionRect(item, button.action));
}

void myListWidget::setHovered(const barButton &button)
{
    if (button == m_hovered)
        return;
    updateButton(m_hovered);
    m_hovered = button;
    updateButton(m_hovered);
    if (m_hovered.serial)
        viewport()->setCursor(Qt::PointingHandCursor);
    else
        viewport()->unsetCursor();
}

void myListWidget::paintEvent(QPaintEvent *event)
{
    QListWidget::paintEvent(event);
    // The rows painted have asked for their pictures. On a scroll or a first showing, those within half a screen
    // above and below the part shown are asked for next, nearest first, so that a scroll finds them: no more than
    // the cache holds beside the rows on screen on the whole page. Not on the repaint of one cell (a picture come
    // in, a button lit): a picture come in would ask again for those it pushed out.
    const QRect shown = viewport()->visibleRegion().boundingRect();
    if (event->rect().width() <= m_cellWidth)
        return;
    if (shown.isEmpty()) {
        m_thumbnails->setShownBy(this, {});
        return;
    }
    const QRect near = shown.adjusted(0, -shown.height() / 2, 0, shown.height() / 2);
    std::vector<quint64> onScreen;
    std::vector<int> onScreenRows;
    std::vector<std::pair<int, int>> around;   // distance from the part shown, row
    for (int row = 0; row < count(); ++row) {
        if (isRowHidden(row))
            continue;
        const QRect cell = visualItemRect(item(row));
        if (cell.intersects(shown)) {
            onScreen.push_back(item(row)->data(myListWidgetItem::kSerialRole).toULongLong());
            onScreenRows.push_back(row);
        } else if (cell.intersects(near)) {
            around.emplace_back(cell.top() < shown.top() ? shown.top() - cell.bottom() : cell.top() - shown.bottom(),
                                row);
        }
    }
    std::stable_sort(around.begin(), around.end(),
                     [](const std::pair<int, int> &a, const std::pair<int, int> &b) { return a.first < b.first; });
    m_thumbnails->setShownBy(this, onScreen);
    // A scroll paints only the rows it uncovers: the rows still shown whose pictures went meanwhile are asked for
    // again before any row ahead.
    for (const int row : onScreenRows)
        askPicture(indexFromItem(item(row)));
    const int room = m_thumbnails->roomAhead();
    for (int i = 0; i < int(around.size()) && i < room; ++i)
        askPicture(indexFromItem(item(around[size_t(i)].second)));
}

bool myListWidget::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ToolTip: {
        const auto *help = static_cast<QHelpEvent *>(event);
        const barButton button = buttonAt(help->pos());
        if (button.serial) {
            QToolTip::showText(help->globalPos(),
                               myListWidgetItem::actionTip(myListWidgetItem::Action(button.action)), viewport(),
                               actionRect(itemOfSerial(button.serial), button.action));
            return true;
        }
        break;
    }
    case QEvent::Leave:
        setHovered(barButton());
        break;
    default:
        break;
    }
    return QListWidget::viewportEvent(event);
}

void myListWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A button takes a double click as a second press; it opens no viewer.
    if (event->button() == Qt::LeftButton && buttonAt(event->pos()).serial) {
        mousePressEvent(event);
        return;
    }
    QListWidget::mouseDoubleClickEvent(event);
}

void myListWidget::mouseMoveEvent(QMouseEvent *event)
{
    setHovered(buttonAt(event->pos()));
    // A press on a button starts no drag and no selection.
    if (m_pressed.serial) {
        updateButton(m_pressed);
        return;
    }
    QListWidget::mouseMoveEvent(event);
}

void myListWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_pressed.serial && event->button() == Qt::LeftButton) {
        const barButton pressed = m_pressed;
        m_pressed = barButton();
        updateButton(pressed);
        // As a button: the action runs when released over the button pressed.
        if (buttonAt(event->pos()) == pressed)
            triggerAction(itemOfSerial(pressed.serial), pressed.action);
        return;
    }
    QListWidget::mouseReleaseEvent(event);
}

void myListWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const barButton button = buttonAt(event->pos());
        if (button.serial) {
            m_pressed = button;
            setHovered(button);
            updateButton(button);
            return;
        }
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
