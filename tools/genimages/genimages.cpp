// genimages: draws the program's own pictures (icons, backgrounds, cursors, the guide page)
// into a resources folder. Run by hand through resources/regenerate_images.sh; the output is
// committed, so the normal build never needs this tool.

#include <QByteArray>
#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSaveFile>
#include <QTextStream>

#include <cmath>
#include <functional>
#include <vector>

namespace {

// Clinical blue/white palette shared by every picture.
const QColor kBlue(50, 120, 255);        // #3278ff, the accent the style sheets use
const QColor kBlueDark(31, 86, 196);
const QColor kBlueLight(74, 139, 255);
const QColor kInk(86, 102, 127);         // glyphs in the normal state
const QColor kGreyText(112, 114, 113);   // #707271
const QColor kPale(234, 238, 248);       // rgb(234,238,248)
const QColor kLine(200, 210, 228);
const QColor kRed(214, 64, 64);
const QColor kGreen(46, 170, 110);

QString g_outDir;
QString g_cjkFamily;
QString g_latinFamily;
int g_written = 0;
bool g_failed = false;

QImage blank(int w, int h, const QColor &fill = Qt::transparent)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(fill);
    return img;
}

void beginPainter(QPainter &p, QImage &img)
{
    p.begin(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

QFont cjkFont(qreal px, bool bold = false)
{
    QFont f(g_cjkFamily);
    f.setPixelSize(qMax(1, qRound(px)));
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

QFont latinFont(qreal px, bool bold = false)
{
    QFont f(g_latinFamily);
    f.setPixelSize(qMax(1, qRound(px)));
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

bool ensureDirFor(const QString &path)
{
    return QDir().mkpath(QFileInfo(path).absolutePath());
}

void reportFailure(const QString &rel, const QString &why)
{
    QTextStream(stderr) << "genimages: " << rel << ": " << why << '\n';
    g_failed = true;
}

void saveImage(const QImage &img, const QString &rel, const char *format = "PNG", int quality = -1)
{
    const QString path = g_outDir + QLatin1Char('/') + rel;
    if (!ensureDirFor(path)) {
        reportFailure(rel, QStringLiteral("cannot create folder"));
        return;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        reportFailure(rel, file.errorString());
        return;
    }
    QImageWriter writer(&file, format);
    if (quality >= 0)
        writer.setQuality(quality);
    const QImage out = (qstrcmp(format, "JPEG") == 0) ? img.convertToFormat(QImage::Format_RGB32)
                                                      : img.convertToFormat(QImage::Format_ARGB32);
    if (!writer.write(out) || !file.commit()) {
        reportFailure(rel, writer.errorString());
        return;
    }
    ++g_written;
}

// Windows icon with one PNG-compressed entry per size (valid ICO since Windows Vista; Qt's ico
// plugin reads such entries too). Written by hand because Qt's writer stores a single image.
void saveIco(const std::vector<QImage> &images, const QString &rel)
{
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
    quint32 offset = 6 + 16 * quint32(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        const int w = images[i].width();
        const int h = images[i].height();
        ds << quint8(w >= 256 ? 0 : w) << quint8(h >= 256 ? 0 : h) << quint8(0) << quint8(0)
           << quint16(1) << quint16(32) << quint32(payloads[i].size()) << offset;
        offset += quint32(payloads[i].size());
    }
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

// ---- glyphs: drawn on a 24 x 24 unit grid, scaled to the target box ----

using Glyph = std::function<void(QPainter &, const QColor &)>;

QPen glyphPen(const QColor &c, qreal w = 2.0)
{
    QPen pen(c, w);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

void drawGlyph(QPainter &p, const QRectF &box, const Glyph &g, const QColor &c)
{
    p.save();
    p.translate(box.topLeft());
    p.scale(box.width() / 24.0, box.height() / 24.0);
    p.setPen(glyphPen(c));
    p.setBrush(Qt::NoBrush);
    g(p, c);
    p.restore();
}

QColor withAlpha(QColor c, int a)
{
    c.setAlpha(a);
    return c;
}

QPainterPath toothPath()
{
    // A molar crown with two roots, in 24-unit coordinates.
    QPainterPath t;
    t.moveTo(12, 5.2);
    t.cubicTo(9.5, 3.2, 4.2, 3.0, 4.0, 8.2);
    t.cubicTo(3.9, 11.5, 5.6, 13.0, 6.4, 16.0);
    t.cubicTo(7.0, 19.0, 7.2, 21.2, 8.6, 21.2);
    t.cubicTo(10.2, 21.2, 10.0, 15.6, 12.0, 15.6);
    t.cubicTo(14.0, 15.6, 13.8, 21.2, 15.4, 21.2);
    t.cubicTo(16.8, 21.2, 17.0, 19.0, 17.6, 16.0);
    t.cubicTo(18.4, 13.0, 20.1, 11.5, 20.0, 8.2);
    t.cubicTo(19.8, 3.0, 14.5, 3.2, 12, 5.2);
    t.closeSubpath();
    return t;
}

void gToothFilled(QPainter &p, const QColor &c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(toothPath());
}

void gGear(QPainter &p, const QColor &c)
{
    QPainterPath gear;
    const int teeth = 8;
    for (int i = 0; i < teeth * 2; ++i) {
        const qreal a0 = (i * M_PI) / teeth - M_PI / (teeth * 2.6);
        const qreal a1 = (i * M_PI) / teeth + M_PI / (teeth * 2.6);
        const qreal r = (i % 2 == 0) ? 10.0 : 7.6;
        const QPointF p0(12 + r * std::cos(a0), 12 + r * std::sin(a0));
        const QPointF p1(12 + r * std::cos(a1), 12 + r * std::sin(a1));
        if (i == 0)
            gear.moveTo(p0);
        else
            gear.lineTo(p0);
        gear.lineTo(p1);
    }
    gear.closeSubpath();
    gear.addEllipse(QPointF(12, 12), 3.2, 3.2);
    gear.setFillRule(Qt::OddEvenFill);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(gear);
}

void gInfo(QPainter &p, const QColor &c)
{
    p.drawEllipse(QPointF(12, 12), 9, 9);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(12, 7.6), 1.5, 1.5);
    p.setPen(glyphPen(c, 2.4));
    p.drawLine(QPointF(12, 11), QPointF(12, 17));
}

void gMinus(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 2.4));
    p.drawLine(QPointF(6, 13), QPointF(18, 13));
}

void gCross(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 2.4));
    p.drawLine(QPointF(7, 7), QPointF(17, 17));
    p.drawLine(QPointF(17, 7), QPointF(7, 17));
}

void gUser(QPainter &p, const QColor &c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(12, 8), 4.4, 4.4);
    QPainterPath body;
    body.moveTo(3.5, 21.5);
    body.cubicTo(3.5, 15.5, 7.5, 13.6, 12, 13.6);
    body.cubicTo(16.5, 13.6, 20.5, 15.5, 20.5, 21.5);
    body.closeSubpath();
    p.drawPath(body);
}

void gCalendar(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 1.8));
    p.drawRoundedRect(QRectF(3.5, 5.5, 17, 15), 2, 2);
    p.drawLine(QPointF(3.5, 10), QPointF(20.5, 10));
    p.drawLine(QPointF(8, 3), QPointF(8, 7.5));
    p.drawLine(QPointF(16, 3), QPointF(16, 7.5));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 3; ++k)
            p.drawRect(QRectF(6.5 + k * 4, 12.5 + r * 4, 2.4, 2.2));
}

void gChevronDown(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 2.6));
    p.drawPolyline(QPolygonF({QPointF(6, 9), QPointF(12, 15), QPointF(18, 9)}));
}

void gChevronLeft(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 2.6));
    p.drawPolyline(QPolygonF({QPointF(15, 5), QPointF(8, 12), QPointF(15, 19)}));
}

void gChevronRight(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 2.6));
    p.drawPolyline(QPolygonF({QPointF(9, 5), QPointF(16, 12), QPointF(9, 19)}));
}

void gPlus(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 2.6));
    p.drawLine(QPointF(12, 6), QPointF(12, 18));
    p.drawLine(QPointF(6, 12), QPointF(18, 12));
}

QPainterPath folderPath()
{
    QPainterPath f;
    f.moveTo(3, 6.5);
    f.lineTo(9.5, 6.5);
    f.lineTo(11.5, 8.8);
    f.lineTo(21, 8.8);
    f.lineTo(21, 19);
    f.lineTo(3, 19);
    f.closeSubpath();
    return f;
}

void gFolder(QPainter &p, const QColor &c)
{
    p.setBrush(withAlpha(c, 60));
    p.setPen(glyphPen(c, 1.8));
    p.drawPath(folderPath());
    p.drawLine(QPointF(3, 11.5), QPointF(21, 11.5));
}

void gFolderPlus(QPainter &p, const QColor &c)
{
    gFolder(p, c);
    p.setPen(glyphPen(c, 2.0));
    p.drawLine(QPointF(12, 12.8), QPointF(12, 17.6));
    p.drawLine(QPointF(9.6, 15.2), QPointF(14.4, 15.2));
}

void gPicture(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 1.8));
    p.drawRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
    p.drawPolyline(QPolygonF({QPointF(5, 17), QPointF(10, 11.5), QPointF(13.5, 15), QPointF(15.5, 13), QPointF(19, 17)}));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(16, 9), 1.7, 1.7);
}

void gPicturePlus(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 1.8));
    p.drawRoundedRect(QRectF(2.5, 4, 15, 12), 2, 2);
    p.drawPolyline(QPolygonF({QPointF(4.5, 14), QPointF(8.5, 9.5), QPointF(11.5, 12.5), QPointF(15.5, 9)}));
    p.setBrush(c);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(18, 18), 5, 5);
    p.setPen(glyphPen(Qt::white, 1.8));
    p.drawLine(QPointF(18, 15.4), QPointF(18, 20.6));
    p.drawLine(QPointF(15.4, 18), QPointF(20.6, 18));
}

void gTrash(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 1.9));
    p.drawLine(QPointF(4.5, 7), QPointF(19.5, 7));
    p.drawPolyline(QPolygonF({QPointF(9.5, 7), QPointF(10, 4.2), QPointF(14, 4.2), QPointF(14.5, 7)}));
    QPainterPath body;
    body.moveTo(6.5, 7);
    body.lineTo(7.6, 20);
    body.lineTo(16.4, 20);
    body.lineTo(17.5, 7);
    p.drawPath(body);
    p.drawLine(QPointF(10.2, 10.5), QPointF(10.5, 16.8));
    p.drawLine(QPointF(13.8, 10.5), QPointF(13.5, 16.8));
}

void gPencil(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 1.8));
    p.drawPolygon(QPolygonF({QPointF(4, 20), QPointF(5, 15.5), QPointF(15.8, 4.7), QPointF(19.3, 8.2), QPointF(8.5, 19)}));
    p.drawLine(QPointF(13.6, 6.9), QPointF(17.1, 10.4));
}

void gXRay(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 1.8));
    p.drawRoundedRect(QRectF(2.5, 2.5, 19, 19), 3, 3);
    p.save();
    p.translate(12, 12.5);
    p.scale(0.62, 0.62);
    p.translate(-12, -12);
    p.setBrush(withAlpha(c, 90));
    p.setPen(glyphPen(c, 2.4));
    p.drawPath(toothPath());
    p.restore();
}

void gCamera(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 1.8));
    QPainterPath body;
    body.addRoundedRect(QRectF(2.5, 7, 19, 13), 2.5, 2.5);
    p.drawPath(body);
    p.drawPolyline(QPolygonF({QPointF(8, 7), QPointF(9.5, 4.5), QPointF(14.5, 4.5), QPointF(16, 7)}));
    p.drawEllipse(QPointF(12, 13.5), 3.8, 3.8);
}

void gPie(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 1.8));
    p.drawEllipse(QPointF(12, 12.5), 8.5, 8.5);
    QPainterPath wedge;
    wedge.moveTo(13.2, 11.3);
    wedge.arcTo(QRectF(4.7, 2.8, 17, 17), 90, -110);
    wedge.closeSubpath();
    p.setBrush(c);
    p.setPen(Qt::NoPen);
    wedge.translate(0.8, -0.5);
    p.drawPath(wedge);
}

void gSearch(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 2.2));
    p.drawEllipse(QPointF(10.5, 10.5), 6, 6);
    p.setPen(glyphPen(c, 2.8));
    p.drawLine(QPointF(15, 15), QPointF(20, 20));
}

void gOptions(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 1.8));
    const qreal ys[3] = {6, 12, 18};
    const qreal ks[3] = {15, 8, 13};
    for (int i = 0; i < 3; ++i) {
        p.drawLine(QPointF(4, ys[i]), QPointF(20, ys[i]));
        p.save();
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(ks[i], ys[i]), 2.4, 2.4);
        p.restore();
    }
}

void gListAll(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 2.0));
    for (int i = 0; i < 3; ++i) {
        const qreal y = 6.5 + i * 5.5;
        p.drawLine(QPointF(9, y), QPointF(20, y));
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QPointF(5, y), 1.6, 1.6);
        p.restore();
    }
}

void gCheck(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 2.8));
    p.drawPolyline(QPolygonF({QPointF(5.5, 12.5), QPointF(10, 17), QPointF(18.5, 7.5)}));
}

void floppy(QPainter &p, const QRectF &r)
{
    const qreal s = r.width() / 16.0;
    p.drawRoundedRect(r, 2 * s, 2 * s);
    p.drawRect(QRectF(r.left() + 4 * s, r.top(), 7 * s, 5 * s));
    p.drawRect(QRectF(r.left() + 3 * s, r.top() + 9 * s, 10 * s, 7 * s));
}

void gSave(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 1.8));
    floppy(p, QRectF(4, 4, 16, 16));
}

void gSaveAll(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 1.6));
    QPainterPath back;
    back.moveTo(6, 4.5);
    back.lineTo(20.5, 4.5);
    back.lineTo(20.5, 18);
    p.drawPath(back);
    floppy(p, QRectF(3, 7.5, 14.5, 14.5));
}

// Circular arrow turning counter-clockwise: the arc runs from about eight o'clock round by
// six and three to eleven o'clock, where the head points along the turn. Mirrored, it turns
// clockwise.
void rotateArrow(QPainter &p, const QColor &c, bool mirrored)
{
    p.save();
    if (mirrored) {
        p.translate(24, 0);
        p.scale(-1, 1);
    }
    const QPointF centre(12, 12.5);
    const qreal radius = 7.5;
    const qreal startDeg = 210;
    const qreal sweepDeg = 262;
    const QRectF r(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    QPainterPath arc;
    arc.arcMoveTo(r, startDeg);
    arc.arcTo(r, startDeg, sweepDeg);
    p.setPen(glyphPen(c, 2.2));
    p.drawPath(arc);
    // Head: at the arc's end, along the direction of the (counter-clockwise) turn.
    const qreal end = (startDeg + sweepDeg) * M_PI / 180.0;
    const QPointF tip(centre.x() + radius * std::cos(end), centre.y() - radius * std::sin(end));
    const QPointF dir(-std::sin(end), -std::cos(end));
    const QPointF normal(-dir.y(), dir.x());
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(QPolygonF({tip + dir * 3.6, tip - dir * 1.4 + normal * 3.6, tip - dir * 1.4 - normal * 3.6}));
    p.restore();
}

void gRotateLeft(QPainter &p, const QColor &c) { rotateArrow(p, c, false); }
void gRotateRight(QPainter &p, const QColor &c) { rotateArrow(p, c, true); }

void gFlipH(QPainter &p, const QColor &c)
{
    QPen dash = glyphPen(c, 1.4);
    dash.setDashPattern({2, 2});
    p.setPen(dash);
    p.drawLine(QPointF(12, 3), QPointF(12, 21));
    p.setPen(glyphPen(c, 1.8));
    p.setBrush(c);
    p.drawPolygon(QPolygonF({QPointF(9.5, 6), QPointF(9.5, 18), QPointF(3, 18)}));
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(QPolygonF({QPointF(14.5, 6), QPointF(14.5, 18), QPointF(21, 18)}));
}

void gFlipV(QPainter &p, const QColor &c)
{
    p.save();
    p.translate(12, 12);
    p.rotate(90);
    p.translate(-12, -12);
    gFlipH(p, c);
    p.restore();
}

void magnifier(QPainter &p, const QColor &c, bool plus)
{
    p.setPen(glyphPen(c, 2.0));
    p.drawEllipse(QPointF(10.5, 10.5), 7, 7);
    p.setPen(glyphPen(c, 2.8));
    p.drawLine(QPointF(15.7, 15.7), QPointF(20.5, 20.5));
    p.setPen(glyphPen(c, 2.0));
    p.drawLine(QPointF(7.3, 10.5), QPointF(13.7, 10.5));
    if (plus)
        p.drawLine(QPointF(10.5, 7.3), QPointF(10.5, 13.7));
}

void gZoomIn(QPainter &p, const QColor &c) { magnifier(p, c, true); }
void gZoomOut(QPainter &p, const QColor &c) { magnifier(p, c, false); }

void gDrag(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 1.9));
    p.drawLine(QPointF(12, 3.5), QPointF(12, 20.5));
    p.drawLine(QPointF(3.5, 12), QPointF(20.5, 12));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(QPolygonF({QPointF(12, 2), QPointF(15, 6), QPointF(9, 6)}));
    p.drawPolygon(QPolygonF({QPointF(12, 22), QPointF(15, 18), QPointF(9, 18)}));
    p.drawPolygon(QPolygonF({QPointF(2, 12), QPointF(6, 9), QPointF(6, 15)}));
    p.drawPolygon(QPolygonF({QPointF(22, 12), QPointF(18, 9), QPointF(18, 15)}));
}

void gBaseline(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 1.6));
    p.drawRoundedRect(QRectF(3, 3, 18, 18), 2, 2);
    QPen dash = glyphPen(c, 1.6);
    dash.setDashPattern({2.2, 1.8});
    p.setPen(dash);
    p.drawLine(QPointF(12, 5), QPointF(12, 19));
    p.drawLine(QPointF(5, 9), QPointF(19, 9));
    p.drawLine(QPointF(5, 15), QPointF(19, 15));
}

void gEyeMask(QPainter &p, const QColor &c)
{
    QPainterPath eye;
    eye.moveTo(2.5, 12);
    eye.cubicTo(6, 6, 18, 6, 21.5, 12);
    eye.cubicTo(18, 18, 6, 18, 2.5, 12);
    p.setPen(glyphPen(c, 1.8));
    p.drawPath(eye);
    p.drawEllipse(QPointF(12, 12), 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(1.5, 10.2, 21, 3.6), 1, 1);
}

void gText(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 2.6));
    p.drawLine(QPointF(5.5, 5.5), QPointF(18.5, 5.5));
    p.drawLine(QPointF(12, 5.5), QPointF(12, 19.5));
    p.setPen(glyphPen(c, 1.8));
    p.drawLine(QPointF(9, 19.5), QPointF(15, 19.5));
    p.drawLine(QPointF(5.5, 5.5), QPointF(5.5, 8));
    p.drawLine(QPointF(18.5, 5.5), QPointF(18.5, 8));
}

void gGray(QPainter &p, const QColor &c)
{
    p.setPen(Qt::NoPen);
    const int shades[4] = {40, 100, 165, 225};
    for (int i = 0; i < 4; ++i) {
        p.setBrush(QColor(shades[i], shades[i], shades[i]));
        p.drawRect(QRectF(4 + i * 4, 4, 4, 16));
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(glyphPen(c, 1.6));
    p.drawRoundedRect(QRectF(3.5, 3.5, 17, 17), 1.5, 1.5);
}

void gOriginal(QPainter &p, const QColor &c)
{
    gPicture(p, c);
}

void gSun(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 1.9));
    p.setBrush(withAlpha(c, 90));
    p.drawEllipse(QPointF(12, 12), 4.2, 4.2);
    for (int i = 0; i < 8; ++i) {
        const qreal a = i * M_PI / 4;
        p.drawLine(QPointF(12 + 6.6 * std::cos(a), 12 + 6.6 * std::sin(a)),
                   QPointF(12 + 9.4 * std::cos(a), 12 + 9.4 * std::sin(a)));
    }
}

void gContrast(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 1.9));
    p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
    QPainterPath half;
    half.moveTo(12, 3.5);
    half.arcTo(QRectF(3.5, 3.5, 17, 17), 90, -180);
    half.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(half);
}

void gFace(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 1.7));
    p.drawRoundedRect(QRectF(2.5, 2.5, 19, 19), 2.5, 2.5);
    p.drawEllipse(QRectF(7, 5, 10, 12.5));
    p.drawArc(QRectF(9.4, 10.6, 5.2, 3.6), 200 * 16, 140 * 16);
    p.drawLine(QPointF(4.5, 21.5), QPointF(7, 18.5));
    p.drawLine(QPointF(19.5, 21.5), QPointF(17, 18.5));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(10, 9.6), 0.9, 0.9);
    p.drawEllipse(QPointF(14, 9.6), 0.9, 0.9);
}

Glyph gGrid(int cols, int rows)
{
    return [cols, rows](QPainter &p, const QColor &c) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        const qreal gap = 1.6;
        const qreal w = (18.0 - gap * (cols - 1)) / cols;
        const qreal h = (18.0 - gap * (rows - 1)) / rows;
        for (int r = 0; r < rows; ++r)
            for (int k = 0; k < cols; ++k)
                p.drawRoundedRect(QRectF(3 + k * (w + gap), 3 + r * (h + gap), w, h), 0.8, 0.8);
    };
}

void gNormalView(QPainter &p, const QColor &c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    for (int i = 0; i < 3; ++i)
        p.drawRoundedRect(QRectF(3, 3.5 + i * 6, 5, 5), 0.8, 0.8);
    p.setBrush(Qt::NoBrush);
    p.setPen(glyphPen(c, 1.8));
    p.drawRoundedRect(QRectF(10.5, 3.5, 10.5, 17), 1.2, 1.2);
}

void gSlides(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 1.8));
    p.drawRoundedRect(QRectF(2.5, 4, 19, 13), 1.5, 1.5);
    p.drawLine(QPointF(12, 17), QPointF(12, 20.5));
    p.drawLine(QPointF(8, 21), QPointF(16, 21));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(QPolygonF({QPointF(10, 7.3), QPointF(15.5, 10.5), QPointF(10, 13.7)}));
}

void gFreehand(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 2.0));
    QPainterPath s;
    s.moveTo(3, 18);
    s.cubicTo(6, 8, 9, 8, 10, 13);
    s.cubicTo(11, 18, 14, 18, 15.5, 12);
    s.cubicTo(17, 6, 19.5, 5, 21, 7);
    p.drawPath(s);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(3, 18), 1.6, 1.6);
}

void gEraser(QPainter &p, const QColor &c)
{
    p.save();
    p.translate(12, 11);
    p.rotate(-40);
    p.setPen(glyphPen(c, 1.8));
    p.setBrush(withAlpha(c, 70));
    p.drawRoundedRect(QRectF(-8, -4.5, 16, 9), 1.5, 1.5);
    p.drawLine(QPointF(-2, -4.5), QPointF(-2, 4.5));
    p.restore();
    p.setPen(glyphPen(c, 1.6));
    p.drawLine(QPointF(4, 21), QPointF(20, 21));
}

void gQrCode(QPainter &p, const QColor &c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    auto finder = [&](qreal x, qreal y) {
        QPainterPath ring;
        ring.addRect(QRectF(x, y, 7, 7));
        ring.addRect(QRectF(x + 1.4, y + 1.4, 4.2, 4.2));
        ring.setFillRule(Qt::OddEvenFill);
        p.drawPath(ring);
        p.drawRect(QRectF(x + 2.4, y + 2.4, 2.2, 2.2));
    };
    finder(3, 3);
    finder(14, 3);
    finder(3, 14);
    // A fixed pattern of modules in the remaining corner.
    const char *bits[5] = {"10110", "01011", "11001", "00111", "10101"};
    for (int r = 0; r < 5; ++r)
        for (int k = 0; k < 5; ++k)
            if (bits[r][k] == '1')
                p.drawRect(QRectF(13.5 + k * 1.5, 13.5 + r * 1.5, 1.5, 1.5));
    p.drawRect(QRectF(11, 4, 1.5, 1.5));
    p.drawRect(QRectF(11, 7, 1.5, 3));
    p.drawRect(QRectF(4, 11, 3, 1.5));
    p.drawRect(QRectF(8.5, 11, 1.5, 1.5));
}

void gPhone(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 1.8));
    p.drawRoundedRect(QRectF(7, 2.5, 10, 19), 2.2, 2.2);
    p.drawLine(QPointF(10.5, 5), QPointF(13.5, 5));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(12, 18.3), 1.2, 1.2);
}

void gLock(QPainter &p, const QColor &c)
{
    p.setPen(glyphPen(c, 1.9));
    QPainterPath shackle;
    shackle.moveTo(8, 11);
    shackle.lineTo(8, 7.5);
    shackle.arcTo(QRectF(8, 3.5, 8, 8), 180, -180);
    shackle.lineTo(16, 11);
    p.drawPath(shackle);
    p.drawRoundedRect(QRectF(5, 11, 14, 10), 2, 2);
    p.drawLine(QPointF(12, 14.5), QPointF(12, 17.5));
}

// ---- button looks ----

enum class Look {
    Plain,   // blue-grey glyph; hover/pressed: white glyph on a blue disc
    Accent,  // blue glyph; hover/pressed: white glyph on a blue disc
    Danger,  // red glyph; hover/pressed: white glyph on a red disc
    Dark,    // white glyph on a dark translucent disc (over photographs); hover: blue disc
    Tile,    // blue glyph on a white tile (tool strips over slides)
    Disc     // white glyph on a blue disc in every state
};

enum class State { Normal, Hover, Pressed };

QImage iconImage(int size, const Glyph &g, Look look, State st, qreal glyphScale = 0.74)
{
    QImage img = blank(size, size);
    QPainter p;
    beginPainter(p, img);
    const QRectF full(0, 0, size, size);
    const qreal pad = size * (1.0 - glyphScale) / 2.0;
    const QRectF gbox = full.adjusted(pad, pad, -pad, -pad);

    auto disc = [&](const QColor &top, const QColor &bottom) {
        QLinearGradient grad(0, 0, 0, size);
        grad.setColorAt(0, top);
        grad.setColorAt(1, bottom);
        p.setPen(Qt::NoPen);
        p.setBrush(grad);
        p.drawEllipse(full.adjusted(0.5, 0.5, -0.5, -0.5));
    };

    QColor ink = kInk;
    switch (look) {
    case Look::Plain:
    case Look::Accent:
        if (st == State::Normal) {
            ink = (look == Look::Plain) ? kInk : kBlue;
        } else {
            disc(st == State::Hover ? kBlueLight : kBlue, st == State::Hover ? kBlue : kBlueDark);
            ink = Qt::white;
        }
        break;
    case Look::Danger:
        if (st == State::Normal) {
            ink = kRed;
        } else {
            disc(st == State::Hover ? QColor(236, 96, 96) : kRed, st == State::Hover ? kRed : QColor(170, 40, 40));
            ink = Qt::white;
        }
        break;
    case Look::Dark:
        if (st == State::Normal)
            disc(QColor(30, 40, 60, 150), QColor(20, 28, 44, 170));
        else
            disc(kBlueLight, st == State::Hover ? kBlue : kBlueDark);
        ink = Qt::white;
        break;
    case Look::Tile: {
        p.setPen(QPen(kLine, 1));
        p.setBrush(st == State::Normal ? QColor(255, 255, 255, 235) : QColor(225, 236, 255, 245));
        p.drawRoundedRect(full.adjusted(0.5, 0.5, -0.5, -0.5), size * 0.18, size * 0.18);
        ink = st == State::Normal ? kBlue : kBlueDark;
        break;
    }
    case Look::Disc:
        disc(st == State::Normal ? kBlueLight : QColor(110, 162, 255), st == State::Pressed ? kBlueDark : kBlue);
        ink = Qt::white;
        break;
    }
    drawGlyph(p, gbox, g, ink);
    p.end();
    return img;
}

void icon(const QString &rel, int size, const Glyph &g, Look look, State st = State::Normal, qreal scale = 0.74)
{
    saveImage(iconImage(size, g, look, st, scale), rel);
}

// ---- larger pictures ----

QImage verticalGradient(int w, int h, const QColor &top, const QColor &bottom)
{
    QImage img = blank(w, h);
    QPainter p;
    beginPainter(p, img);
    QLinearGradient grad(0, 0, 0, h);
    grad.setColorAt(0, top);
    grad.setColorAt(1, bottom);
    p.fillRect(img.rect(), grad);
    p.end();
    return img;
}

void drawLogoMark(QPainter &p, const QRectF &r)
{
    QLinearGradient grad(r.topLeft(), r.bottomRight());
    grad.setColorAt(0, kBlueLight);
    grad.setColorAt(1, kBlueDark);
    p.setPen(Qt::NoPen);
    p.setBrush(grad);
    const qreal radius = r.width() * 0.22;
    p.drawRoundedRect(r, radius, radius);
    // A soft highlight on the upper half.
    QLinearGradient shine(r.topLeft(), QPointF(r.left(), r.center().y()));
    shine.setColorAt(0, QColor(255, 255, 255, 70));
    shine.setColorAt(1, QColor(255, 255, 255, 0));
    p.setBrush(shine);
    p.drawRoundedRect(QRectF(r.left(), r.top(), r.width(), r.height() / 2), radius, radius);
    const qreal inset = r.width() * 0.13;
    drawGlyph(p, r.adjusted(inset, inset, -inset, -inset), gToothFilled, Qt::white);
}

QImage logoImage(int size)
{
    QImage img = blank(size, size);
    QPainter p;
    beginPainter(p, img);
    const qreal m = size >= 32 ? size * 0.04 : 0;
    drawLogoMark(p, QRectF(m, m, size - 2 * m, size - 2 * m));
    p.end();
    return img;
}

void drawTitleText(QPainter &p, const QRectF &area, qreal nameSize, qreal subSize, bool centred)
{
    const QString name = QStringLiteral("Vexilo");
    const QString sub = QStringLiteral("口腔正畸影像管理");
    const QFont nameFont = latinFont(nameSize, true);
    const QFont subFont = cjkFont(subSize);
    const QFontMetricsF nm(nameFont);
    const QFontMetricsF sm(subFont);
    const qreal total = nm.height() + sm.height() * 1.05;
    qreal y = area.center().y() - total / 2;
    const Qt::Alignment align = (centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop;
    p.setFont(nameFont);
    p.setPen(kBlueDark);
    p.drawText(QRectF(area.left(), y, area.width(), nm.height()), align, name);
    y += nm.height();
    p.setFont(subFont);
    p.setPen(kGreyText);
    p.drawText(QRectF(area.left(), y + sm.height() * 0.05, area.width(), sm.height()), align, sub);
}

QImage titleBarBackground(int w, int h)
{
    QImage img = verticalGradient(w, h, QColor(255, 255, 255), QColor(228, 237, 252));
    QPainter p;
    beginPainter(p, img);
    p.setPen(QPen(QColor(197, 211, 236), 1));
    p.drawLine(QPointF(0, h - 0.5), QPointF(w, h - 0.5));
    p.end();
    return img;
}

QImage loginTitle(int w, int h)
{
    QImage img = blank(w, h);
    QPainter p;
    beginPainter(p, img);
    const qreal mark = h * 0.74;
    const QRectF markRect(h * 0.16, (h - mark) / 2, mark, mark);
    drawLogoMark(p, markRect);
    drawTitleText(p, QRectF(markRect.right() + h * 0.2, 0, w - markRect.right() - h * 0.2, h), h * 0.40, h * 0.2, false);
    p.end();
    return img;
}

QImage loginTitleLarge(int w, int h)
{
    QImage img = blank(w, h);
    QPainter p;
    beginPainter(p, img);
    const qreal mark = h * 0.5;
    const QRectF markRect((w - mark) / 2, h * 0.04, mark, mark);
    drawLogoMark(p, markRect);
    drawTitleText(p, QRectF(0, markRect.bottom() + h * 0.02, w, h - markRect.bottom() - h * 0.02), h * 0.2, h * 0.09, true);
    p.end();
    return img;
}

QImage roundedButton(int w, int h, const QColor &top, const QColor &bottom, const QColor &border, qreal radius)
{
    QImage img = blank(w, h);
    QPainter p;
    beginPainter(p, img);
    QLinearGradient grad(0, 0, 0, h);
    grad.setColorAt(0, top);
    grad.setColorAt(1, bottom);
    p.setBrush(grad);
    p.setPen(border.alpha() ? QPen(border, 1) : QPen(Qt::NoPen));
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), radius, radius);
    p.end();
    return img;
}

QImage tabButton(int w, int h, bool active)
{
    QImage img = blank(w, h);
    QPainter p;
    beginPainter(p, img);
    QPainterPath tab;
    const qreal r = 9;
    const QRectF box(0.5, 3.5, w - 1, h - 4);
    tab.moveTo(box.left(), box.bottom());
    tab.lineTo(box.left(), box.top() + r);
    tab.arcTo(QRectF(box.left(), box.top(), 2 * r, 2 * r), 180, -90);
    tab.lineTo(box.right() - r, box.top());
    tab.arcTo(QRectF(box.right() - 2 * r, box.top(), 2 * r, 2 * r), 90, -90);
    tab.lineTo(box.right(), box.bottom());
    tab.closeSubpath();
    QLinearGradient grad(0, 0, 0, h);
    if (active) {
        grad.setColorAt(0, kBlueLight);
        grad.setColorAt(1, kBlueDark);
        p.setPen(QPen(kBlueDark, 1));
    } else {
        grad.setColorAt(0, QColor(255, 255, 255));
        grad.setColorAt(1, QColor(238, 242, 250));
        p.setPen(QPen(QColor(205, 214, 232), 1));
    }
    p.setBrush(grad);
    p.drawPath(tab);
    p.end();
    return img;
}

QImage inputField(int w, int h, bool hover)
{
    QImage img = blank(w, h);
    QPainter p;
    beginPainter(p, img);
    p.setBrush(Qt::white);
    p.setPen(QPen(hover ? kBlue : QColor(195, 202, 214), 1));
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 4, 4);
    if (hover) {
        p.setPen(QPen(QColor(50, 120, 255, 60), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(1.5, 1.5, w - 3, h - 3), 3, 3);
    }
    p.end();
    return img;
}

QImage stateBadge(int w, int h, const QColor &fill, const QString &text)
{
    QImage img = blank(w, h);
    QPainter p;
    beginPainter(p, img);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0, 0, w, h), h / 2.0, h / 2.0);
    p.setPen(Qt::white);
    p.setFont(cjkFont(h * 0.62));
    p.drawText(QRectF(0, 0, w, h), Qt::AlignCenter, text);
    p.end();
    return img;
}

QImage listRow(int w, int h, bool active)
{
    QImage img = blank(w, h, active ? QColor(230, 239, 254) : Qt::white);
    QPainter p;
    beginPainter(p, img);
    p.setPen(QPen(QColor(227, 232, 240), 1));
    p.drawLine(QPointF(0, h - 0.5), QPointF(w, h - 0.5));
    if (active)
        p.fillRect(QRectF(0, 0, 4, h), kBlue);
    p.end();
    return img;
}

QImage slideFrame(int w, int h, bool active)
{
    QImage img = blank(w, h, active ? QColor(230, 239, 254) : Qt::white);
    QPainter p;
    beginPainter(p, img);
    p.setBrush(Qt::NoBrush);
    if (active) {
        p.setPen(QPen(kBlue, 2));
        p.drawRect(QRectF(1, 1, w - 2, h - 2));
    } else {
        p.setPen(QPen(QColor(221, 227, 238), 1));
        p.drawRect(QRectF(0.5, 0.5, w - 1, h - 1));
    }
    p.end();
    return img;
}

QImage timeLabelBackground(int w, int h)
{
    QImage img = blank(w, h);
    QPainter p;
    beginPainter(p, img);
    QLinearGradient grad(0, 0, w, 0);
    grad.setColorAt(0, QColor(226, 235, 252));
    grad.setColorAt(1, QColor(248, 250, 254));
    p.fillRect(img.rect(), grad);
    p.fillRect(QRectF(0, 0, 4, h), kBlue);
    p.setPen(QPen(QColor(214, 222, 236), 1));
    p.drawLine(QPointF(0, h - 0.5), QPointF(w, h - 0.5));
    p.end();
    return img;
}

// The 13 x 55 tab that shows or hides the patient list.
QImage listToggle(bool hideArrow, State st)
{
    const int w = 13;
    const int h = 55;
    QImage img = blank(w, h);
    QPainter p;
    beginPainter(p, img);
    QPainterPath tab;
    tab.moveTo(0, 0);
    tab.lineTo(w - 5, 0);
    tab.quadTo(w, 0, w, 5);
    tab.lineTo(w, h - 5);
    tab.quadTo(w, h, w - 5, h);
    tab.lineTo(0, h);
    tab.closeSubpath();
    const QColor fill = st == State::Normal ? QColor(220, 228, 242) : (st == State::Hover ? kBlue : kBlueDark);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(tab);
    p.setBrush(st == State::Normal ? kInk : QColor(Qt::white));
    const qreal cy = h / 2.0;
    if (hideArrow)
        p.drawPolygon(QPolygonF({QPointF(3.5, cy), QPointF(9, cy - 5), QPointF(9, cy + 5)}));
    else
        p.drawPolygon(QPolygonF({QPointF(9.5, cy), QPointF(4, cy - 5), QPointF(4, cy + 5)}));
    p.end();
    return img;
}

QImage bigArrow(bool next)
{
    const int w = 64;
    const int h = 128;
    QImage img = blank(w, h);
    QPainter p;
    beginPainter(p, img);
    QPolygonF chevron = next ? QPolygonF({QPointF(22, 28), QPointF(44, 64), QPointF(22, 100)})
                             : QPolygonF({QPointF(42, 28), QPointF(20, 64), QPointF(42, 100)});
    QPen shadow(QColor(20, 28, 44, 110), 12);
    shadow.setCapStyle(Qt::RoundCap);
    shadow.setJoinStyle(Qt::RoundJoin);
    p.setPen(shadow);
    p.drawPolyline(chevron);
    QPen front(Qt::white, 7);
    front.setCapStyle(Qt::RoundCap);
    front.setJoinStyle(Qt::RoundJoin);
    p.setPen(front);
    p.drawPolyline(chevron);
    p.end();
    return img;
}

QImage sliderTrack(const QColor &c)
{
    QImage img = blank(4, 64);
    QPainter p;
    beginPainter(p, img);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(0, 0, 4, 64), 2, 2);
    p.end();
    return img;
}

QImage sliderHandle()
{
    QImage img = blank(13, 13);
    QPainter p;
    beginPainter(p, img);
    p.setPen(QPen(kBlue, 2));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(1, 1, 11, 11));
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    p.drawEllipse(QRectF(4.5, 4.5, 4, 4));
    p.end();
    return img;
}

QImage defaultHead(int size)
{
    QImage img = blank(size, size);
    QPainter p;
    beginPainter(p, img);
    QRadialGradient grad(QPointF(size * 0.5, size * 0.35), size * 0.7);
    grad.setColorAt(0, QColor(236, 243, 255));
    grad.setColorAt(1, QColor(200, 218, 248));
    p.setPen(QPen(QColor(180, 200, 236), 2));
    p.setBrush(grad);
    p.drawEllipse(QRectF(1, 1, size - 2, size - 2));
    p.setClipRegion(QRegion(QRect(2, 2, size - 4, size - 4), QRegion::Ellipse));
    drawGlyph(p, QRectF(size * 0.14, size * 0.18, size * 0.72, size * 0.86), gUser, QColor(255, 255, 255));
    p.end();
    return img;
}

// Pen cursor, 32 x 32, tip at (2, 29).
QImage penCursor()
{
    QImage img = blank(32, 32);
    QPainter p;
    beginPainter(p, img);
    p.translate(2, 29);
    p.rotate(-45);
    QPainterPath pen;
    pen.moveTo(0, 0);
    pen.lineTo(7, -3.2);
    pen.lineTo(34, -3.2);
    pen.lineTo(34, 3.2);
    pen.lineTo(7, 3.2);
    pen.closeSubpath();
    p.setPen(QPen(QColor(20, 28, 44), 1.4));
    p.setBrush(Qt::white);
    p.drawPath(pen);
    p.setBrush(kBlue);
    p.drawRect(QRectF(27, -3.2, 7, 6.4));
    p.setBrush(QColor(20, 28, 44));
    QPainterPath tip;
    tip.moveTo(0, 0);
    tip.lineTo(3.2, -1.45);
    tip.lineTo(3.2, 1.45);
    tip.closeSubpath();
    p.drawPath(tip);
    p.end();
    return img;
}

// Pointer cursor, 32 x 32, hot spot at (12, 12): a ring with a cross and a small star.
QImage handCursor()
{
    QImage img = blank(32, 32);
    QPainter p;
    beginPainter(p, img);
    const QPointF c(12, 12);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(20, 28, 44, 200), 4));
    p.drawEllipse(c, 7, 7);
    p.setPen(QPen(Qt::white, 2));
    p.drawEllipse(c, 7, 7);
    p.setPen(QPen(QColor(20, 28, 44, 200), 3.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(12, 1.5), QPointF(12, 6.5));
    p.drawLine(QPointF(12, 17.5), QPointF(12, 22.5));
    p.drawLine(QPointF(1.5, 12), QPointF(6.5, 12));
    p.drawLine(QPointF(17.5, 12), QPointF(22.5, 12));
    p.setPen(QPen(Qt::white, 1.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(12, 2), QPointF(12, 6));
    p.drawLine(QPointF(12, 18), QPointF(12, 22));
    p.drawLine(QPointF(2, 12), QPointF(6, 12));
    p.drawLine(QPointF(18, 12), QPointF(22, 12));
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    p.drawEllipse(c, 1.5, 1.5);
    // Star at the lower right, away from the hot spot.
    QPainterPath star;
    const QPointF s(25, 25);
    for (int i = 0; i < 8; ++i) {
        const qreal r = (i % 2 == 0) ? 6.0 : 2.0;
        const qreal a = i * M_PI / 4 - M_PI / 2;
        const QPointF q(s.x() + r * std::cos(a), s.y() + r * std::sin(a));
        if (i == 0)
            star.moveTo(q);
        else
            star.lineTo(q);
    }
    star.closeSubpath();
    p.setPen(QPen(QColor(20, 28, 44, 200), 1));
    p.setBrush(QColor(255, 200, 40));
    p.drawPath(star);
    p.end();
    return img;
}

QImage loginBackground(int w, int h)
{
    QImage img = blank(w, h);
    QPainter p;
    beginPainter(p, img);
    QLinearGradient grad(0, 0, 0, h);
    grad.setColorAt(0, QColor(214, 228, 252));
    grad.setColorAt(0.42, QColor(255, 255, 255));
    grad.setColorAt(1, QColor(244, 248, 255));
    p.fillRect(img.rect(), grad);
    // A faint, large tooth in the lower right corner.
    drawGlyph(p, QRectF(w * 0.52, h * 0.62, w * 0.6, w * 0.6), gToothFilled, QColor(50, 120, 255, 14));
    p.setPen(QPen(QColor(197, 211, 236), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(1, 1, w - 2, h - 2), 20, 20);
    p.end();
    return img;
}

QImage dialogBackground(int w, int h)
{
    QImage img = blank(w, h, Qt::white);
    QPainter p;
    beginPainter(p, img);
    QLinearGradient band(0, 0, 0, 90);
    band.setColorAt(0, QColor(226, 236, 253));
    band.setColorAt(1, QColor(255, 255, 255));
    p.fillRect(QRectF(0, 0, w, 90), band);
    p.setPen(QPen(QColor(197, 211, 236), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.5, 0.5, w - 1, h - 1));
    p.end();
    return img;
}

// The guide page: numbered steps with small sketches of the screens they describe.
QImage guidePage(int w)
{
    struct Step {
        QString title;
        QStringList lines;
        int sketch;
    };
    const std::vector<Step> steps = {
        {QStringLiteral("1. 登录"),
         {QStringLiteral("启动程序后在登录窗口输入手机号码和密码，点击“登录”。"),
          QStringLiteral("勾选“记住密码”后，下次启动时自动填写密码。"),
          QStringLiteral("没有账号时点击“注册”，忘记密码时点击“忘记密码?”。")},
         0},
        {QStringLiteral("2. 新建患者"),
         {QStringLiteral("在左侧患者列表下方点击“新建患者”，填写患者名字和主治医生（必填）。"),
          QStringLiteral("诊断信息和治疗方式可从下拉列表中选择，点击“确定”保存。"),
          QStringLiteral("在列表中单击患者即可载入，基本信息页显示患者资料和治疗记录。")},
         1},
        {QStringLiteral("3. 导入图片"),
         {QStringLiteral("切换到“图片库”页面，点击导入按钮选择照片所在的文件夹。"),
          QStringLiteral("照片按拍摄日期归入时间点，每个时间点显示为一行缩略图。"),
          QStringLiteral("双击缩略图可全屏查看，支持前后翻页和删除。")},
         2},
        {QStringLiteral("4. 图片整理"),
         {QStringLiteral("切换到“图片整理”页面，程序自动把照片分到标准视图中。"),
          QStringLiteral("使用右侧工具调整旋转、翻转、缩放、亮度、对比度和辅助线。"),
          QStringLiteral("点击“保存全部”生成整理结果图片。")},
         3},
        {QStringLiteral("5. 幻灯演示"),
         {QStringLiteral("在图片整理页点击“生成幻灯”，然后切换到“幻灯演示”页面。"),
          QStringLiteral("普通模式和预览模式可调整顺序，全屏演示时可用画笔标注。")},
         4},
        {QStringLiteral("6. 患者导出与导入"),
         {QStringLiteral("在患者列表中勾选患者，点击“导出患者”保存为患者包文件。"),
          QStringLiteral("点击“导入患者”选择患者包文件，即可合并到当前患者目录。")},
         5},
    };

    const qreal margin = w * 0.06;
    const QFont titleFont = cjkFont(w * 0.045, true);
    const QFont headFont = cjkFont(w * 0.026, true);
    const QFont bodyFont = cjkFont(w * 0.019);
    const qreal sketchH = w * 0.2;
    qreal height = margin + QFontMetricsF(titleFont).height() * 2.2;
    for (const Step &s : steps)
        height += QFontMetricsF(headFont).height() * 1.6 + s.lines.size() * QFontMetricsF(bodyFont).height() * 1.5
                  + sketchH + margin * 0.8;
    height += margin;

    QImage img = blank(w, int(std::ceil(height)), Qt::white);
    QPainter p;
    beginPainter(p, img);
    qreal y = margin;
    p.setFont(titleFont);
    p.setPen(kBlueDark);
    const qreal titleH = QFontMetricsF(titleFont).height();
    p.drawText(QRectF(margin, y, w - 2 * margin, titleH), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Vexilo 操作指南"));
    y += titleH * 1.3;
    p.fillRect(QRectF(margin, y, w - 2 * margin, 3), kBlue);
    y += titleH * 0.9;

    for (const Step &s : steps) {
        p.setFont(headFont);
        p.setPen(kBlue);
        const qreal hh = QFontMetricsF(headFont).height();
        p.drawText(QRectF(margin, y, w - 2 * margin, hh), Qt::AlignLeft | Qt::AlignVCenter, s.title);
        y += hh * 1.6;
        p.setFont(bodyFont);
        p.setPen(QColor(70, 74, 80));
        const qreal bh = QFontMetricsF(bodyFont).height();
        for (const QString &line : s.lines) {
            p.drawText(QRectF(margin * 1.4, y, w - 2.8 * margin, bh), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += bh * 1.5;
        }
        // Sketch of the window area the step uses.
        const QRectF box(margin * 1.4, y, w - 2.8 * margin, sketchH);
        p.setPen(QPen(kLine, 2));
        p.setBrush(QColor(247, 249, 253));
        p.drawRoundedRect(box, 10, 10);
        const QRectF bar(box.left(), box.top(), box.width(), sketchH * 0.16);
        p.setPen(Qt::NoPen);
        p.setBrush(kPale);
        p.drawRoundedRect(bar, 10, 10);
        const qreal inner = sketchH * 0.1;
        const QRectF body = box.adjusted(inner, bar.height() + inner, -inner, -inner);
        p.setBrush(QColor(220, 230, 248));
        switch (s.sketch) {
        case 0: {
            const QRectF dlg(body.center().x() - body.height() * 0.45, body.top(), body.height() * 0.9, body.height());
            p.setBrush(Qt::white);
            p.setPen(QPen(kLine, 2));
            p.drawRoundedRect(dlg, 8, 8);
            p.setPen(Qt::NoPen);
            drawLogoMark(p, QRectF(dlg.center().x() - dlg.height() * 0.12, dlg.top() + dlg.height() * 0.08, dlg.height() * 0.24, dlg.height() * 0.24));
            p.setBrush(QColor(215, 222, 235));
            p.drawRect(QRectF(dlg.left() + dlg.width() * 0.15, dlg.top() + dlg.height() * 0.45, dlg.width() * 0.7, 3));
            p.drawRect(QRectF(dlg.left() + dlg.width() * 0.15, dlg.top() + dlg.height() * 0.6, dlg.width() * 0.7, 3));
            p.setBrush(kBlue);
            p.drawRoundedRect(QRectF(dlg.left() + dlg.width() * 0.15, dlg.top() + dlg.height() * 0.72, dlg.width() * 0.7, dlg.height() * 0.12), 5, 5);
            break;
        }
        case 1: {
            const QRectF list(body.left(), body.top(), body.width() * 0.22, body.height());
            p.setBrush(Qt::white);
            p.drawRect(list);
            for (int i = 0; i < 4; ++i) {
                p.setBrush(i == 1 ? QColor(230, 239, 254) : QColor(240, 243, 248));
                p.drawRect(QRectF(list.left() + 4, list.top() + 4 + i * list.height() * 0.17, list.width() - 8, list.height() * 0.14));
            }
            p.setBrush(kBlue);
            p.drawRoundedRect(QRectF(list.left() + 4, list.bottom() - list.height() * 0.16, list.width() - 8, list.height() * 0.13), 4, 4);
            const QRectF page(list.right() + inner, body.top(), body.right() - list.right() - inner, body.height());
            p.setBrush(Qt::white);
            p.drawRect(page);
            p.setBrush(QColor(215, 222, 235));
            for (int r = 0; r < 3; ++r)
                for (int k = 0; k < 3; ++k)
                    p.drawRect(QRectF(page.left() + 12 + k * page.width() * 0.32, page.top() + 14 + r * page.height() * 0.22, page.width() * 0.24, 4));
            break;
        }
        case 2: {
            for (int r = 0; r < 2; ++r) {
                const qreal rowY = body.top() + r * body.height() * 0.52;
                p.setBrush(kPale);
                p.drawRect(QRectF(body.left(), rowY, body.width(), body.height() * 0.12));
                for (int k = 0; k < 6; ++k) {
                    const QRectF t(body.left() + k * body.width() / 6.0 + 6, rowY + body.height() * 0.16, body.width() / 6.0 - 12, body.height() * 0.32);
                    p.setBrush(QColor(200, 214, 238));
                    p.drawRect(t);
                    drawGlyph(p, QRectF(t.center().x() - t.height() * 0.35, t.center().y() - t.height() * 0.35, t.height() * 0.7, t.height() * 0.7), gPicture, Qt::white);
                }
            }
            break;
        }
        case 3: {
            const QRectF grid(body.left(), body.top(), body.width() * 0.82, body.height());
            for (int r = 0; r < 3; ++r)
                for (int k = 0; k < 3; ++k) {
                    const QRectF cell(grid.left() + k * grid.width() / 3 + 3, grid.top() + r * grid.height() / 3 + 3, grid.width() / 3 - 6, grid.height() / 3 - 6);
                    p.setBrush(r == 1 && k == 1 ? QColor(255, 255, 255) : QColor(200, 214, 238));
                    p.drawRect(cell);
                }
            const QRectF tools(grid.right() + inner, body.top(), body.right() - grid.right() - inner, body.height());
            p.setBrush(Qt::white);
            p.drawRect(tools);
            const Glyph gs[6] = {gRotateLeft, gRotateRight, gZoomIn, gZoomOut, gSun, gSave};
            const qreal cell = qMin(tools.width() / 2, tools.height() / 3);
            for (int i = 0; i < 6; ++i)
                drawGlyph(p, QRectF(tools.left() + (i % 2) * cell + cell * 0.15, tools.top() + (i / 2) * cell + cell * 0.15, cell * 0.7, cell * 0.7), gs[i], kBlue);
            break;
        }
        case 4: {
            const QRectF list(body.left(), body.top(), body.width() * 0.2, body.height());
            for (int i = 0; i < 3; ++i) {
                p.setBrush(i == 0 ? QColor(230, 239, 254) : QColor(240, 243, 248));
                p.drawRect(QRectF(list.left(), list.top() + i * list.height() / 3 + 3, list.width(), list.height() / 3 - 6));
            }
            const QRectF big(list.right() + inner, body.top(), body.right() - list.right() - inner, body.height());
            p.setBrush(QColor(200, 214, 238));
            p.drawRect(big);
            drawGlyph(p, QRectF(big.center().x() - big.height() * 0.3, big.center().y() - big.height() * 0.3, big.height() * 0.6, big.height() * 0.6), gSlides, Qt::white);
            p.setPen(QPen(kRed, 3, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            QPainterPath scribble;
            scribble.moveTo(big.left() + big.width() * 0.1, big.bottom() - big.height() * 0.2);
            scribble.cubicTo(big.left() + big.width() * 0.2, big.bottom() - big.height() * 0.5,
                             big.left() + big.width() * 0.25, big.bottom() - big.height() * 0.05,
                             big.left() + big.width() * 0.34, big.bottom() - big.height() * 0.35);
            p.drawPath(scribble);
            p.setPen(Qt::NoPen);
            break;
        }
        default: {
            const QRectF list(body.left(), body.top(), body.width() * 0.3, body.height());
            p.setBrush(Qt::white);
            p.drawRect(list);
            for (int i = 0; i < 4; ++i) {
                const QRectF row(list.left() + 6, list.top() + 6 + i * list.height() * 0.22, list.width() - 12, list.height() * 0.18);
                p.setBrush(QColor(240, 243, 248));
                p.drawRect(row);
                drawGlyph(p, QRectF(row.right() - row.height(), row.top(), row.height(), row.height()), gCheck, i % 2 ? kGreyText : kGreen);
            }
            const QRectF pkg(list.right() + body.width() * 0.2, body.top() + body.height() * 0.1, body.height() * 0.8, body.height() * 0.8);
            drawGlyph(p, pkg, gFolder, kBlue);
            p.setPen(QPen(kBlue, 4, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(list.right() + body.width() * 0.04, body.center().y()), QPointF(pkg.left() - body.width() * 0.03, body.center().y()));
            p.setPen(Qt::NoPen);
            break;
        }
        }
        y += sketchH + margin * 0.8;
    }
    p.end();
    return img;
}

// Writes the normal picture and its hover/pressed twin (suffixes chosen by the caller).
void iconPair(const QString &normal, const QString &hover, int size, const Glyph &g, Look look, qreal scale = 0.74)
{
    icon(normal, size, g, look, State::Normal, scale);
    icon(hover, size, g, look, State::Hover, scale);
}

void generateTopWidget()
{
    const QString d = QStringLiteral("image/topwidget/");
    saveImage(titleBarBackground(1200, 70), d + "top_bkg.png");
    saveImage(loginTitle(480, 70), d + "login_title.png");
    saveImage(loginTitleLarge(640, 274), d + "login_title0.png");
    icon(d + "top_user2.png", 48, gUser, Look::Accent, State::Normal, 0.86);
    iconPair(d + "top_setting1.png", d + "top_setting2.png", 24, gGear, Look::Plain, 0.8);
    iconPair(d + "top_about1.png", d + "top_about2.png", 24, gInfo, Look::Plain, 0.8);
    iconPair(d + "top_mini1.png", d + "top_mini2.png", 24, gMinus, Look::Plain, 0.8);
    iconPair(d + "top_exit1.png", d + "top_exit2.png", 24, gCross, Look::Danger, 0.8);
    // The close buttons sit on a red background from their style sheet: white cross only.
    for (int i = 1; i <= 3; ++i) {
        QImage img = blank(32, 32);
        QPainter p;
        beginPainter(p, img);
        const qreal inset = i == 3 ? 8.5 : 7.5;
        drawGlyph(p, QRectF(inset, inset, 32 - 2 * inset, 32 - 2 * inset), [i](QPainter &pp, const QColor &c) {
            pp.setPen(glyphPen(c, i == 2 ? 3.4 : 2.8));
            pp.drawLine(QPointF(3, 3), QPointF(21, 21));
            pp.drawLine(QPointF(21, 3), QPointF(3, 21));
        }, Qt::white);
        p.end();
        saveImage(img, d + QStringLiteral("btn_close (%1).png").arg(i));
    }
    icon(d + "top_calader1.png", 20, gCalendar, Look::Plain, State::Normal, 0.92);
    {
        QImage img = blank(64, 64);
        QPainter p;
        beginPainter(p, img);
        p.setPen(QPen(kLine, 1.5));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(1, 1, 62, 62), 12, 12);
        drawGlyph(p, QRectF(8, 8, 48, 48), gQrCode, kBlueDark);
        p.end();
        saveImage(img, d + "top_qrcode2.png");
    }
}

void generateMiddleWidget()
{
    const QString d = QStringLiteral("image/middlewidget/");
    for (int i = 1; i <= 3; ++i) {
        const State st = i == 1 ? State::Normal : (i == 2 ? State::Hover : State::Pressed);
        saveImage(listToggle(true, st), d + QStringLiteral("btn_listhide (%1).png").arg(i));
        saveImage(listToggle(false, st), d + QStringLiteral("btn_listshow (%1).png").arg(i));
    }
    icon(d + "indicator_down (1).png", 16, gChevronDown, Look::Plain, State::Normal, 0.8);
    icon(d + "draw_freehand.png", 32, gFreehand, Look::Tile, State::Normal, 0.7);
    icon(d + "erase_draw_line.png", 32, gEraser, Look::Tile, State::Normal, 0.7);
    icon(d + "save_draw_line.png", 32, gSave, Look::Tile, State::Normal, 0.7);
    icon(d + "object_folder.png", 32, gFolder, Look::Tile, State::Normal, 0.7);
    saveImage(penCursor(), d + "draw_pen.png");
    saveImage(handCursor(), d + "magic_hand.png");
    saveImage(bigArrow(false), d + "previous_image.png");
    saveImage(bigArrow(true), d + "next_image.png");

    const QString b = d + QStringLiteral("basic_info/");
    saveImage(verticalGradient(256, 512, QColor(247, 249, 253), QColor(236, 241, 250)), b + "function_bkg.png");
    saveImage(tabButton(150, 50, false), b + "function_btn1.png");
    saveImage(tabButton(150, 50, true), b + "function_btn2.png");
    saveImage(verticalGradient(256, 512, QColor(255, 255, 255), QColor(246, 248, 252)), b + "basic_info_bkg.png");
    saveImage(verticalGradient(800, 300, QColor(255, 255, 255), QColor(249, 251, 254)), b + "basic_info_bkg2.png");
    icon(b + "add_process_btn.png", 32, gPlus, Look::Disc, State::Normal, 0.66);

    const QString l = d + QStringLiteral("imge_lib/");
    saveImage(verticalGradient(256, 256, QColor(246, 248, 252), QColor(241, 244, 250)), l + "image_lib_bkg.png");
    saveImage(timeLabelBackground(600, 40), l + "image_lib_timeLabel_bkg.png");
    iconPair(l + "image_lib_dir1.png", l + "image_lib_dir2.png", 32, gFolder, Look::Plain);
    icon(l + "image_lib_import.png", 32, gPicturePlus, Look::Accent);
    icon(l + "image_lib_import_dir.png", 36, gFolderPlus, Look::Accent);
    iconPair(l + "image_lib_previous0.png", l + "image_lib_previous1.png", 32, gChevronLeft, Look::Dark, 0.6);
    iconPair(l + "image_lib_next0.png", l + "image_lib_next1.png", 32, gChevronRight, Look::Dark, 0.6);
    iconPair(l + "image_lib_delete0.png", l + "image_lib_delete1.png", 32, gTrash, Look::Dark, 0.6);

    const QString a = d + QStringLiteral("image_align/");
    saveImage(sliderTrack(kBlue), a + "image_align_slider1.png");
    saveImage(sliderTrack(QColor(211, 218, 230)), a + "image_align_slider2.png");
    saveImage(sliderHandle(), a + "image_align_slider3.png");
    iconPair(a + "image_align_mode11.png", a + "image_align_mode12.png", 24, gGrid(3, 3), Look::Plain, 0.8);
    iconPair(a + "image_align_mode21.png", a + "image_align_mode22.png", 24, gGrid(3, 2), Look::Plain, 0.8);
    iconPair(a + "image_align_mode31.png", a + "image_align_mode32.png", 24, gGrid(2, 2), Look::Plain, 0.8);
    icon(a + "image_align_brightness2.png", 32, gSun, Look::Plain);
    icon(a + "image_align_contrast2.png", 28, gContrast, Look::Plain);
    icon(a + "image_align_original2.png", 32, gOriginal, Look::Plain);
    icon(a + "image_align_gray.png", 32, gGray, Look::Plain);
    icon(a + "image_align_haed_bkg1.png", 32, gFace, Look::Plain);
    iconPair(a + "image_align_textEdit1.png", a + "image_align_textEdit2.png", 32, gText, Look::Plain);
    iconPair(a + "image_align_baseline1.png", a + "image_align_baseline2.png", 32, gBaseline, Look::Plain);
    iconPair(a + "image_align_eye_mask1.png", a + "image_align_eye_mask2.png", 32, gEyeMask, Look::Plain);
    iconPair(a + "image_align_zoomIn1.png", a + "image_align_zoomIn2.png", 32, gZoomIn, Look::Plain);
    iconPair(a + "image_align_zoomOut1.png", a + "image_align_zoomOut2.png", 32, gZoomOut, Look::Plain);
    iconPair(a + "image_align_drag1.png", a + "image_align_drag2.png", 32, gDrag, Look::Plain);
    iconPair(a + "image_align_rorate_left1.png", a + "image_align_rorate_left2.png", 32, gRotateLeft, Look::Plain);
    iconPair(a + "image_align_rorate_right1.png", a + "image_align_rorate_right2.png", 32, gRotateRight, Look::Plain);
    iconPair(a + "image_align_hflip1.png", a + "image_align_hflip2.png", 32, gFlipH, Look::Plain);
    iconPair(a + "image_align_vflip1.png", a + "image_align_vflip2.png", 32, gFlipV, Look::Plain);
    iconPair(a + "image_align_save_all1.png", a + "image_align_save_all2.png", 32, gSaveAll, Look::Plain);
    iconPair(a + "image_align_save1.png", a + "image_align_save2.png", 24, gSave, Look::Plain, 0.8);
    iconPair(a + "image_align_import1.png", a + "image_align_import2.png", 32, gPicturePlus, Look::Accent);
    iconPair(a + "image_align_dir1.png", a + "image_align_dir2.png", 32, gFolder, Look::Accent);

    const QString t = d + QStringLiteral("label_ppt/");
    saveImage(guidePage(1200), t + "align_help.jpg", "JPEG", 90);
    saveImage(slideFrame(300, 200, false), t + "list_label_bkg1.png");
    saveImage(slideFrame(300, 200, true), t + "list_label_bkg2.png");
    iconPair(t + "list_label_normal1.png", t + "list_label_normal2.png", 24, gNormalView, Look::Plain, 0.8);
    iconPair(t + "list_label_grid1.png", t + "list_label_grid2.png", 24, gGrid(2, 2), Look::Plain, 0.8);
    iconPair(t + "list_label_ppt1.png", t + "list_label_ppt2.png", 20, gSlides, Look::Plain, 0.84);

    const QString pl = d + QStringLiteral("patient_list/");
    saveImage(stateBadge(53, 18, kGreen, QStringLiteral("治疗完成")), pl + "patient_item_ok.png");
    saveImage(stateBadge(53, 18, kBlue, QStringLiteral("治疗中")), pl + "patient_item_process.png");
    icon(pl + "patient_item_xray.png", 18, gXRay, Look::Accent, State::Normal, 0.94);
    icon(pl + "patient_item_photo.png", 18, gCamera, Look::Accent, State::Normal, 0.94);
    iconPair(pl + "patient_item_edit1.png", pl + "patient_item_edit2.png", 16, gPencil, Look::Plain, 0.86);
    icon(pl + "patient_item_delete1.png", 32, gTrash, Look::Danger);
    icon(pl + "patient_item_delete2.png", 32, gTrash, Look::Danger, State::Hover);
    icon(pl + "patient_item_delete3.png", 32, gTrash, Look::Danger, State::Pressed);
    saveImage(verticalGradient(250, 600, QColor(251, 252, 254), QColor(245, 247, 251)), pl + "patient_list_bkg.png");
    saveImage(listRow(240, 64, false), pl + "patient_list_item1.png");
    saveImage(listRow(240, 64, true), pl + "patient_list_item2.png");
    iconPair(pl + "patient_list_chart0.png", pl + "patient_list_chart1.png", 24, gPie, Look::Accent, 0.8);
    saveImage(dialogBackground(1024, 768), pl + "patient_new_bkg.png");
    saveImage(roundedButton(160, 40, kBlueLight, kBlueDark, kBlueDark, 6), pl + "patient_new_btn.png");
    saveImage(inputField(300, 30, false), pl + "patient_new_edit1.png");
    saveImage(inputField(300, 30, true), pl + "patient_new_edit3.png");
    icon(pl + "patient_search_btn2.png", 20, gSearch, Look::Plain, State::Normal, 0.86);
    iconPair(pl + "patient_search_option1.png", pl + "patient_search_option2.png", 32, gOptions, Look::Plain);
    iconPair(pl + "patient_search_all1.png", pl + "patient_search_all2.png", 24, gListAll, Look::Plain, 0.8);

    const QString tl = d + QStringLiteral("tools/");
    {
        QImage img = blank(32, 32);
        QPainter p;
        beginPainter(p, img);
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(kGreen);
        p.drawEllipse(QRectF(2, 2, 28, 28));
        drawGlyph(p, QRectF(6, 6, 20, 20), gCheck, Qt::white);
        p.end();
        saveImage(img, tl + "tools_check.png");
    }
}

void generateMain()
{
    saveImage(logoImage(128), QStringLiteral("image/main/Vexilo128.png"));
    saveImage(logoImage(48), QStringLiteral("image/main/Vexilo48.png"));
    std::vector<QImage> sizes;
    for (int s : {16, 24, 32, 48, 256})
        sizes.push_back(logoImage(s));
    saveIco(sizes, QStringLiteral("image/main/Vexilo24.ico"));
    saveImage(defaultHead(128), QStringLiteral("res/net/user_head_def.png"));
}

void generateOtherWidget()
{
    const QString d = QStringLiteral("image/otherWidget/");
    saveImage(loginBackground(400, 550), d + "user_login_bkg.png");
    saveImage(roundedButton(150, 40, QColor(255, 255, 255), QColor(236, 241, 250), QColor(154, 163, 178), 6), d + "user_login_btn1.png");
    saveImage(roundedButton(150, 40, kBlueLight, kBlueDark, kBlueDark, 6), d + "user_login_btn2.png");
    icon(d + "user_login_account.png", 32, gPhone, Look::Plain, State::Normal, 0.8);
    icon(d + "user_login_pwd.png", 32, gLock, Look::Plain, State::Normal, 0.8);
}

QString pickFamily(const QStringList &wanted)
{
    const QStringList families = QFontDatabase().families();
    for (const QString &w : wanted)
        for (const QString &f : families)
            if (f.compare(w, Qt::CaseInsensitive) == 0)
                return f;
    return QString();
}

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform needs no display; fonts still come from fontconfig.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        QTextStream(stderr) << "usage: genimages <resources folder>\n";
        return 2;
    }
    g_outDir = QDir(args.at(1)).absolutePath();

    g_cjkFamily = pickFamily({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("文泉驿微米黑"),
                              QStringLiteral("Noto Sans CJK SC")});
    g_latinFamily = pickFamily({QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
    if (g_cjkFamily.isEmpty()) {
        QTextStream(stderr) << "genimages: no Chinese font found (install fonts-wqy-microhei)\n";
        return 1;
    }
    if (g_latinFamily.isEmpty())
        g_latinFamily = g_cjkFamily;

    generateTopWidget();
    generateMiddleWidget();
    generateMain();
    generateOtherWidget();

    QTextStream(stdout) << "genimages: wrote " << g_written << " files to " << g_outDir << '\n';
    return g_failed ? 1 : 0;
}
