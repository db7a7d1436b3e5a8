/*
 * Supplies canvases, painters and fonts for drawing and writes the finished pictures below
 * g_outDir. The output folder and the font families are globals that the caller has to set before
 * using them. saveImage() and saveIco() return nothing: a failure is printed and remembered in
 * g_failed, so the run goes on with the next picture and the caller looks at the flag at the end.
 */
#include "drawing.h"

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>
#include <QTextStream>

namespace genimages {

QString g_outDir;
QString g_cjkFamily;
QString g_latinFamily;
int g_written = 0;
bool g_failed = false;

QImage blank(int w, int h, const QColor &fill)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so even a transparent canvas has to be filled.
    img.fill(fill);
    return img;
}

// The painter is still active on img after the return; the caller ends it before saving the image.
void beginPainter(QPainter &p, QImage &img)
{
    p.begin(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

QFont cjkFont(qreal px, bool bold)
{
    QFont f(g_cjkFamily);
    // QFont needs a pixel size above 0, so 0.3, which rounds to 0, becomes 1.
    f.setPixelSize(qMax(1, qRound(px)));
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

QFont latinFont(qreal px, bool bold)
{
    QFont f(g_latinFamily);
    f.setPixelSize(qMax(1, qRound(px)));
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

namespace {

bool ensureDirFor(const QString &path)
{
    return QDir().mkpath(QFileInfo(path).absolutePath());
}

void reportFailure(const QString &rel, const QString &why)
{
    QTextStream(stderr) << "genimages: " << rel << ": " << why << '\n';
    g_failed = true;
}

} // namespace

void saveImage(const QImage &img, const QString &rel, const char *format, int quality)
{
    const QString path = g_outDir + QLatin1Char('/') + rel;
    if (!ensureDirFor(path)) {
        reportFailure(rel, QStringLiteral("cannot create folder"));
        return;
    }
    // QSaveFile replaces the target only in commit(), so a picture that fails to encode leaves the
    // previous file in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        reportFailure(rel, file.errorString());
        return;
    }
    QImageWriter writer(&file, format);
    if (quality >= 0)
        writer.setQuality(quality);
    // JPEG has no alpha channel. The comparison is case-sensitive, so callers have to spell the
    // format "JPEG".
    const QImage out = (qstrcmp(format, "JPEG") == 0) ? img.convertToFormat(QImage::Format_RGB32)
                                                      : img.convertToFormat(QImage::Format_ARGB32);
    if (!writer.write(out) || !file.commit()) {
        reportFailure(rel, writer.errorString());
        return;
    }
    ++g_written;
}

void saveIco(const std::vector<QImage> &images, const QString &rel)
{
    // Encoded before anything else, because the directory at the start of the file needs the
    // length of each payload.
    std::vector<QByteArray> payloads;
    for (const QImage &img : images) {
        QByteArray png;
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        if (!img.convertToFormat(QImage::Format_ARGB32).save(&buf, "PNG")) {
            reportFailure(rel, QStringLiteral("PNG encoding failed"));
            return;
        }
        payloads.push_back(png);
    }
    QByteArray data;
    QDataStream ds(&data, QIODevice::WriteOnly);
    ds.setByteOrder(QDataStream::LittleEndian);
    ds << quint16(0) << quint16(1) << quint16(images.size());
    // The first payload follows the 6-byte header and 16 bytes per entry: with five images it
    // starts at 6 + 80 = 86.
    quint32 offset = 6 + 16 * quint32(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        const int w = images[i].width();
        const int h = images[i].height();
        // Width and height have one byte each, in which 0 stands for 256.
        ds << quint8(w >= 256 ? 0 : w) << quint8(h >= 256 ? 0 : h) << quint8(0) << quint8(0)
           << quint16(1) << quint16(32) << quint32(payloads[i].size()) << offset;
        offset += quint32(payloads[i].size());
    }
    // The payloads must follow in the order of the entries, since the offsets were added up that
    // way.
    for (const QByteArray &p : payloads)
        data.append(p);

    const QString path = g_outDir + QLatin1Char('/') + rel;
    if (!ensureDirFor(path)) {
        reportFailure(rel, QStringLiteral("cannot create folder"));
        return;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        reportFailure(rel, file.errorString());
        return;
    }
    // The icon must read back through Qt, which is how the program loads it.
    QImageReader check(path);
    if (!check.canRead() || check.read().isNull())
        reportFailure(rel, QStringLiteral("written icon does not read back"));
    ++g_written;
}

} // namespace genimages
