// Writes the seed corpora of the fuzz targets with the program's own writers: fuzz_seeds <folder> makes
// <folder>/<target>/ for every target of fuzztargets.h.
#include "fuzztargets.h"

#include "patients/patientpackage.h"
#include "photos/library/imagelibindex.h"
#include "photos/sorting/alignfile.h"
#include "qrcode/patientqrtext.h"
#include "qrcode/qrcodeimage.h"
#include "shell/filecipher.h"
#include "shell/filehelpers.h"
#include "shell/jobcontext.h"
#include "slideshow/pptalignfile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Set once by main from the command line, before the first seed function runs; seed() puts it in
// front of every path it writes.
QString g_out;

// A file that cannot be opened gives an empty array, just as an empty file does, so a caller
// cannot tell the two apart.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes one input as <g_out>/<target>/<name>, making the folder on first use and replacing a file
// of the same name from an earlier run. A failure is printed and the run goes on with the next
// seed; it does not change the exit status.
void seed(const char *target, const QString &name, const QByteArray &bytes)
{
    const QString dir = g_out + QLatin1Char('/') + QLatin1String(target);
    QDir().mkpath(dir);
    QFile f(dir + QLatin1Char('/') + name);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        std::fprintf(stderr, "fuzz_seeds: cannot write %s\n", qPrintable(f.fileName()));
}

// The file as written and the text inside it.
void seedFile(const char *target, const QString &name, const QString &file)
{
    const QByteArray whole = readAll(file);
    seed(target, name + QStringLiteral(".file"), whole);
    // The assignment only shares the bytes; plain.data() below detaches a copy to write into.
    // whole keeps the encrypted bytes alive, so the source pointer stays valid whichever of the
    // two arguments is evaluated first.
    QByteArray plain = whole;
    decryptFileData(reinterpret_cast<const unsigned char *>(plain.constData()),
                    reinterpret_cast<unsigned char *>(plain.data()), size_t(plain.size()));
    // Decrypting keeps the length of the file, so the text is taken up to the first zero byte and
    // the rest is dropped.
    seed(target, name + QStringLiteral(".text"), cutAtFirstZero(plain));
}

// The image as a file of the given format, built in memory. Quality -1 leaves the choice to the
// format's writer; progressive matters only to formats that have such a mode, here JPEG.
QByteArray encoded(const QImage &image, const char *format, int quality = -1, bool progressive = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

// Red grows with x, green with y, and blue is their sum kept to 8 bits. At w = 40 the last column
// has red 39 * 255 / 40 = 248, so 255 is not reached.
QImage gradient(int w, int h, QImage::Format format)
{
    // Filled as RGB32, where setPixel takes a colour, and converted at the end, so that one loop
    // serves the gray and alpha formats too.
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, (x + y) & 255));
    return image.convertToFormat(format);
}

// All fields but the name are fixed, so runs differ in no record value. seedPackage also uses the
// name for the patient's folder and record file.
CPatientRecord patient(const QString &name)
{
    CPatientRecord r;
    r.PatientName = name;
    r.PatientBirthday = QStringLiteral("2000-01-01");
    r.PatientAge = QStringLiteral("20");
    r.PatientGender = QStringLiteral("1");
    r.PatientProcState = QStringLiteral("0");
    r.PatientDate = QStringLiteral("2020-01-01");
    r.PatientDoctor = QStringLiteral("DrA");
    r.PatientClinic = QStringLiteral("C1");
    r.LastTime = QStringLiteral("2020-02-02 08:00:00");
    r.PatientDateEnd = QStringLiteral("0-00-00");
    r.DiagnosisChief = QStringLiteral("拥挤");
    r.TreatmentBrands = QStringLiteral("Brand");
    return r;
}

// Returned by value: seedQr clears fields in its own copy. The Chinese name puts multi-byte UTF-8
// into the seeds.
PatientQRText code()
{
    PatientQRText c;
    c.name = QStringLiteral("张三");
    c.recordNumber = QStringLiteral("A-17");
    c.birthday = QStringLiteral("2010-05-01");
    c.gender = QStringLiteral("1");
    c.doctor = QStringLiteral("DrA");
    c.time = QStringLiteral("2020-01-02 10:11:12");
    return c;
}

// Only the index is written and seeded; the two photographs it lists exist as entries alone.
void seedZoo(const QString &work)
{
    const QString zooDir = zooDirOf(joinPath(work, QStringLiteral("zoo/2020-01-01")));
    QDir().mkpath(zooDir);
    QJsonArray list;
    list.append(zooEntry(QStringLiteral("1.jpg"), QStringLiteral("IMG_0001.JPG"), QStringLiteral("2019-01-22 10:00:01")));
    list.append(zooEntry(QStringLiteral("2.jpg"), QStringLiteral("IMG_0002.JPG"), QStringLiteral("2019-01-22 10:00:02")));
    QJsonObject index;
    index.insert(QStringLiteral("img_list"), list);
    index.insert(QStringLiteral("version"), 1);
    writeZooIndex(zooDir, index);
    seedFile("imagezoo", QStringLiteral("two-photos"), zooIndexPath(zooDir));
}

void seedAlign(const QString &work)
{
    const QString imageAlignDir = joinPath(work, QStringLiteral("p/image_align"));
    align_group_info group;
    group.time_name = QStringLiteral("2020-01-01");
    group.mould_type = 0;
    const char *classes[] = {"正面", "侧面", "上颌牙列"};
    for (int i = 0; i < 3; ++i) {
        align_file_info f;
        f.time_dir = joinPath(imageAlignDir, group.time_name);
        f.file_path = joinPath3(f.time_dir, QStringLiteral("image_zoo"), QStringLiteral("%1.jpg").arg(i + 1));
        f.class_name = QString::fromUtf8(classes[i]);
        // 46 values a view, from 10.0 up to 10.0 + 45 * 3.5 = 167.5.
        for (int k = 0; k < 46; ++k)
            f.predict_pts.push_back(10.0 + k * 3.5);
        f.rotate = i == 1 ? 90 : 0;
        f.src_file_name = QStringLiteral("IMG_%1.JPG").arg(i);
        f.src_file_datetime = QStringLiteral("2019-01-22 10:00:0%1").arg(i);
        group.file_list.push_back(f);
    }
    // Stands in for the cell values of each view. Only the second entry has a rotation (90), so it
    // alone gets 12 degrees and the horizontal flip; the first and third get 0 and no flip. One
    // file thus holds both cases.
    const AlignCellValuesFn values = [](const align_file_info &entry, align_cell_values &v) {
        v.bbox1 = QRectF(1, 2, 300, 200);
        v.brightness = 5;
        v.contrast = 120;
        v.rotateDegree = entry.rotate ? 12 : 0;
        v.flipHor = entry.rotate != 0;
        v.left_draw = QPointF(3, 4);
        return true;
    };
    align_text_values label;
    label.textIn = QStringLiteral("Clinic");
    label.fontFamily = QStringLiteral("Sans");
    label.fontSize = 20;
    label.textColor = QColor(10, 20, 30);
    label.alphaPercent = 50;
    const QString timePoint = joinPath(imageAlignDir, group.time_name);
    writeAlignJson(timePoint, alignFileObject(group, values, label, &label));
    seedFile("imagealign", QStringLiteral("three-views"), alignFilePath(timePoint));
}

// The slide pictures are only named, not created. They are passed with b before a, so the list is
// not in name order.
void seedPpt(const QString &work)
{
    const QString pptDir = joinPath(work, QStringLiteral("ppt_align"));
    QDir().mkpath(pptDir);
    encodePptAlignFile(pptDir, QJsonObject(), {joinPath(pptDir, QStringLiteral("b.jpg")),
                                               joinPath(pptDir, QStringLiteral("a.jpg"))});
    seedFile("pptalign", QStringLiteral("two-slides"), pptAlignFilePath(pptDir));
}

// Built by hand as JSON, needing no work folder. The three entries differ in the number of values
// (16, 26 and 40), and only the last is rotated.
void seedReply()
{
    QJsonArray list;
    const char *classes[] = {"正面", "右侧咬合", "下颌牙列"};
    const int counts[] = {16, 26, 40};
    for (int i = 0; i < 3; ++i) {
        QJsonObject o;
        o.insert(QStringLiteral("image_name"), QStringLiteral("%1.jpg").arg(i + 1));
        o.insert(QStringLiteral("class"), QString::fromUtf8(classes[i]));
        o.insert(QStringLiteral("rotate"), i == 2 ? 180 : 0);
        QJsonArray pts;
        for (int k = 0; k < counts[i]; ++k)
            pts.append(k * 1.5);
        o.insert(QStringLiteral("pt"), pts);
        list.append(o);
    }
    QJsonObject reply;
    reply.insert(QStringLiteral("version"), 1);
    reply.insert(QStringLiteral("res_list"), list);
    const QByteArray text = QJsonDocument(reply).toJson(QJsonDocument::Compact);
    seed("predictreply", QStringLiteral("three.text"), text);
    const CipherKeyPair pair2 = fileKeyPair(2);
    // The cipher works on whole 16-byte blocks, so the text is padded first. The same reply is
    // thus seeded both readable and encrypted.
    seed("predictreply", QStringLiteral("three.reply"), aesCbcEncrypt128(zeroPad16(text), pair2.key, pair2.iv));
}

void seedQr()
{
    seed("qrtext", QStringLiteral("patient"), code().text().toUtf8());
    PatientQRText empty = code();
    // The second text has an empty birthday and record number, for the path where those fields
    // hold nothing.
    empty.birthday.clear();
    empty.recordNumber.clear();
    seed("qrtext", QStringLiteral("no-birthday"), empty.text().toUtf8());

    qrcode_image_request request;
    request.text = code().text();
    request.width = 200;
    request.height = 200;
    const QImage symbol = createQRCodeImage(request);
    // A photo of a code: the symbol on a wider grey page.
    QImage photo(320, 240, QImage::Format_RGB32);
    photo.fill(qRgb(180, 180, 180));
    // At the requested 200 x 200 the symbol covers x 60 to 259 and y 20 to 219, inside the 320 x
    // 240 page with grey on every side. A larger symbol or offset must still fit, as setPixel
    // ignores points outside the image.
    for (int y = 0; y < symbol.height(); ++y)
        for (int x = 0; x < symbol.width(); ++x)
            photo.setPixel(60 + x, 20 + y, symbol.pixel(x, y));
    // One photo in three pixel layouts: 8-bit gray, colour with JPEG losses, and a half-size
    // picture with a palette.
    seed("qrphoto", QStringLiteral("code.png"), encoded(photo.convertToFormat(QImage::Format_Grayscale8), "png"));
    seed("qrphoto", QStringLiteral("code.jpg"), encoded(photo, "jpeg", 75));
    seed("qrphoto", QStringLiteral("code.bmp"), encoded(photo.scaled(160, 120).convertToFormat(QImage::Format_Indexed8), "bmp"));
}

void seedPictures()
{
    seed("jpegdecoder", QStringLiteral("colour.jpg"), encoded(gradient(40, 24, QImage::Format_RGB32), "jpeg", 80));
    seed("jpegdecoder", QStringLiteral("gray.jpg"), encoded(gradient(24, 40, QImage::Format_Grayscale8), "jpeg", 80));
    // 33 x 17 is one pixel over a multiple of 8 both ways, so the last blocks are partly filled,
    // which the 40 x 24 and 24 x 40 pictures do not give.
    seed("jpegdecoder", QStringLiteral("progressive.jpg"),
         encoded(gradient(33, 17, QImage::Format_RGB32), "jpeg", 60, true));
    // A valid picture that is not a JPEG, for the decoder's handling of other formats.
    seed("jpegdecoder", QStringLiteral("small.png"), encoded(gradient(16, 9, QImage::Format_ARGB32), "png"));
}

void seedRecords(const QString &work)
{
    const QString record = joinPath(work, QStringLiteral("record.vxpf"));
    writePatientRecordFile(record);
    seedFile("recordfile", QStringLiteral("record"), record);
    // These bytes come straight from memory, so there is one seed and no pair of .file and .text.
    seed("config", QStringLiteral("patient.conf"), patientConfigBytes(patient(QStringLiteral("张三"))));
}

// Lays out a small patients folder with one patient, a record and one photograph, and exports it
// with the program's own exporter. The finished package is the only seed.
void seedPackage(const QString &work)
{
    const QString patientsDir = joinPath(work, QStringLiteral("patients"));
    const CPatientRecord p = patient(QStringLiteral("Bob"));
    const QString dir = joinPath(patientsDir, p.PatientName);
    const QString timePoint = joinPath3(dir, QStringLiteral("image_align"), QStringLiteral("2020-01-01"));
    QDir().mkpath(zooDirOf(timePoint));
    writePatientRecordFile(joinPath(dir, p.PatientName + QStringLiteral(".vxpf")));
    QFile photo(joinPath(zooDirOf(timePoint), QStringLiteral("1.jpg")));
    if (photo.open(QIODevice::WriteOnly))
        photo.write(encoded(gradient(8, 8, QImage::Format_RGB32), "jpeg", 50));
    // Closing flushes the buffered bytes, so the exporter finds the whole photograph on disk.
    photo.close();
    const QString package = joinPath(work, QStringLiteral("bob.vxpk"));
    jobContext quiet;
    // Runs directly on this thread, with its staging folder inside work, and the package is read
    // back right after it.
    PatientPackageExporter(package, {p}, patientsDir, joinPath(work, QStringLiteral("staging"))).run(quiet);
    seed("package", QStringLiteral("bob.vxpk"), readAll(package));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds <folder>\n");
        return 2;
    }
    // The same set-up the fuzz targets get from their initializer, done before any of the
    // program's writers is called.
    const QString root = fuzz::init();
    g_out = QString::fromLocal8Bit(argv[1]);
    // Holds what the writers produce on the way and is removed when main returns; what is to stay
    // must have been copied out by seed().
    QTemporaryDir work;
    seedZoo(work.path());
    seedAlign(work.path());
    seedPpt(work.path());
    seedReply();
    seedQr();
    seedPictures();
    seedRecords(work.path());
    seedPackage(work.path());
    return 0;
}
