/*
 * Ties a photo's row to a serial number, the key under which its picture sits in the list's cache.
 * Each constructor leads to place(), which draws the serial, finds the cache through the list and
 * stores the record in the item's data; a thumbnail already read then goes into the cache,
 * otherwise the row starts without one. The static readers decode a file straight to the fitted
 * size. The cache pointer is null in a plain QListWidget or once the cache is gone, so its users
 * test it first.
 */
#include "photos/library/widgets/mylistwidgetitem.h"

#include "photos/library/widgets/mylistwidget.h"
#include "photos/library/widgets/thumbnailcache.h"
#include "shell/widgets/calyraapplication.h"
#include "shell/filehelpers.h"
#include "shell/picturebounds.h"
#include "shell/softcheck.h"
#include "shell/widgets/toolbutton.h"

#include <QBuffer>
#include <QDebug>
#include <QElapsedTimer>
#include <QImageReader>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>

namespace {
// Thumbnail timings; off unless QT_LOGGING_RULES asks for "vexilo.thumbnails.debug=true".
Q_LOGGING_CATEGORY(lcThumbnails, "vexilo.thumbnails", QtWarningMsg)

struct actionLook
{
    const char *image;
    const char *hover;
    const char *tip;
};

// Indexed by Action, so the rows must keep the order of that enum. The tips are UTF-8, which is
// why they are read with fromUtf8.
const actionLook kActions[myListWidgetItem::ActionCount] = {
    {":/image/middlewidget/imge_lib/image_lib_dir1.png", ":/image/middlewidget/imge_lib/image_lib_dir2.png",
     "打开图片路径"},
    {":/image/middlewidget/image_align/image_align_rorate_left1.png",
     ":/image/middlewidget/image_align/image_align_rorate_left2.png", "逆时针旋转90度"},
    {":/image/middlewidget/image_align/image_align_rorate_right1.png",
     ":/image/middlewidget/image_align/image_align_rorate_right2.png", "顺时针旋转90度"},
    {":/image/middlewidget/patient_list/patient_item_delete1.png",
     ":/image/middlewidget/patient_list/patient_item_delete2.png", "删除图片"},
};

// The bar's buttons as its layout placed them: 5 px margins and 5 px apart.
constexpr int kBarMargin = 5;
// Margin, button and margin add up to kActionBarHeight, 5 + 16 + 5 = 26, so a change to one needs
// the others.
constexpr int kBarSpacing = 5;

} // namespace

// Reads on the calling thread, and before the base class is built: the item joins view once the
// decoding is over.
myListWidgetItem::myListWidgetItem(const image_file_info &info, int thumbWidth, int thumbHeight, int cellWidth,
                                   int cellHeight, QListWidget *view)
    : myListWidgetItem(info, readThumbnail(info.file_name, thumbWidth, thumbHeight), thumbWidth, thumbHeight,
                       cellWidth, cellHeight, view)
{
}

myListWidgetItem::myListWidgetItem(const image_file_info &info, const QImage &thumbnail, int, int, int cellWidth,
                                   int cellHeight, QListWidget *view)
    : QListWidgetItem(view), m_info(info)
{
    place(info, cellWidth, cellHeight);
    // A null thumbnail is put as well: it then counts as held, and painting the row does not ask
    // for it again.
    if (m_cache)
        m_cache->put(m_serial, QPixmap::fromImage(thumbnail));
}

// Nothing is put in the cache, so the first paint of the row finds no picture held and asks for
// it.
myListWidgetItem::myListWidgetItem(const image_file_info &info, int cellWidth, int cellHeight, QListWidget *view)
    : QListWidgetItem(view), m_info(info)
{
    place(info, cellWidth, cellHeight);
}

void myListWidgetItem::place(const image_file_info &info, int cellWidth, int cellHeight)
{
    m_info = info;
    // Set before the record goes into Qt::UserRole, because the variant keeps a copy: later
    // changes to m_info do not reach it.
    m_info.item = this;
    m_serial = thumbnailCache::nextSerial();
    // The base constructor has already added the item to its view, so listWidget() answers here.
    if (auto *list = qobject_cast<myListWidget *>(listWidget()))
        m_cache = list->thumbnails();
    setData(Qt::SizeHintRole, QSize(cellWidth, cellHeight));
    setData(Qt::UserRole, QVariant::fromValue(m_info));
    setData(kSerialRole, m_serial);
    setFlags(flags() | Qt::ItemIsSelectable);
}

myListWidgetItem::~myListWidgetItem()
{
    // The cache may be destroyed before the items; the QPointer is null by then.
    if (m_cache)
        m_cache->forget(m_serial);
}

QPixmap myListWidgetItem::shownPicture() const
{
    // Looking the picture up also marks it as the most recently shown, which delays its being
    // dropped.
    return m_cache ? m_cache->picture(m_serial) : QPixmap();
}

QString myListWidgetItem::actionTip(Action action)
{
    return QString::fromUtf8(kActions[action].tip);
}

QPixmap myListWidgetItem::actionPicture(Action action, bool hover)
{
    return toolButton::sharedPicture(QString::fromUtf8(hover ? kActions[action].hover : kActions[action].image));
}

QRect myListWidgetItem::actionRect(const QRect &cell, int thumbHeight, Action action)
{
    // With 16 px buttons the left edges lie 5, 26, 47 and 68 px into the cell, and the tops 5 px
    // below the picture.
    return QRect(cell.left() + kBarMargin + int(action) * (kActionSize + kBarSpacing),
                 cell.top() + thumbHeight + kBarMargin, kActionSize, kActionSize);
}

QImage myListWidgetItem::readThumbnail(const QString &path, int thumbWidth, int thumbHeight)
{
    QElapsedTimer timer;
    timer.start();
    const QImage image = readThumbnail(readPictureFile(path), thumbWidth, thumbHeight);
    qCDebug(lcThumbnails, "Time elapsed 0: %d ms", int(timer.elapsed()));
    qCDebug(lcThumbnails, "Time elapsed 1: %d ms", int(timer.elapsed()));
    return image;
}

QImage myListWidgetItem::readThumbnail(const QByteArray &bytes, int thumbWidth, int thumbHeight)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return QImage();
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // Keeps the pixels as stored, so that they match reader.size(), from which the scaled size is
    // worked out below.
    reader.setAutoTransform(false);
    // Checked before any pixels are decoded; a picture out of bounds gives a null image.
    if (!pictureWithinBounds(reader))
        return QImage();
    const QSize size = reader.size();
    if (size.isValid() && thumbWidth > 0 && thumbHeight > 0) {
        QSize fitted;
        // The side that exceeds its limit more sets the scale: 4000 x 3000 into 200 x 200 compares
        // 20 with 15 and gives 200 x 150. The other side is at least 1, since 10000 x 10 would
        // otherwise round to a height of 0. Smaller photos are enlarged by the same rule.
        if (double(size.width()) / thumbWidth > double(size.height()) / thumbHeight)
            fitted = QSize(thumbWidth, std::max(1, int(std::lround(double(size.height()) * thumbWidth / size.width()))));
        else
            fitted = QSize(std::max(1, int(std::lround(double(size.width()) * thumbHeight / size.height()))), thumbHeight);
        // The decoder scales while decoding (libjpeg's 1/2 .. 1/8), which is what makes a page of hundreds
        // of photos quick to show.
        reader.setScaledSize(fitted);
    }
    return reader.read();
}

void myListWidgetItem::setThumbnail(const QString &path, int width, int height)
{
    VEXILO_CHECK_OR(g_app, return);
    VEXILO_CHECK_OR(m_cache, return);
    // Centred, as the first thumbnail and the viewer show the photo.
    m_cache->put(m_serial, g_app->loadPixmapFitted(path, width, height, 1));
    if (QListWidget *list = listWidget())
        list->viewport()->update(list->visualItemRect(this));
}
