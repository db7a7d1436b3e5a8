/*
 * Turns a cell's picture and adjustments into a rendered view or a saved JPEG. Rendering runs in
 * two stages, geometry then tone, so a caller can keep the geometry result and redo just the tone.
 * Saving is a separate path: saveCellView obtains the picture or its cut, encodeCellView adds the
 * watermark and makes the bytes, and the result goes to the picture writer. Given a decoded
 * picture, both paths cut through cellCutRect and so agree on the pixels of a view.
 */
#include "photos/sorting/celladjustments.h"

#include "photos/sorting/cellpicturecache.h"
#include "shell/imagehelpers.h"
#include "shell/picturewriter.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

bool cellAdjustments::operator==(const cellAdjustments &other) const
{
    return sameGeometry(other) && brightness == other.brightness && contrast == other.contrast
        && gray == other.gray;
}

// QRectF compares with a small tolerance, so rounding noise in the rectangle does not count as a
// change. Angles are compared as stored: -90 and 270 differ here although they render alike.
bool cellAdjustments::sameGeometry(const cellAdjustments &other) const
{
    return bbox1 == other.bbox1 && rotateDegree == other.rotateDegree && flipHor == other.flipHor
        && flipVer == other.flipVer;
}

// A double truncated toward zero into the int range (NaN gives 0).
static int truncToInt(double v)
{
    // NaN is the one value unequal to itself. The limits below matter because converting a double
    // outside the int range is undefined.
    if (!(v == v))
        return 0;
    const double lo = double(std::numeric_limits<int>::min());
    const double hi = double(std::numeric_limits<int>::max());
    return int(std::trunc(std::min(std::max(v, lo), hi)));
}

QRect cellCutRect(const QRectF &bbox, const QSize &pictureSize)
{
    // In doubles first, so that far-off rectangles cannot overflow the int edges.
    const double x = truncToInt(bbox.x());
    const double y = truncToInt(bbox.y());
    const double w = truncToInt(bbox.width());
    const double h = truncToInt(bbox.height());
    if (w <= 0 || h <= 0)
        return QRect();
    // Clipping moves the edges, not the size: (-10.7, 5.9, 100.5, 50) on an 80 x 40 picture
    // truncates to (-10, 5, 100, 50), spans 0..80 by 5..40, and gives a cut at (0, 5) of 80 x 35.
    const double left = std::max(x, 0.0);
    const double top = std::max(y, 0.0);
    const double right = std::min(x + w, double(pictureSize.width()));
    const double bottom = std::min(y + h, double(pictureSize.height()));
    if (right <= left || bottom <= top)
        return QRect();
    return QRect(int(left), int(top), int(right - left), int(bottom - top));
}

QImage renderCellGeometry(const QImage &picture, const cellAdjustments &adjust, int width)
{
    if (picture.isNull())
        return QImage();
    const QRect cut = cellCutRect(adjust.bbox1, picture.size());
    if (cut.isEmpty())
        return QImage();

    QImage view;
    if (adjust.rotateDegree != 0) {
        // Only the cut part of the turned picture is painted: the canvas is the cut rectangle itself.
        view = QImage(cut.size(), QImage::Format_ARGB32_Premultiplied);
        view.fill(Qt::transparent);
        QPainter p(&view);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The pivot is the centre of the unclipped rectangle, so a view hanging over the picture's
        // edge still turns about its own middle, not that of the cut.
        const QPointF centre = adjust.bbox1.center();
        int angle = adjust.rotateDegree % 360;
        if (angle < 0)
            angle += 360;
        // The painter applies the last call to the picture first: centre to the origin, turn, back
        // again, and finally shift so that the cut's corner becomes (0, 0). Swapping these calls
        // moves the pivot.
        p.translate(-cut.topLeft());
        p.translate(centre);
        p.rotate(angle);
        p.translate(-centre);
        p.drawImage(0, 0, picture);
    } else {
        view = picture.copy(cut);
    }
    // The flips come after the turn, so they mirror the view as seen; mirroring first would
    // reverse the apparent direction of the turn.
    mirrorCellImage(view, adjust.flipHor, adjust.flipVer);
    if (width > 0 && width != view.width())
        view = view.scaledToWidth(width, Qt::SmoothTransformation);
    return view;
}

QImage renderCellGeometryOfDecode(const QImage &picture, const QSize &fullSize, const cellAdjustments &adjust,
                                  int width)
{
    if (picture.isNull() || fullSize.isEmpty())
        return QImage();
    // A 4000 x 3000 picture decoded at 1000 x 750 gives 0.25 for both factors, so x 400 and width
    // 800 become 100 and 200. The axes have their own factors because a reduced decode may round
    // its sides differently.
    const double sx = double(picture.width()) / fullSize.width();
    const double sy = double(picture.height()) / fullSize.height();
    cellAdjustments scaled = adjust;
    scaled.bbox1 = QRectF(adjust.bbox1.x() * sx, adjust.bbox1.y() * sy, adjust.bbox1.width() * sx,
                          adjust.bbox1.height() * sy);
    return renderCellGeometry(picture, scaled, width);
}

QImage renderCellTone(const QImage &view, const cellAdjustments &adjust)
{
    if (view.isNull())
        return view;
    // Gray takes precedence: brightness and contrast are ignored while it is set.
    if (adjust.gray)
        return toGray8(view);
    if (adjust.brightness == 0 && adjust.contrast == 100)
        return view;
    QImage out;
    renderCellToneInto(view, adjust, out);
    return out;
}

void renderCellToneInto(const QImage &view, const cellAdjustments &adjust, QImage &out)
{
    // Every channel becomes trunc(brightness + contrast / 100 * v) limited to 0..255, computed exactly in
    // integers as (100 * brightness + contrast * v) / 100; fixed-size blocks let the compiler vectorise it.
    QImage in = view;
    // Premultiplied pixels, as a rotated view has, must be converted first, or the tone would act
    // on colours already scaled by alpha. Fully transparent corners become colour 0 and end up
    // opaque with the brightness as their value, black at 0.
    if (in.format() != QImage::Format_RGB32 && in.format() != QImage::Format_ARGB32)
        in = in.convertToFormat(QImage::Format_ARGB32);
    // in still holds view's pixels, so an out sharing them is not detached and gets a new buffer
    // instead of overwriting its source.
    if (out.size() != in.size() || out.format() != QImage::Format_RGB32 || !out.isDetached())
        out = QImage(in.size(), QImage::Format_RGB32);
    if (out.isNull())
        return;
    // Contrast and brightness are limited so that every intermediate fits 16 bits (results are clamped anyway).
    const int k = std::min(std::max(adjust.contrast, 0), 32767);
    const int offset = 100 * std::min(std::max(adjust.brightness, -255), 255);
    // With brightness 20 and contrast 150, v = 100 gives 15000 + 2000 = 17000, so 170; v = 200
    // gives 32000, is capped at 25500 and yields 255.
    auto channel = [k, offset](uchar v) -> uchar {
        const int n = std::min(std::max(k * v + offset, 0), 25500);
        return uchar(n / 100);
    };
    const int bytes = in.width() * 4;
    for (int y = 0; y < in.height(); ++y) {
        const uchar *src = in.constScanLine(y);
        uchar *dst = out.scanLine(y);
        int i = 0;
#if defined(__SSE2__) || defined(_M_X64)
        // Sixteen channels at a time: k * v + offset by madd of (v, 1) with (k, offset), saturated to 16 bits,
        // limited to 0..25500, divided by 100 as (n * 5243) >> 19.
        const __m128i zero = _mm_setzero_si128();
        const __m128i ones = _mm_set1_epi16(1);
        // The low half of each pair is k and the high half offset, matching v and 1 in the
        // interleaved data, so one madd yields k * v + offset. The quint16 cast keeps a negative
        // offset's bits from spilling into k.
        const __m128i factors = _mm_set1_epi32(int((quint32(quint16(offset)) << 16) | quint32(k)));
        const __m128i top = _mm_set1_epi16(25500);
        const __m128i magic = _mm_set1_epi16(5243);
        const __m128i alpha = _mm_set1_epi32(int(0xff000000u));
        for (; i + 16 <= bytes; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
            const __m128i lo = _mm_unpacklo_epi8(v, zero);
            const __m128i hi = _mm_unpackhi_epi8(v, zero);
            const __m128i n0 = _mm_madd_epi16(_mm_unpacklo_epi16(lo, ones), factors);
            const __m128i n1 = _mm_madd_epi16(_mm_unpackhi_epi16(lo, ones), factors);
            const __m128i n2 = _mm_madd_epi16(_mm_unpacklo_epi16(hi, ones), factors);
            const __m128i n3 = _mm_madd_epi16(_mm_unpackhi_epi16(hi, ones), factors);
            // Sums above 32767 saturate in the pack and are then cut to 25500, so the result
            // equals that of the scalar channel function.
            __m128i a = _mm_min_epi16(_mm_max_epi16(_mm_packs_epi32(n0, n1), zero), top);
            __m128i b = _mm_min_epi16(_mm_max_epi16(_mm_packs_epi32(n2, n3), zero), top);
            // mulhi already drops 16 bits, and 3 more make 19. The factor is slightly above 1/100,
            // but up to 25500 the excess stays below 0.01, so the quotient truncates exactly:
            // 25499 gives 254 and 25500 gives 255.
            a = _mm_srli_epi16(_mm_mulhi_epu16(a, magic), 3);
            b = _mm_srli_epi16(_mm_mulhi_epu16(b, magic), 3);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i), _mm_or_si128(_mm_packus_epi16(a, b), alpha));
        }
#endif
        // Takes the pixels left over from the blocks of four, or whole rows without SSE2: at width
        // 10, 32 of 40 bytes are done above and two pixels remain.
        for (; i < bytes; i += 4) {
            dst[i] = channel(src[i]);
            dst[i + 1] = channel(src[i + 1]);
            dst[i + 2] = channel(src[i + 2]);
            reinterpret_cast<quint32 *>(dst + i)[0] |= 0xff000000u;
        }
    }
}

QImage renderCellView(const QImage &picture, const cellAdjustments &adjust, int width)
{
    // Scaling belongs to the first stage, so the tone works on the pixels of the requested width.
    // A null geometry result passes through unchanged.
    return renderCellTone(renderCellGeometry(picture, adjust, width), adjust);
}

void copyCellCut(const QImage &picture, const QRect &cut, QImage &out)
{
    const QRect rect = cut.intersected(picture.rect());
    // Below 8 bits per pixel a cut could start inside a byte, which the row copy cannot express.
    if (picture.isNull() || rect.isEmpty() || picture.depth() < 8) {
        out = QImage();
        return;
    }
    if (out.size() != rect.size() || out.format() != picture.format() || !out.isDetached())
        out = QImage(rect.size(), picture.format());
    if (out.isNull())
        return;
    out.setColorTable(picture.colorTable());
    const int bytes = rect.width() * picture.depth() / 8;
    const int offset = rect.x() * picture.depth() / 8;
    for (int y = 0; y < rect.height(); ++y)
        std::memcpy(out.scanLine(y), picture.constScanLine(rect.y() + y) + offset, size_t(bytes));
}

void mirrorCellImage(QImage &image, bool horizontal, bool vertical)
{
    if (image.isNull() || (!horizontal && !vertical))
        return;
    // Moving the image lets Qt mirror within the existing pixels when nothing else shares them.
    image = std::move(image).mirrored(horizontal, vertical);
}

int cellFontPixelSize(int fontSize, double scale)
{
    // The floor of 1 matters at small scales: size 20 at 0.02 truncates to 0, which QFont does not
    // accept as a pixel size.
    return std::max(1, truncToInt(fontSize * scale));
}

QFont cellTextFont(const QString &fontFamily, int fontSize, double scale)
{
    QFont font(fontFamily);
    font.setPixelSize(cellFontPixelSize(fontSize, scale));
    return font;
}

void setCellTextStyle(QPainter *painter, const QString &fontFamily, int fontSize, const QColor &color, double scale)
{
    painter->setPen(color);
    painter->setFont(cellTextFont(fontFamily, fontSize, scale));
}

void drawCellWatermark(QPainter *painter, const QString &text, const QString &fontFamily, int fontSize,
                       const QColor &color, int degree, int x1, int y1, int x2, int y2, double scale)
{
    if (!painter || text.isEmpty())
        return;
    drawCellWatermark(painter, text, cellTextFont(fontFamily, fontSize, scale), color, degree, x1, y1, x2, y2);
}

void drawCellWatermark(QPainter *painter, const QString &text, const QFont &font, const QColor &color, int degree,
                       int x1, int y1, int x2, int y2)
{
    if (!painter || text.isEmpty())
        return;
    painter->save();
    painter->setPen(color);
    painter->setFont(font);
    // Both corners are included, so 0 to 99 is 100 wide. The origin then moves to the middle and
    // the text rectangle is laid around it, which makes the text turn about its own centre.
    const int w = x2 - x1 + 1;
    const int h = y2 - y1 + 1;
    painter->translate(x1 + w / 2, y1 + h / 2);
    // QPainter turns clockwise for positive angles, while degree counts the other way.
    painter->rotate(-degree);
    painter->drawText(QRect(-w / 2, -h / 2, w, h), Qt::AlignCenter, text);
    painter->restore();
}

bool writeViewJpeg(const QImage &image, const QString &path, int quality, QString *error)
{
    return writePictureFile(image, path, "JPG", quality, error);
}

QByteArray encodeCellView(const QImage &picture, QImage &cut, const QRectF &bbox, const cellWatermark &mark,
                          const QFont &font, int viewWidth, QString *error)
{
    const auto fail = [error](const char *why) {
        if (error)
            *error = QString::fromLatin1(why);
        return QByteArray();
    };
    const QRect rect = picture.isNull() ? QRect() : cellCutRect(bbox, picture.size());
    if (!picture.isNull() && mark.text.isEmpty()) {
        // Nothing drawn on the view: it is encoded straight from the decoded picture's rows.
        if (rect.isEmpty() || picture.depth() < 8)
            return fail("the view lies outside the picture");
        // This image borrows the picture's rows, using its stride to step over the pixels beside
        // the cut. It must not outlive picture, which holds here as it is encoded before
        // returning.
        QImage view(picture.constScanLine(rect.y()) + qsizetype(rect.x()) * picture.depth() / 8, rect.width(),
                    rect.height(), picture.bytesPerLine(), picture.format());
        if (picture.colorCount() > 0)
            view.setColorTable(picture.colorTable());
        return encodePicture(view, "JPG", -1, error);
    }
    // With a null picture, cut already holds the pixels and bbox plays no part. Otherwise cut is
    // overwritten, and an empty rectangle makes it null, which the next check reports.
    if (!picture.isNull())
        copyCellCut(picture, rect, cut);
    if (cut.isNull())
        return fail("the view lies outside the picture");
    if (!mark.text.isEmpty()) {
        // QPainter cannot draw on indexed images, so other formats are converted before the text
        // goes on.
        if (cut.format() != QImage::Format_RGB32 && cut.format() != QImage::Format_ARGB32_Premultiplied)
            cut = cut.convertToFormat(QImage::Format_RGB32);
        QFont sized(font);
        // Keeps the text as large relative to the view as in the cell: a cut 1000 wide for a cell
        // 250 wide has scale 4, so font size 12 becomes 48 pixels.
        sized.setPixelSize(cellFontPixelSize(mark.fontSize, double(cut.width()) / std::max(1, viewWidth)));
        QPainter painter(&cut);
        drawCellWatermark(&painter, mark.text, sized, mark.color, mark.degree, 0, 0, cut.width() - 1,
                          cut.height() - 1);
    }
    return encodePicture(cut, "JPG", -1, error);
}

bool saveCellView(const QString &path, const QString &picturePath, const QRectF &bbox, const cellWatermark &mark,
                  int viewWidth, QImage *preparedCut)
{
    const QImage picture = preparedCut ? QImage() : cellPictureCache::decodedPicture(picturePath);
    // One buffer for every view drawn on: a save of many views allocates (and faults in) its pixels once.
    static QImage ownBuffer;
    // The static buffer has no lock and is overwritten by the next save, so calls must not
    // overlap. A prepared cut bypasses it.
    QImage &buffer = preparedCut ? *preparedCut : ownBuffer;
    if (picture.isNull() && !preparedCut && !cellPictureCache::readCut(picturePath, bbox, buffer))
        return false;   // only the view rectangle is read
    QString cause;
    // A failed encode does not return early: the empty bytes and their cause go on to
    // writeEncodedPicture, whose result is the answer.
    const QByteArray bytes = encodeCellView(picture, buffer, bbox, mark, QFont(mark.fontFamily), viewWidth, &cause);
    return writeEncodedPicture(bytes, cause, path);
}
