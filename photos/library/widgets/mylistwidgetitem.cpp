#include "photos/library/widgets/mylistwidgetitem.h"

#include "photos/library/widgets/mylistwidget.h"
#include "shell/widgets/calyraapplication.h"
#include "shell/filehelpers.h"
#include "shell/picturebounds.h"
#include "shell/softcheck.h"
#include "shell/widgets/toolbutton.h"

#include <QBuffer>
#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLoggingCategory>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
// Thumbnail timings; off unless QT_LOGGING_RULES asks for "vexilo.thumbnails.debug=true".
Q_LOGGING_CATEGORY(lcThumbnails, "vexilo.thumbnails", QtWarningMsg)
} // namespace

myListWidgetItem::myListWidgetItem(const image_file_info &info, int thumbWidth, int thumbHeight, int cellWidth,
                                   int cellHeight, QListWidget *view)
    : myListWidgetItem(info, readThumbnail(info.file_name, thumbWidth, thumbHeight), thumbWidth, thumbHeight,
                       cellWidth, cellHeight, view)
{
}

myListWidgetItem::myListWidgetItem(const image_file_info &info, const QImage &thumbnail, int thumbWidth,
                                   int thumbHeight, int cellWidth, int cellHeight, QListWidget *view)
    : QListWidgetItem(view), m_info(info)
{
    m_info.item = this;

    m_container = new QWidget(view);
    m_container->setObjectName(QStringLiteral("m_thumbContainer"));
    // The parts are made without a parent and put in place by the layouts: a button or label made inside the
    // page already matches the style sheet against all its ancestors while it is constructed, and again when
    // it is polished.
    m_picture = new QLabel;
    m_picture->setObjectName(QStringLiteral("m_thumbPicture"));
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("m_thumbBar"));
    bar->setFixedHeight(kActionBarHeight);
    auto *column = new QVBoxLayout(m_container);
    column->addWidget(m_picture);
    column->addWidget(bar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    struct Action
    {
        const char *image;
        const char *hover;
        const char *tip;
        void (myListWidget::*slot)();
    };
    static const Action actions[] = {
        {":/image/middlewidget/imge_lib/image_lib_dir1.png", ":/image/middlewidget/imge_lib/image_lib_dir2.png",
         "打开图片路径", &myListWidget::slot_picture_dir},
        {":/image/middlewidget/image_align/image_align_rorate_left1.png",
         ":/image/middlewidget/image_align/image_align_rorate_left2.png", "逆时针旋转90度",
         &myListWidget::slot_picture_rotate_left},
        {":/image/middlewidget/image_align/image_align_rorate_right1.png",
         ":/image/middlewidget/image_align/image_align_rorate_right2.png", "顺时针旋转90度",
         &myListWidget::slot_picture_rotate_right},
        {":/image/middlewidget/patient_list/patient_item_delete1.png",
         ":/image/middlewidget/patient_list/patient_item_delete2.png", "删除图片",
         &myListWidget::slot_picture_delete},
    };
    auto *row = new QHBoxLayout(bar);
    auto *list = qobject_cast<myListWidget *>(view);
    const QVariant record = QVariant::fromValue(m_info);
    for (const Action &action : actions) {
        // The pictures are shared by every thumbnail's buttons: no style sheet of their own to parse and polish.
        auto *button = new toolButton(toolButton::sharedPicture(QString::fromUtf8(action.image)),
                                      toolButton::sharedPicture(QString::fromUtf8(action.hover)),
                                      QString::fromUtf8(action.tip), QSize(16, 16), nullptr);
        button->setObjectName(QStringLiteral("m_thumbButton"));
        if (action.slot == &myListWidget::slot_picture_dir)
            button->setProperty("file_dir", QFileInfo(m_info.file_name).absolutePath());
        else
            button->setProperty("sender", record);
        if (list)
            QObject::connect(button, &QPushButton::clicked, list, action.slot);
        row->addWidget(button);
    }
    row->addStretch();
    row->setContentsMargins(5, 5, 5, 5);
    row->setSpacing(5);

    m_picture->setFixedSize(std::max(thumbWidth, 1), std::max(thumbHeight, 1));
    m_picture->setPixmap(QPixmap::fromImage(thumbnail));
    m_picture->setAlignment(Qt::AlignCenter | Qt::AlignBottom);

    setData(Qt::SizeHintRole, QSize(cellWidth, cellHeight));
    setData(Qt::UserRole, record);
    setFlags(flags() | Qt::ItemIsSelectable);
}

myListWidgetItem::~myListWidgetItem()
{
    delete m_container;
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
    reader.setAutoTransform(false);
    if (!pictureWithinBounds(reader))
        return QImage();
    const QSize size = reader.size();
    if (size.isValid() && thumbWidth > 0 && thumbHeight > 0) {
        QSize fitted;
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
    // Centred, as the first thumbnail and the viewer show the photo.
    m_picture->setPixmap(g_app->loadPixmapFitted(path, width, height, 1));
    m_picture->repaint();
}
