/*
 * Shows the photos of one time point as a grid of icons under a caption, and works out how large
 * the icons, cells and whole block must be. Sizes flow one way: header sizes are read on the pixel
 * pool, reduced to the largest width and height, scaled to the function area and stored in the
 * list widget. Adding photos is left to that list, whose items carry their image_file_info under
 * Qt::UserRole; refreshing and listing read it back from there, so no second record of the photos
 * is kept here.
 */
#include "photos/library/widgets/imagethumbwidget.h"

#include "photos/library/widgets/mylistwidget.h"
#include "photos/library/widgets/mylistwidgetitem.h"
#include "photos/library/widgets/timelabelleft.h"
#include "photos/library/widgets/timeliblabel.h"
#include "shell/widgets/middlewidget.h"
#include "shell/widgets/middlewidgetfunctions.h"
#include "shell/widgets/pages.h"
#include "shell/picturebounds.h"
#include "shell/pixelpool.h"
#include "shell/softcheck.h"

#include <QFile>
#include <QImageReader>
#include <QVBoxLayout>

#include <algorithm>

int functionAreaWidth()
{
    middleWidgetFunctions *functions = functionArea();
    return functions ? functions->width() : 0;
}

imageThumbWidget::imageThumbWidget(const QString &timeName, QWidget *parent)
    : baseWidget(parent), m_timeName(timeName)
{
    setObjectName(QStringLiteral("imageThumbWidget"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    m_timeLabel = new timeLabelLeft(timeName, this);
    m_listWidget = new myListWidget(this);
    m_listWidget->setObjectName(QStringLiteral("m_listWidget"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_timeLabel);
    layout->addWidget(m_listWidget);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    m_listWidget->setResizeMode(QListView::Adjust);
    m_listWidget->setViewMode(QListView::IconMode);
    // Static movement makes QListView switch off dragging and drops on its viewport, so the calls
    // below that switch them on have to come after it.
    m_listWidget->setMovement(QListView::Static);
    m_listWidget->setSelectionMode(QAbstractItemView::SingleSelection);
    m_listWidget->setDragDropMode(QAbstractItemView::InternalMove);
    m_listWidget->setDragEnabled(true);
    m_listWidget->viewport()->setAcceptDrops(true);
    m_listWidget->setDropIndicatorShown(true);
    m_listWidget->setSpacing(5);

    connect(m_listWidget, &QListWidget::itemEntered, this, &imageThumbWidget::slotOnItemEntered);
    connect(m_listWidget, &QListWidget::itemDoubleClicked, this, &imageThumbWidget::slotDBclickedImageItem);
}

imageThumbWidget::~imageThumbWidget()
{
    // The list is emptied while it is still whole, then deleted ahead of the other children.
    // Deleting a child takes it out of its parent's list, so the base destructor does not delete
    // it again.
    if (m_listWidget) {
        m_listWidget->deleteAllItems();
        delete m_listWidget;
        m_listWidget = nullptr;
    }
}

void imageThumbWidget::paintEvent(QPaintEvent *event)
{
    baseWidget::paintEvent(event);
}

void imageThumbWidget::addImage(image_file_info &info)
{
    m_listWidget->addImage(info);
}

void imageThumbWidget::addImage(image_file_info &info, const QImage &thumbnail)
{
    m_listWidget->addImage(info, thumbnail);
}

void imageThumbWidget::addImageLater(image_file_info &info)
{
    m_listWidget->addImageLater(info);
}

void imageThumbWidget::setPhotoDir(const QString &dir)
{
    m_listWidget->m_photoDir = dir;
}

QSize imageThumbWidget::uprightSize(const QString &path)
{
    // The header gives the size; decoding every photo only to measure it would cost seconds. A JPEG's is read
    // here, so that the pool measures photos side by side; anything else goes to the reader.
    QFile file(path);
    // A file that does not open, or whose first bytes give no JPEG size, falls through to the
    // reader below.
    if (file.open(QIODevice::ReadOnly)) {
        QSize size;
        bool turned = false;
        if (jpegHeaderSize(file.read(kPictureHeadBytes), size, turned)) {
            // A JPEG whose size is not allowed ends here as 0 x 0, without a second try through
            // the reader.
            if (!pictureSizeAllowed(size))
                return QSize(0, 0);
            return turned ? size.transposed() : size;
        }
    }
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    if (!pictureWithinBounds(reader))
        return QSize(0, 0);
    QSize size = reader.size();
    if (!size.isValid())
        return QSize(0, 0);
    // The reader reports the size as stored: 4000 x 3000 with a quarter turn is shown as 3000 x
    // 4000.
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        size.transpose();
    return size;
}

std::vector<QSize> imageThumbWidget::photoSizes(const std::vector<image_file_info> &photos, jobContext *context)
{
    // The headers are read on the pixel pool: a read from a busy disk holds up a pool thread, not the window.
    // A header is quick to read, so a piece of work reads a run of them: one hand-over to the pool and back
    // per run rather than per photo, which on a busy machine costs more than the read.
    constexpr int kRun = 16;
    // Each result keeps its photo's index. Starting from 0 x 0, a photo whose run brings nothing
    // back already has the value for unreadable.
    std::vector<QSize> sizes(photos.size(), QSize(0, 0));
    const int count = int(photos.size());
    PixelPool::runInOrder<std::vector<QSize>>(
        (count + kRun - 1) / kRun,
        [&photos, count](int run) -> std::function<std::vector<QSize>()> {
            QStringList paths;
            // The number of runs is rounded up: 40 photos make (40 + 15) / 16 = 3 runs, and the
            // last one covers only indexes 32 to 39.
            for (int i = run * kRun; i < std::min(count, (run + 1) * kRun); ++i)
                paths << photos[size_t(i)].file_name;
            // The work carries its own copy of the paths, so it holds no reference to photos while
            // it runs on the pool.
            return [paths]() {
                std::vector<QSize> read;
                read.reserve(size_t(paths.size()));
                for (const QString &path : paths)
                    read.push_back(uprightSize(path));
                return read;
            };
        },
        [&sizes, count](int run, std::vector<QSize> &&read) {
            // A run that threw comes back empty: its photos count as unreadable.
            for (size_t k = 0; k < read.size() && run * kRun + int(k) < count; ++k)
                if (read[k].isValid())
                    sizes[size_t(run * kRun) + k] = read[k];
        },
        PixelPool::inFlight(2), context);
    return sizes;
}

// The two maxima may come from different photos: 4000 x 3000 and 3000 x 4000 give 4000 x 4000, a
// box that has room for both orientations. An empty list gives 0 x 0, which thumbSizeFor takes as
// nothing measurable.
QSize imageThumbWidget::largestOf(const std::vector<QSize> &sizes)
{
    int maxWidth = 0;
    int maxHeight = 0;
    for (const QSize &size : sizes) {
        maxWidth = std::max(maxWidth, size.width());
        maxHeight = std::max(maxHeight, size.height());
    }
    return QSize(maxWidth, maxHeight);
}

QSize imageThumbWidget::largestPhotoSize(const std::vector<image_file_info> &photos)
{
    return largestOf(photoSizes(photos));
}

QSize imageThumbWidget::thumbSizeFor(QSize largest)
{
    const int areaWidth = functionAreaWidth();
    int thumbWidth;
    int thumbHeight;
    if (largest.width() > 0 && largest.height() > 0) {
        // The width alone sets the scale and the height follows in proportion: with an area 1800
        // wide, 4000 x 3000 gives a scale of 0.05 and a box of 200 x 150.
        const double scale = (areaWidth / 9.0) / largest.width();
        thumbWidth = int(largest.width() * scale);
        thumbHeight = int(largest.height() * scale);
    } else {
        // Nothing measurable: a 4:3 box of the same width.
        thumbWidth = areaWidth / 9;
        thumbHeight = thumbWidth * 3 / 4;
    }
    // Without a main window the area width is 0; the floor of 1 still gives a box that is not
    // empty.
    return QSize(std::max(thumbWidth, 1), std::max(thumbHeight, 1));
}

void imageThumbWidget::setThumbSize(const std::vector<image_file_info> &photos, jobContext *context)
{
    setThumbSize(largestOf(photoSizes(photos, context)), int(photos.size()));
}

void imageThumbWidget::setThumbSize(QSize largest, int count)
{
    const QSize thumb = thumbSizeFor(largest);
    m_listWidget->setIconSize(thumb);
    m_listWidget->m_thumbWidth = thumb.width();
    m_listWidget->m_cellWidth = thumb.width();
    m_listWidget->m_thumbHeight = thumb.height();
    // The cell holds the picture and, below it, its action bar; a cell only as high as the picture would let
    // the bar cover the picture's lower part.
    m_listWidget->m_cellHeight = thumb.height() + myListWidgetItem::kActionBarHeight;
    // Comes last because the block's height is computed from the cell height set just above.
    updateMinimumSize(count);
}

void imageThumbWidget::updateMinimumSize(int count)
{
    const int areaWidth = functionAreaWidth();
    // A fifth of a thumbnail's width is left off: an area of 1800 gives 1800 - 200 / 5 = 1760.
    const int width = int(areaWidth - areaWidth / 9.0 / 5.0);
    // Rounds up to whole rows before adding the spare one: 17 photos give 24 / 8 + 1 = 4 cell
    // heights, and none still give 1. The cell height must have been set by then.
    const int height = ((count + 7) / 8 + 1) * m_listWidget->m_cellHeight;
    setMinimumSize(std::max(width, 0), std::max(height, 0));
}

void imageThumbWidget::refreshThumbnail(const QString &path)
{
    for (int row = 0; row < m_listWidget->count(); ++row) {
        auto *item = dynamic_cast<myListWidgetItem *>(m_listWidget->item(row));
        if (!item)
            continue;
        // The search goes on after a match, since several rows may show the same path. The new
        // thumbnail is made for the box chosen in setThumbSize, so the cells keep their size.
        if (item->data(Qt::UserRole).value<image_file_info>().file_name == path)
            item->setThumbnail(path, m_listWidget->m_thumbWidth, m_listWidget->m_thumbHeight);
    }
}

// Built from the rows on each call, so the order is the list's present one. The entries are
// copies: changing them leaves the items as they are.
std::vector<image_file_info> imageThumbWidget::imageList() const
{
    std::vector<image_file_info> list;
    for (int row = 0; row < m_listWidget->count(); ++row)
        list.push_back(m_listWidget->item(row)->data(Qt::UserRole).value<image_file_info>());
    return list;
}

void imageThumbWidget::slotDBclickedImageItem(QListWidgetItem *item)
{
    if (!item)
        return;
    // The viewer is shown over the central area rather than inside this block; without that area
    // the double click opens nothing.
    middleWidget *area = centralArea();
    VEXILO_CHECK_OR(area, return);
    auto *viewer = new timeLibLabel(m_listWidget, item, area);
    viewer->show();
}

// The constructor connects itemEntered to this slot, so it has to exist even though entering an
// item changes nothing.
void imageThumbWidget::slotOnItemEntered(QListWidgetItem *)
{
}
