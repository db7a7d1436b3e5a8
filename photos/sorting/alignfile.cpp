/*
 * Turns a sorting group into JSON and back, and keeps that JSON in an AES-CBC file. Writing
 * multiplies landmarks, boxes and draw points by fixed factors and reading divides by the same
 * ones, so both directions must change together. Writing walks file_list and asks a callback for
 * the cell values; reading fills file_list and cell_list, limiting numbers and refusing names that
 * are paths. readAlignDocument tells the ways a read can fail apart, which canUseAlignDir needs
 * and readAlignJson reduces to true or false.
 */
#include "photos/sorting/alignfile.h"

#include "photos/sorting/aligntemplate.h"
#include "shell/filecipher.h"
#include "shell/filehelpers.h"
#include "shell/patientlayout.h"
#include "shell/namerules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <cmath>

namespace {

// Stored numbers are the values times these factors (file compatibility: the same on both sides).
const double kPointFactors[3] = {1.5, 2.5, 3.5};
// An x of 100 is stored as 125 and read back as 125 / 1.25 = 100.
const double kBoxFactors[4] = {1.25, 1.75, 2.25, 2.75};    // x, y, width, height
// Two factors for each draw point: point k uses entry 2k for x and 2k + 1 for y, so right_draw (k
// = 1) uses 1.7 and 1.9.
const double kDrawFactors[10] = {1.1, 1.3, 1.7, 1.9, 2.3, 2.9, 3.1, 3.7, 4.1, 4.3};
// This order ties each key to its factors; drawPoint and points5 in readAlignFileObject must list
// the points in the same order.
const char *const kDrawKeys[5] = {"left_draw", "right_draw", "mid_draw", "top_draw", "bottom_draw"};

// Bounds of what the file may size or turn: picture coordinates, font sizes (the panel offers 10..48), the
// adjustment sliders' ranges.
const double kMaxCoordinate = 1e6;
const int kMaxFontSize = 200;

// A stored number limited to low..high; a missing, non-numeric or non-finite value gives fallback.
double boundedNumber(const QJsonValue &value, double low, double high, double fallback = 0.0)
{
    const double v = value.toDouble(fallback);
    // std::clamp would let NaN through, so finiteness is tested first.
    return std::isfinite(v) ? std::clamp(v, low, high) : fallback;
}

// Limiting comes before the conversion, so the value fits an int when low and high do. Fractions
// are cut towards zero: -12.7 gives -12.
int boundedInt(const QJsonValue &value, int low, int high, int fallback = 0)
{
    return int(std::trunc(boundedNumber(value, low, high, fallback)));
}

// A stored angle in degrees turned into -180..180; a non-finite one reads as 0.
double turnDegrees(const QJsonValue &value)
{
    const double v = value.toDouble();
    // 270 becomes -90 and 350 becomes -10, the same direction in the shorter turn.
    return std::isfinite(v) ? std::remainder(v, 360.0) : 0.0;
}

// Without withDegree the key is still written, as 0. The fourth colour number is alphaPercent, not
// the alpha of textColor.
QJsonObject textObject(const align_text_values &text, bool withDegree)
{
    QJsonObject o;
    o.insert(QStringLiteral("textIn"), text.textIn);
    o.insert(QStringLiteral("fontFamily"), text.fontFamily);
    o.insert(QStringLiteral("fontSize"), text.fontSize);
    o.insert(QStringLiteral("fontDegree"), withDegree ? text.fontDegree : 0);
    o.insert(QStringLiteral("textColor"), QJsonArray{text.textColor.red(), text.textColor.green(),
                                                     text.textColor.blue(), text.alphaPercent});
    return o;
}

// Missing values read as empty text and zeros; a short or missing colour array gives black with
// opacity 0, since at() past the end yields an undefined value.
align_text_values readText(const QJsonObject &o)
{
    align_text_values text;
    text.textIn = o.value(QStringLiteral("textIn")).toString();
    text.fontFamily = o.value(QStringLiteral("fontFamily")).toString();
    text.fontSize = boundedInt(o.value(QStringLiteral("fontSize")), 0, kMaxFontSize);
    text.fontDegree = int(std::trunc(turnDegrees(o.value(QStringLiteral("fontDegree")))));
    const QJsonArray c = o.value(QStringLiteral("textColor")).toArray();
    text.textColor = QColor(boundedInt(c.at(0), 0, 255), boundedInt(c.at(1), 0, 255), boundedInt(c.at(2), 0, 255));
    text.alphaPercent = boundedInt(c.at(3), 0, 100);
    return text;
}

// i must be 0..4. The pointer leads into v and is valid only as long as v.
QPointF *drawPoint(align_cell_values &v, int i)
{
    QPointF *points[5] = {&v.left_draw, &v.right_draw, &v.mid_draw, &v.top_draw, &v.bottom_draw};
    return points[i];
}

} // namespace

// A field added to align_cell_values must be compared here too, or a change in it goes unnoticed.
bool align_cell_values::operator==(const align_cell_values &o) const
{
    return cellAdjustments::operator==(o) && left_draw == o.left_draw && right_draw == o.right_draw
        && mid_draw == o.mid_draw && top_draw == o.top_draw && bottom_draw == o.bottom_draw && eyeLine == o.eyeLine
        && aixsLine == o.aixsLine;
}

QString alignFilePath(const QString &timePointDir)
{
    return patientLayout::alignFile(timePointDir);
}

QJsonObject alignFileObject(const align_group_info &group, const AlignCellValuesFn &cellValues,
                            const align_text_values &label, const align_text_values *mark)
{
    QJsonArray list;
    for (const align_file_info &entry : group.file_list) {
        QJsonObject o;
        o.insert(QStringLiteral("src_file_name"), entry.src_file_name);
        o.insert(QStringLiteral("src_file_datetime"), entry.src_file_datetime);
        // Only the name is stored; reading puts the time point's own folder in front again, so the
        // folder can move.
        o.insert(QStringLiteral("file_name"), entry.file_path.isEmpty() ? QString() : fileNameOf(entry.file_path));
        o.insert(QStringLiteral("class_name"), entry.class_name);
        QJsonArray points;
        // The three factors repeat along the flat list, regardless of the x, y pairs: 10, 20, 30,
        // 40 are stored as 15, 50, 105, 60.
        for (size_t i = 0; i < entry.predict_pts.size(); ++i)
            points.append(entry.predict_pts[i] * kPointFactors[i % 3]);
        o.insert(QStringLiteral("predict_pts"), points);
        align_cell_values v;
        // An empty callback is allowed and counts as "in no cell"; calling it would throw.
        const bool inCell = cellValues && cellValues(entry, v);
        if (!inCell) {
            // Starts over, because the callback may have changed v before it returned false.
            v = align_cell_values();
            v.contrast = 0;   // a photograph in no cell stores zeros
        }
        // On reading, "0" keeps the photograph without making a cell for it.
        o.insert(QStringLiteral("image_name1"), inCell ? QStringLiteral("1") : QStringLiteral("0"));
        o.insert(QStringLiteral("bbox1"), QJsonArray{v.bbox1.x() * kBoxFactors[0], v.bbox1.y() * kBoxFactors[1],
                                                     v.bbox1.width() * kBoxFactors[2],
                                                     v.bbox1.height() * kBoxFactors[3]});
        for (int k = 0; k < 5; ++k) {
            const QPointF *p = drawPoint(v, k);
            o.insert(QLatin1String(kDrawKeys[k]),
                     QJsonArray{p->x() * kDrawFactors[2 * k], p->y() * kDrawFactors[2 * k + 1]});
        }
        // From here on the values are stored as they are, without factors.
        o.insert(QStringLiteral("brightness"), v.brightness);
        o.insert(QStringLiteral("contrast"), v.contrast);
        o.insert(QStringLiteral("gray"), v.gray);
        o.insert(QStringLiteral("eyeLine"), v.eyeLine);
        o.insert(QStringLiteral("aixsLine"), v.aixsLine);
        o.insert(QStringLiteral("rotateDegree"), double(v.rotateDegree));
        o.insert(QStringLiteral("flipHor"), v.flipHor);
        o.insert(QStringLiteral("flipVer"), v.flipVer);
        list.append(o);
    }
    QJsonObject object;
    object.insert(QStringLiteral("mould_type"), group.mould_type);
    object.insert(QStringLiteral("version"), 1);
    object.insert(QStringLiteral("res_list"), list);
    object.insert(QStringLiteral("label_text"), textObject(label, true));
    // An empty object has no "textIn", so reading it leaves the group's mark fields alone.
    object.insert(QStringLiteral("mark_text"), mark ? textObject(*mark, false) : QJsonObject());
    return object;
}

// The group must come with time_name and time_suffix set, since its folder is built from them, and
// with empty lists, since entries are appended. label keeps its value when hasLabel turns out
// false.
void readAlignFileObject(const QJsonObject &object, const QString &imageAlignDir, align_group_info &group,
                         align_text_values &label, bool &hasLabel)
{
    const QString folder = alignGroupDirName(group);
    // A type no template knows reads as the nine-grid.
    group.mould_type = boundedInt(object.value(QStringLiteral("mould_type")), -1, 12);
    // The limits -1 and 12 lie just outside the valid range, so a stored 99 is first held to 12
    // and then becomes 0.
    if (group.mould_type < 0 || group.mould_type > 11)
        group.mould_type = 0;
    const QJsonObject labelObject = object.value(QStringLiteral("label_text")).toObject();
    hasLabel = labelObject.contains(QStringLiteral("textIn"));
    if (hasLabel)
        label = readText(labelObject);

    const QString timeDir = joinPath(imageAlignDir, folder);
    for (const QJsonValue &value : object.value(QStringLiteral("res_list")).toArray()) {
        const QJsonObject o = value.toObject();
        align_file_info entry;
        entry.time_dir = timeDir;
        // The file travels in packages: its names are taken only as names inside this time point.
        QString fileName = o.value(QStringLiteral("file_name")).toString();
        // A refused name is emptied, but the photograph keeps its entry.
        if (!isBareFileName(fileName))
            fileName.clear();
        entry.file_path = joinPath(patientLayout::zooDir(timeDir), fileName);
        // The class names the cell's picture file: a path is refused, and only a view of the templates gets
        // a cell (another class, such as one the server knows, stays with the photograph).
        entry.class_name = o.value(QStringLiteral("class_name")).toString();
        if (!isBareFileName(entry.class_name))
            entry.class_name.clear();
        // The limit applies to the stored number, so the first landmark can reach 1000000 / 1.5,
        // about 666667. A value that is no number becomes 0 instead of being skipped, which keeps
        // the later ones on their index and factor.
        const QJsonArray points = o.value(QStringLiteral("predict_pts")).toArray();
        for (int i = 0; i < points.size(); ++i)
            entry.predict_pts.push_back(boundedNumber(points.at(i), -kMaxCoordinate, kMaxCoordinate)
                                        / kPointFactors[i % 3]);
        entry.src_file_name = o.value(QStringLiteral("src_file_name")).toString();
        entry.src_file_datetime = o.value(QStringLiteral("src_file_datetime")).toString();
        // The photograph is added before the cell is decided on, so one without a cell is kept as
        // well.
        group.file_list.push_back(entry);

        const QString shown = o.value(QStringLiteral("image_name1")).toString();
        // A missing "image_name1" reads as an empty string, not "0", so it still makes a cell when
        // the class is a template view.
        if (shown.compare(QLatin1String("0"), Qt::CaseInsensitive) == 0 || !isAlignViewName(entry.class_name))
            continue;
        align_cell_info cell;
        cell.dir_name = folder;
        cell.file_name = fileName;
        cell.predict_pts = entry.predict_pts;
        // "1" leads to the view's own picture file; another bare name is taken as a file in the
        // time point folder; anything else falls back to the view's picture.
        cell.image_path = shown != QLatin1String("1") && isBareFileName(shown)
                              ? joinPath(timeDir, shown)
                              : patientLayout::viewPictureFile(timeDir, entry.class_name);
        const QJsonArray box = o.value(QStringLiteral("bbox1")).toArray();
        const double m = kMaxCoordinate;
        // Width and height are held at 0 or more, so the rectangle cannot turn inside out.
        cell.bbox = QRectF(boundedNumber(box.at(0), -m, m) / kBoxFactors[0],
                           boundedNumber(box.at(1), -m, m) / kBoxFactors[1],
                           boundedNumber(box.at(2), 0, m) / kBoxFactors[2],
                           boundedNumber(box.at(3), 0, m) / kBoxFactors[3]);
        cell.class_name = entry.class_name;
        // Rounding removes the small error of multiplying and dividing, and also drops fractions:
        // 10.4 is stored with factor 1.1 as 11.44 and comes back as 10.
        QPointF *points5[5] = {&cell.left_draw, &cell.right_draw, &cell.mid_draw, &cell.top_draw, &cell.bottom_draw};
        for (int k = 0; k < 5; ++k) {
            const QJsonArray p = o.value(QLatin1String(kDrawKeys[k])).toArray();
            *points5[k] = QPointF(std::round(boundedNumber(p.at(0), -m, m) / kDrawFactors[2 * k]),
                                  std::round(boundedNumber(p.at(1), -m, m) / kDrawFactors[2 * k + 1]));
        }
        cell.brightness = boundedInt(o.value(QStringLiteral("brightness")), -128, 128);
        // 250 reads as 200, and a missing contrast as 0 rather than the 100 a new cell starts
        // with.
        cell.contrast = boundedInt(o.value(QStringLiteral("contrast")), 0, 200);
        cell.gray = o.value(QStringLiteral("gray")).toBool();
        cell.eyeLine = o.value(QStringLiteral("eyeLine")).toBool();
        cell.aixsLine = o.value(QStringLiteral("aixsLine")).toBool();
        cell.rotateDegree = turnDegrees(o.value(QStringLiteral("rotateDegree")));
        cell.flipHor = o.value(QStringLiteral("flipHor")).toBool();
        cell.flipVer = o.value(QStringLiteral("flipVer")).toBool();
        group.cell_list.push_back(cell);
    }

    const QJsonObject markObject = object.value(QStringLiteral("mark_text")).toObject();
    if (markObject.contains(QStringLiteral("textIn"))) {
        const align_text_values mark = readText(markObject);
        group.mark_text_in = mark.textIn;
        group.mark_font_family = mark.fontFamily;
        group.mark_font_size = mark.fontSize;
        group.mark_font_degree = mark.fontDegree;
        group.mark_text_color = mark.textColor;
        // The alpha carries the percentage itself, so full opacity is 100 here and not Qt's 255.
        group.mark_text_color.setAlpha(mark.alphaPercent);
    }
}

bool writeAlignJson(const QString &timePointDir, const QJsonObject &object)
{
    if (!makePath(timePointDir))
        return false;
    // CBC works on whole 16-byte blocks. JSON text holds no raw zero byte, so readAlignDocument
    // can cut the padding at the first zero without losing content.
    const QByteArray text = zeroPad16(QJsonDocument(object).toJson(QJsonDocument::Compact));
    const CipherKeyPair pair = fileKeyPair(1);
    return writeFileBytes(alignFilePath(timePointDir), aesCbcEncrypt128(text, pair.key, pair.iv));
}

namespace {

// 1: an object; 0: missing, empty or no whole number of blocks; -1: deciphers to no JSON document; -2: a
// document that is no object.
int readAlignDocument(const QString &path, QJsonObject &object)
{
    QByteArray bytes;
    if (!readFileBytes(path, bytes) || bytes.isEmpty() || bytes.size() % 16 != 0)
        return 0;
    const CipherKeyPair pair = fileKeyPair(1);
    QJsonParseError error;
    const QJsonDocument doc =
        QJsonDocument::fromJson(cutAtFirstZero(aesCbcDecrypt128(bytes, pair.key, pair.iv)), &error);
    if (error.error != QJsonParseError::NoError || doc.isNull() || doc.isEmpty())
        return -1;
    if (!doc.isObject())
        return -2;
    // object is assigned only here, so after a failure the caller's object is unchanged.
    object = doc.object();
    return 1;
}

} // namespace

bool readAlignJson(const QString &path, QJsonObject &object)
{
    return readAlignDocument(path, object) == 1;
}

// The picture test comes first and saves deciphering the file. A stored object without
// "mould_type" counts as type 0. Results 0 and -1 accept the folder, while a document that is no
// object refuses it.
bool canUseAlignDir(const QString &dir, int mouldType)
{
    if (!listImageFileNames(dir).isEmpty())
        return false;
    QJsonObject object;
    switch (readAlignDocument(alignFilePath(dir), object)) {
    case 1:
        return object.value(QStringLiteral("mould_type")).toInt(0) == mouldType;
    case -2:
        return false;
    default:
        return true;
    }
}
