/*
 * Checks the EXIF parser and the dating of photos against fixture files, blocks assembled byte by
 * byte and seeded random mutations. Parser tests work on bytes in memory and compare the result
 * code and the fields of an exif_info record. Date tests write a temporary file, usually with a
 * known modification time, so that a fallback to the file's time can be told from an EXIF date.
 * TiffBuilder collects directories and lays them out in block(), jpegWithApp1 puts JPEG markers
 * around the result, and parseExact hands it over. Qt Test runs a slot once per row of its _data
 * partner.
 */
#include "shell/exifinfo.h"

#include "common/bytesread.h"
#include "common/exiftool.h"
#include "common/teststartup.h"

#include <QBuffer>
#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>
#include <random>
#include <vector>

namespace {

// VEXILO_TEST_DATA has to be a string literal, because it is joined with the next literal at
// compile time.
QString fixturePath(const QString &name)
{
    return QStringLiteral(VEXILO_TEST_DATA "/shell/") + name;
}

// A fixture that cannot be opened gives an empty array, not a failure. A caller that needs the
// bytes must check for that, or the parser merely sees empty input and reports 1982.
QByteArray readFixture(const QString &name)
{
    QFile f(fixturePath(name));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// Parses from an exactly sized heap copy, so that AddressSanitizer sees a read one byte past the end
// (a QByteArray would hide it behind its terminating zero).
int parseExact(exif_info &info, const QByteArray &bytes, bool block = false)
{
    // The vector holds exactly bytes.size() bytes, so the parser gets no spare byte after the
    // data. An empty array is passed on as a null pointer with length 0, which makes the "empty"
    // rows cover that case as well.
    std::vector<unsigned char> copy(bytes.begin(), bytes.end());
    const unsigned char *p = copy.empty() ? nullptr : copy.data();
    return block ? info.parseExifBlock(p, copy.size()) : info.parseJpeg(p, copy.size());
}

// Writes a TIFF structure behind "Exif" 00 00: directories with their entries, then the values that
// do not fit in a data word. Offsets count from the TIFF header, as in a real file.
class TiffBuilder
{
public:
    // Directory 0 exists from the start and is IFD0, so the first addDir() returns 1.
    explicit TiffBuilder(bool littleEndian) : m_le(littleEndian) { m_dirs.resize(1); }

    // Returns the index that link() takes as its target. A new directory is written out even when
    // nothing links to it, but a parser can reach it only through a link entry.
    int addDir()
    {
        m_dirs.emplace_back();
        return int(m_dirs.size()) - 1;
    }
    // An entry whose data word is given as is.
    void raw(int dir, uint16_t tag, uint16_t format, uint32_t count, uint32_t data)
    {
        // The -1 marks an entry that points at no directory. The word is written in the builder's
        // byte order, so text bytes have to go through word() first to keep their sequence.
        m_dirs[dir].push_back({tag, format, count, data, QByteArray(), false, -1});
    }
    // An entry whose data word becomes the offset of payload.
    void payload(int dir, uint16_t tag, uint16_t format, uint32_t count, const QByteArray &bytes)
    {
        m_dirs[dir].push_back({tag, format, count, 0, bytes, true, -1});
    }
    // Adds a pointer entry (format 4, one value) to another directory. The index is kept and
    // turned into an offset in block(), since adding entries to any directory moves those behind
    // it. The target may be the directory itself or an earlier one, which gives a loop.
    void link(int dir, uint16_t tag, int target)
    {
        m_dirs[dir].push_back({tag, 4, 1, 0, QByteArray(), false, target});
    }
    // Adds a text entry with its terminating zero counted. "045" takes four bytes with the zero
    // and stands in the data word; " 12 " takes five and is written as a payload.
    void ascii(int dir, uint16_t tag, const QByteArray &text)
    {
        QByteArray bytes = text + '\0';
        if (bytes.size() <= 4) {
            // TIFF keeps a short value in the first bytes of the data word, so the rest is filled
            // with zeros. The count on the next line comes from text, not from the padded bytes:
            // "5" has count 2, not 4.
            bytes.append(QByteArray(4 - bytes.size(), '\0'));
            raw(dir, tag, 2, uint32_t(text.size() + 1), word(bytes));
        } else {
            payload(dir, tag, 2, uint32_t(bytes.size()), bytes);
        }
    }
    // Numerator and denominator follow each other as two 32-bit words in this builder's byte
    // order, so the result fits only a payload of the same builder or of one with equal byte
    // order.
    QByteArray rationals(const std::vector<std::pair<uint32_t, uint32_t>> &values) const
    {
        QByteArray out;
        for (const auto &v : values)
            out += u32(v.first) + u32(v.second);
        return out;
    }
    // The four bytes of a data word as they stand in the file, read back in this byte order.
    uint32_t word(const QByteArray &four) const
    {
        // This is the inverse of u32(): "S" and three zeros become 0x53 in little-endian and
        // 0x53000000 in big-endian, and u32() writes either back as 'S', 0, 0, 0.
        const auto *p = reinterpret_cast<const unsigned char *>(four.constData());
        if (m_le)
            return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
    }
    // Changes just the offset in the TIFF header. The directories are still written at their usual
    // places, so a block can be whole apart from a wild first offset.
    void setIfd0Offset(uint32_t offset) { m_ifd0Override = offset; m_hasOverride = true; }

    // Assembles the block in two passes: the first computes where each directory starts, the
    // second writes entries with the resolved offsets. It changes no member, so it can be called
    // again, for instance to measure the size. For datedBlock the directories start at 8, 50 and
    // 68, the values at 74, and the block is 120 bytes long.
    QByteArray block() const
    {
        std::vector<uint32_t> dirOffsets;
        // The TIFF header takes eight bytes: two for the byte order, two for the number 42 and
        // four for the offset of IFD0.
        uint32_t pos = 8;
        for (const auto &d : m_dirs) {
            dirOffsets.push_back(pos);
            // A directory is a 2-byte count, 12 bytes per entry and a 4-byte link. Three entries
            // take 42 bytes, so a directory at 8 is followed by one at 50. After the loop pos is
            // the offset of the first payload.
            pos += 2 + 12 * uint32_t(d.size()) + 4;
        }
        QByteArray tiff = QByteArray(m_le ? "II" : "MM") + u16(42)
                          + u32(m_hasOverride ? m_ifd0Override : dirOffsets[0]);
        QByteArray data;
        for (const auto &d : m_dirs) {
            tiff += u16(uint16_t(d.size()));
            for (const auto &e : d) {
                uint32_t value = e.data;
                if (e.hasPayload) {
                    // The payload starts where data ends at this moment, so the offset must be
                    // taken before the bytes are appended. Payloads therefore lie in the order of
                    // directories and, within one, of entries; tests that cut a block rely on that
                    // order.
                    value = pos + uint32_t(data.size());
                    data += e.bytes;
                } else if (e.target >= 0) {
                    value = dirOffsets[size_t(e.target)];
                }
                tiff += u16(e.tag) + u16(e.format) + u32(e.count) + u32(value);
            }
            // A zero link means that no further directory follows. It is written after each
            // directory, the empty ones too.
            tiff += u32(0);
        }
        // The length is given because the literal contains zero bytes; without it the array would
        // end after "Exif". These six bytes are why a TIFF offset has to be raised by 6 to get a
        // position in the block.
        return QByteArray("Exif\0\0", 6) + tiff + data;
    }

    // Low byte first for little-endian, last for big-endian: 42 becomes 2A 00 or 00 2A.
    QByteArray u16(uint16_t v) const
    {
        QByteArray b(2, '\0');
        b[m_le ? 0 : 1] = char(v & 0xFF);
        b[m_le ? 1 : 0] = char(v >> 8);
        return b;
    }
    // Byte i holds bits 8*i and up, and goes to index i or, mirrored for big-endian, to 3 - i.
    QByteArray u32(uint32_t v) const
    {
        QByteArray b(4, '\0');
        for (int i = 0; i < 4; ++i)
            b[m_le ? i : 3 - i] = char((v >> (8 * i)) & 0xFF);
        return b;
    }

private:
    // One directory entry before layout. Its data word comes from bytes when hasPayload is set,
    // else from target when that is not negative, else from data.
    struct Entry
    {
        uint16_t tag;
        uint16_t format;
        // Counts values, not bytes: three rationals have count 3 and 24 payload bytes. Nothing
        // checks it against bytes, so a test can write a count that does not match.
        uint32_t count;
        uint32_t data;
        QByteArray bytes;
        bool hasPayload;
        // Index into m_dirs of the directory this entry links to, or -1.
        int target;
    };
    bool m_le;
    // Index 0 is IFD0. The order here is the order of the directories in the written block.
    std::vector<std::vector<Entry>> m_dirs;
    uint32_t m_ifd0Override = 0;
    bool m_hasOverride = false;
};

// Builds a minimal JPEG: start marker, one APP1 segment with body, end marker, and no picture. The
// body starts at offset 6. It must not exceed 65533 bytes, as the segment length is a 16-bit
// number.
QByteArray jpegWithApp1(const QByteArray &body)
{
    // A segment length counts its own two bytes but not the marker. For datedBlock's 120 bytes it
    // is 122, written as 00 7A.
    const int length = body.size() + 2;
    QByteArray out("\xFF\xD8\xFF\xE1", 4);
    out += char((length >> 8) & 0xFF);
    out += char(length & 0xFF);
    return out + body + QByteArray("\xFF\xD9", 2);
}

// A block with IFD0 DateTime, an EXIF sub-IFD with DateTimeOriginal and a GPS IFD.
TiffBuilder datedBlock(bool le)
{
    // Returned as a builder and not as bytes, so that a caller can still alter it, as the rows
    // with a wild IFD0 offset do.
    TiffBuilder t(le);
    const int exif = t.addDir();
    const int gps = t.addDir();
    t.ascii(0, 0x0132, "2018:01:02 03:04:05");
    t.link(0, 0x8769, exif);
    // The GPS directory stays empty: a zero count followed by its link. A later test overwrites
    // this count to claim entries that run into the text values.
    t.link(0, 0x8825, gps);
    t.ascii(exif, 0x9003, "2019:05:04 10:11:12");
    return t;
}

// A camera's JPEG: an EXIF block holding IFD0 DateTime, a thumbnail (a JPEG of its own, ending FF D9) and
// bytes after it, then the EXIF sub-IFD's DateTimeOriginal "2019:05:04 10:11:12"; then the picture itself.
QByteArray cameraJpeg(int side)
{
    // Saved as a JPEG, the thumbnail brings its own FF D8 and FF D9 into the EXIF block. In a file
    // cut inside its picture, its end marker may then be the last one that is left.
    QImage thumbnail(160, 120, QImage::Format_RGB32);
    thumbnail.fill(QColor(90, 140, 200));
    QByteArray thumbBytes;
    {
        QBuffer buffer(&thumbBytes);
        buffer.open(QIODevice::WriteOnly);
        thumbnail.save(&buffer, "JPG", 80);
    }
    QImage picture(side, side * 3 / 4, QImage::Format_RGB32);
    // The colours change from pixel to pixel, so the picture compresses badly. The large-file test
    // needs that: it requires more than 400 KB from a side of 1600.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb((x * 7 + y) & 0xFF, (x ^ y) & 0xFF, (x * y) & 0xFF));
    QByteArray pictureBytes;
    {
        QBuffer buffer(&pictureBytes);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "JPG", 90);
    }
    TiffBuilder t(true);
    const int exif = t.addDir();
    t.ascii(0, 0x0132, "2018:01:02 03:04:05");
    // IFD0's payloads go out in the order DateTime, thumbnail, print settings, and the sub-IFD's
    // DateTimeOriginal comes last. A cut inside the print settings thus keeps DateTime and loses
    // DateTimeOriginal.
    t.payload(0, 0x0201, 7, uint32_t(thumbBytes.size()), thumbBytes);
    t.payload(0, 0xC4A5, 7, 600, QByteArray(600, '\x5A'));   // print settings after the thumbnail
    t.link(0, 0x8769, exif);
    t.ascii(exif, 0x9003, "2019:05:04 10:11:12");
    QByteArray app1 = jpegWithApp1(t.block());
    app1.chop(2);   // jpegWithApp1's end marker
    // The picture's own start marker is dropped, because app1 already begins with one. Its
    // remaining segments and its end marker follow the APP1 segment.
    return app1 + pictureBytes.mid(2);
}

// Differs from the dates written into EXIF blocks here, so a result of "2021-03-04 05:06:07"
// proves that the file's time was used.
const QDateTime kFileTime(QDate(2021, 3, 4), QTime(5, 6, 7));

// Writes bytes to path with kFileTime as the modification time.
bool writeDatedFile(const QString &path, const QByteArray &bytes)
{
    // The data is flushed before the time is set: bytes still in the buffer would be written at
    // closing and would move the modification time to now. The file has to be open for
    // setFileTime. A short write or any failed step gives false.
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush()
           && f.setFileTime(kFileTime, QFileDevice::FileModificationTime);
}

} // namespace

// Qt Test finds the private slots through the meta-object and treats those ending in _data as row
// tables. QVERIFY and QCOMPARE return from the function they stand in when they fail, so the rest
// of that row is skipped.
class tst_exifinfo : public QObject
{
    Q_OBJECT

private slots:
    void fixtures_data();
    void fixtures();
    void againstExiftool_data();
    void againstExiftool();
    void photoDateTime_data();
    void photoDateTime();
    void photoDateTimeOfCutFiles_data();
    void photoDateTimeOfCutFiles();
    void photoDateTimeOfLargeFiles_data();
    void photoDateTimeOfLargeFiles();
    void photoDateTimeOfHugeFilesReadsHeadAndTail_data();
    void photoDateTimeOfHugeFilesReadsHeadAndTail();
    void photoDateTimeMissingPath();
    void subSecondOfCaptureTime_data();
    void subSecondOfCaptureTime();
    void subSecondAgainstExiftool();
    void photoDateTimeInDaylightSavingGap();
    void parseJpegChecks_data();
    void parseJpegChecks();
    void parseJpegHeadChecks_data();
    void parseJpegHeadChecks();
    void parseExifBlockChecks_data();
    void parseExifBlockChecks();
    void bigAndLittleEndianAgree();
    void gpsSignIndependentOfTagOrder_data();
    void gpsSignIndependentOfTagOrder();
    void gpsRationalOutsideBlock();
    void parseIfdEntryBounds_data();
    void parseIfdEntryBounds();
    void readRationalZeroDenominator();
    void hostileOffsetsInDirectories_data();
    void hostileOffsetsInDirectories();
    void clearedBetweenParses();
    void repeatedLongTextsStayLinear();
    void mutatedFixturesDoNotCrash();
};

void tst_exifinfo::fixtures_data()
{
    QTest::addColumn<QString>("file");
    // The rows show what the codes stand for: 0 parsed, 1982 the bytes do not pass as a JPEG, 1983
    // no EXIF block found, 1985 a damaged block. Code 1984, an unknown byte order, appears in the
    // block checks.
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("dateTimeOriginal");
    QTest::addColumn<QString>("dateTime");
    // 1 after a little-endian block, 0 after a big-endian one. It is also 0 when no byte order was
    // read, so 0 alone does not prove big-endian.
    QTest::addColumn<int>("byteAlign");

    const QString dto = QStringLiteral("2019:05:04 10:11:12");
    const QString dt = QStringLiteral("2018:01:02 03:04:05");
    QTest::newRow("little-endian") << "exif-le.jpg" << 0 << dto << dt << 1;
    QTest::newRow("big-endian") << "exif-be.jpg" << 0 << dto << dt << 0;
    QTest::newRow("datetime only") << "datetime-only.jpg" << 0 << QString() << dt << 1;
    QTest::newRow("hyphens") << "dto-hyphen.jpg" << 0 << "2019-05-04 10:11:12" << dt << 0;
    // The parser hands over the text as it stands, be it zeros, blanks or hyphens. Whether it is a
    // usable date is decided later, when the photo is dated.
    QTest::newRow("zeros") << "dto-zero.jpg" << 0 << "0000:00:00 00:00:00" << dt << 0;
    QTest::newRow("blanks") << "dto-blank.jpg" << 0 << QString(19, QLatin1Char(' ')) << dt << 0;
    QTest::newRow("empty") << "dto-empty.jpg" << 0 << QString() << dt << 0;
    QTest::newRow("after JFIF") << "jfif-exif.jpg" << 0 << "2019:01:22 10:11:12" << QString() << 1;
    QTest::newRow("trailing bytes") << "trailing-bytes.jpg" << 0 << dto << dt << 1;
    QTest::newRow("no exif") << "no-exif.jpg" << 1983 << QString() << QString() << 0;
    QTest::newRow("xmp first") << "xmp-first.jpg" << 1983 << QString() << QString() << 0;
    QTest::newRow("truncated") << "truncated.jpg" << 1982 << QString() << QString() << 0;
    QTest::newRow("corrupt") << "corrupt-exif.jpg" << 1985 << QString() << QString() << 1;
    // The GPS IFD fails after the dates were read; they stay in the record.
    QTest::newRow("corrupt gps") << "gps-corrupt.jpg" << 1985 << dto << dt << 1;
    QTest::newRow("png") << "not-jpeg.png" << 1982 << QString() << QString() << 0;
    QTest::newRow("bmp") << "not-jpeg.bmp" << 1982 << QString() << QString() << 0;
}

void tst_exifinfo::fixtures()
{
    QFETCH(QString, file);
    QFETCH(int, code);
    QFETCH(QString, dateTimeOriginal);
    QFETCH(QString, dateTime);
    QFETCH(int, byteAlign);

    const QByteArray bytes = readFixture(file);
    // Without this check a missing fixture would look like an empty file, and a row that expects
    // 1982 would pass.
    QVERIFY2(!bytes.isEmpty(), qPrintable(fixturePath(file)));
    exif_info info;
    QCOMPARE(parseExact(info, bytes), code);
    QCOMPARE(QString::fromStdString(info.DateTimeOriginal), dateTimeOriginal);
    QCOMPARE(QString::fromStdString(info.DateTime), dateTime);
    QCOMPARE(int(info.ByteAlign), byteAlign);
}

// exiftool reads the same fixtures as an independent reference.
void tst_exifinfo::againstExiftool_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("little-endian") << "exif-le.jpg";
    QTest::newRow("big-endian") << "exif-be.jpg";
    QTest::newRow("after JFIF") << "jfif-exif.jpg";
    QTest::newRow("datetime only") << "datetime-only.jpg";
}

void tst_exifinfo::againstExiftool()
{
    QFETCH(QString, file);
    const QString exiftool = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
    if (exiftool.isEmpty())
        QSKIP("exiftool is not installed");

    QByteArray json;
    // With -j the tags come as JSON, and with -n as plain numbers instead of readable phrases, so
    // they can be compared with the parsed fields directly.
    QVERIFY(ExifTool::run({QStringLiteral("-j"), QStringLiteral("-n"), QStringLiteral("-EXIF:all"), fixturePath(file)},
                          &json));
    // The JSON is an array with one object per file. If it cannot be read, each step yields an
    // empty value and the next check fails.
    const QJsonObject ref = QJsonDocument::fromJson(json).array().at(0).toObject();
    QVERIFY(!ref.isEmpty());

    exif_info info;
    QCOMPARE(parseExact(info, readFixture(file)), 0);
    // exiftool writes a text that looks like a number without quotes, and toString() on such a
    // JSON value would be empty; the way through QVariant takes both kinds. A missing key gives an
    // empty text, or 0 from number, which equals the cleared field of the record.
    auto text = [&](const char *key) { return ref.value(QLatin1String(key)).toVariant().toString(); };
    auto number = [&](const char *key) { return ref.value(QLatin1String(key)).toDouble(); };

    QCOMPARE(QString::fromStdString(info.DateTimeOriginal), text("DateTimeOriginal"));
    QCOMPARE(QString::fromStdString(info.DateTimeDigitized), text("CreateDate"));
    QCOMPARE(QString::fromStdString(info.DateTime), text("ModifyDate"));
    QCOMPARE(QString::fromStdString(info.SubSecTimeOriginal), text("SubSecTimeOriginal"));
    QCOMPARE(QString::fromStdString(info.SubSecTime), text("SubSecTime"));
    QCOMPARE(QString::fromStdString(info.Make), text("Make"));
    QCOMPARE(QString::fromStdString(info.Model), text("Model"));
    QCOMPARE(QString::fromStdString(info.Software), text("Software"));
    QCOMPARE(double(info.Orientation), number("Orientation"));
    QCOMPARE(info.ExposureTime, number("ExposureTime"));
    QCOMPARE(info.FNumber, number("FNumber"));
    QCOMPARE(double(info.ISOSpeedRatings), number("ISO"));
    QCOMPARE(info.FocalLength, number("FocalLength"));
    const int flash = ref.value(QLatin1String("Flash")).toInt();
    // The tag packs several facts into one number: bit 0 fired, bits 1 and 2 returned light, bits
    // 3 and 4 mode. A value of 25 is 11001 in binary and gives 1, 0 and 3.
    QCOMPARE(int(info.Flash.FlashFired), flash & 1);
    QCOMPARE(int(info.Flash.FlashReturnedLight), (flash >> 1) & 3);
    QCOMPARE(int(info.Flash.FlashMode), (flash >> 3) & 3);
    QCOMPARE(double(info.ImageWidth), number("ExifImageWidth"));
    QCOMPARE(double(info.ImageHeight), number("ExifImageHeight"));

    // exiftool -n gives unsigned coordinates with separate references.
    const double lat = number("GPSLatitude") * (text("GPSLatitudeRef") == QLatin1String("S") ? -1 : 1);
    const double lon = number("GPSLongitude") * (text("GPSLongitudeRef") == QLatin1String("W") ? -1 : 1);
    const double alt = number("GPSAltitude") * (number("GPSAltitudeRef") == 1 ? -1 : 1);
    QVERIFY(qAbs(info.GeoLocation.Latitude - lat) < 1e-9);
    QVERIFY(qAbs(info.GeoLocation.Longitude - lon) < 1e-9);
    QVERIFY(qAbs(info.GeoLocation.Altitude - alt) < 1e-9);
    if (ref.contains(QLatin1String("GPSLatitude"))) {
        // Pins the values themselves, so that a reader and reference agreeing on something else
        // would not pass: 30 degrees 15 minutes 36 seconds south is -(30 + 0.25 + 0.01) = -30.26.
        QVERIFY(qAbs(info.GeoLocation.Latitude - -30.26) < 1e-9);
        QCOMPARE(info.GeoLocation.LatComponents.direction, 'S');
        QCOMPARE(info.GeoLocation.LonComponents.direction, 'W');
        QCOMPARE(info.GeoLocation.Altitude, -12.5);
    } else {
        // '?' is the value of a cleared record, so this shows that nothing was stored for a file
        // without a position.
        QCOMPARE(info.GeoLocation.LatComponents.direction, '?');
    }
}

void tst_exifinfo::photoDateTime_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected");

    const QString exifTime = QStringLiteral("2019-05-04 10:11:12");
    const QString dateTime = QStringLiteral("2018-01-02 03:04:05");
    const QString fileTime = kFileTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    QTest::newRow("DateTimeOriginal") << "exif-le.jpg" << exifTime;
    QTest::newRow("big-endian") << "exif-be.jpg" << exifTime;
    QTest::newRow("hyphens") << "dto-hyphen.jpg" << exifTime;
    QTest::newRow("after JFIF") << "jfif-exif.jpg" << "2019-01-22 10:11:12";
    QTest::newRow("trailing bytes") << "trailing-bytes.jpg" << exifTime;
    QTest::newRow("DateTime only") << "datetime-only.jpg" << dateTime;
    // An empty DateTimeOriginal counts as absent, and DateTime is used. One that is present but
    // unreadable, as in the next two rows, leads to the file's time although DateTime could be
    // read.
    QTest::newRow("empty DateTimeOriginal") << "dto-empty.jpg" << dateTime;
    QTest::newRow("zero DateTimeOriginal") << "dto-zero.jpg" << fileTime;
    QTest::newRow("blank DateTimeOriginal") << "dto-blank.jpg" << fileTime;
    QTest::newRow("no exif") << "no-exif.jpg" << fileTime;
    QTest::newRow("xmp first") << "xmp-first.jpg" << fileTime;
    // Cut inside the picture data: the EXIF block at the start is whole.
    QTest::newRow("truncated") << "truncated.jpg" << exifTime;
    QTest::newRow("corrupt") << "corrupt-exif.jpg" << fileTime;
    // The dates were read into the record before the GPS directory failed, as the fixtures test
    // shows. The parse still ended with 1985, and then no EXIF date is taken.
    QTest::newRow("corrupt gps") << "gps-corrupt.jpg" << fileTime;
    QTest::newRow("png") << "not-jpeg.png" << fileTime;
    QTest::newRow("bmp") << "not-jpeg.bmp" << fileTime;
}

void tst_exifinfo::photoDateTime()
{
    QFETCH(QString, file);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(file);
    // The time is set on a copy, so the fixture keeps its own.
    QVERIFY(QFile::copy(fixturePath(file), path));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(kFileTime, QFileDevice::FileModificationTime));
    }
    // The leading :: is needed because the slot of the same name hides the free function inside
    // this class.
    QCOMPARE(::photoDateTime(path), expected);
}

void tst_exifinfo::photoDateTimeOfCutFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    const QString fileTime = kFileTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    const QByteArray whole = readFixture(QStringLiteral("exif-le.jpg"));
    const QByteArray jfif = readFixture(QStringLiteral("jfif-exif.jpg"));
    QTest::newRow("end marker gone") << whole.left(whole.size() - 2) << QStringLiteral("2019-05-04 10:11:12");
    // FF DB starts a quantization table. The cut keeps the marker and drops its content, so the
    // file ends right behind the segments that come before it.
    QTest::newRow("cut after the header") << whole.left(whole.indexOf("\xFF\xDB") + 2)
                                          << QStringLiteral("2019-05-04 10:11:12");
    QTest::newRow("JFIF first, cut") << jfif.left(jfif.size() - 10) << QStringLiteral("2019-01-22 10:11:12");
    QTest::newRow("cut inside the EXIF block") << whole.left(60) << fileTime;
    // The last end marker is the thumbnail's, inside the EXIF block: the block at the head is still whole.
    const QByteArray camera = cameraJpeg(400);
    QTest::newRow("camera JPEG cut in its picture") << camera.left(camera.size() * 2 / 3)
                                                    << QStringLiteral("2019-05-04 10:11:12");
    // The cut is 100 bytes into the print settings. DateTime and the thumbnail's end marker are
    // still there, but the APP1 segment is incomplete, so the older DateTime must not be reported.
    QTest::newRow("camera JPEG cut after its thumbnail")
        << camera.left(camera.indexOf(QByteArray(600, '\x5A')) + 100) << fileTime;
    QTest::newRow("camera JPEG whole") << camera << QStringLiteral("2019-05-04 10:11:12");
    QTest::newRow("cut inside a marker length") << whole.left(5) << fileTime;
}

void tst_exifinfo::photoDateTimeOfCutFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("cut.jpg"));
    QVERIFY(writeDatedFile(path, bytes));
    QCOMPARE(::photoDateTime(path), expected);
}

void tst_exifinfo::photoDateTimeOfLargeFiles_data()
{
    // A large file is read in part where its head and tail decide: each row must date as its whole bytes do.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    const QString fileTime = kFileTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    const QString original = QStringLiteral("2019-05-04 10:11:12");
    // Zeros contain no FF, so the filler adds neither a marker nor an end of picture.
    const QByteArray picture(2 * 1024 * 1024, '\0');   // stands for the picture data between the markers
    const QByteArray endMarker("\xFF\xD9", 2);

    // Every dated fixture with picture data before its last end marker (or at its end when it has none).
    const char *const fixtures[] = {"exif-le.jpg", "exif-be.jpg", "jfif-exif.jpg", "trailing-bytes.jpg",
                                    "datetime-only.jpg", "dto-empty.jpg", "dto-zero.jpg", "no-exif.jpg",
                                    "xmp-first.jpg", "truncated.jpg", "corrupt-exif.jpg", "gps-corrupt.jpg",
                                    "not-jpeg.png"};
    for (const char *name : fixtures) {
        QByteArray bytes = readFixture(QString::fromLatin1(name));
        const int end = bytes.lastIndexOf(endMarker);
        // Placed before the last end marker, the filler keeps the file's head and tail as they
        // were and moves them two megabytes apart.
        bytes.insert(end < 0 ? bytes.size() : end, picture);
        // For these rows the expected date comes from parsing all bytes in memory, where an empty
        // result means that the file's time applies. The rows below state their dates outright.
        const QString whole = photoDateTimeOfBytes(bytes);
        QTest::addRow("%s", name) << bytes << (whole.isEmpty() ? fileTime : whole);
    }

    const QByteArray dated = jpegWithApp1(datedBlock(true).block());
    const QByteArray withoutEnd = dated.left(dated.size() - 2);
    QTest::newRow("short trailer") << withoutEnd + picture + endMarker + QByteArray(10000, '\x11') << original;
    QTest::newRow("trailer longer than the tail read")
        << withoutEnd + picture + endMarker + QByteArray(1024 * 1024, '\x11') << original;
    // The zeros after the start marker are no segment, so the head alone cannot settle the date
    // and the whole file must be searched. From dated both the start and end markers are removed,
    // leaving the APP1 segment.
    QTest::newRow("EXIF block past the head") << QByteArray("\xFF\xD8", 2) + QByteArray(300 * 1024, '\0')
                                                 + dated.mid(2, dated.size() - 4) + picture + endMarker
                                              << original;
    QTest::newRow("no EXIF block") << QByteArray("\xFF\xD8", 2) + picture + endMarker << fileTime;
    const QByteArray camera = cameraJpeg(1600);
    // After the cut of 50000 bytes more than 350 KB have to remain, so that the row still tests a
    // large file with its EXIF block at the start.
    QVERIFY(camera.size() > 400 * 1024);
    QTest::newRow("camera JPEG cut in its picture") << camera.left(camera.size() - 50000) << original;

    // DateTimeOriginal's value lies past the head (outside its block): the head alone would give DateTime.
    // The block's TIFF header stands at file offset 12.
    const uint32_t far = 300 * 1024;
    // SOI, marker and segment length take 6 bytes and "Exif" with its two zeros another 6, which
    // gives 12. The offset 307200 thus means file position 307212, far behind the end of the APP1
    // segment.
    TiffBuilder t(true);
    const int exif = t.addDir();
    t.ascii(0, 0x0132, "2018:01:02 03:04:05");
    t.link(0, 0x8769, exif);
    t.raw(exif, 0x9003, 2, 20, far);
    QByteArray farValue = jpegWithApp1(t.block());
    farValue.chop(2);
    // Zeros fill the gap up to position 307212. The length 20 takes in the literal's terminating
    // zero and equals the count in the entry above.
    farValue += QByteArray(int(12 + far) - farValue.size(), '\0') + QByteArray("2019:05:04 10:11:12", 20) + picture
                + endMarker;
    QTest::newRow("value past the head") << farValue << original;
}

void tst_exifinfo::photoDateTimeOfLargeFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("large.jpg"));
    QVERIFY(writeDatedFile(path, bytes));
    const QString whole = photoDateTimeOfBytes(bytes);
    // Ties the two ways of dating together: the bytes in memory and the file read in parts have to
    // give the same date, which for the hand-built rows is also a fixed one.
    QCOMPARE(whole.isEmpty() ? kFileTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : whole, expected);
    QCOMPARE(::photoDateTime(path), expected);
}

void tst_exifinfo::photoDateTimeOfHugeFilesReadsHeadAndTail_data()
{
    // A file of head, a hole up to size bytes and tail: dated from at most its head and tail, however large.
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<QString>("expected");
    const QString fileTime = kFileTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    const QString original = QStringLiteral("2019-05-04 10:11:12");
    const QByteArray endMarker("\xFF\xD9", 2);
    const qint64 mb = 1024 * 1024;

    // The cut leaves the EXIF block whole, and the hole behind it reads as zeros. With an empty
    // tail the file has no end marker of its own.
    const QByteArray camera = cameraJpeg(400);
    QTest::newRow("camera JPEG cut, 300 MB") << camera.left(camera.size() * 2 / 3) << 300 * mb << QByteArray()
                                            << original;
    // A phone's motion photo: the picture, then a clip longer than the tail read, without an end marker in it.
    QTest::newRow("picture with a clip after it") << camera + QByteArray(int(3 * mb), '\x11') << 3 * mb + camera.size()
                                                  << QByteArray() << original;
    QImage plain(64, 48, QImage::Format_RGB32);
    plain.fill(QColor(30, 90, 160));
    QByteArray noExif;
    {
        QBuffer buffer(&noExif);
        buffer.open(QIODevice::WriteOnly);
        plain.save(&buffer, "JPG", 90);
    }
    // The end marker moves from here to the tail behind the hole, so that the file still starts
    // and ends like a JPEG.
    noExif.chop(2);
    QTest::newRow("JPEG without EXIF, 200 MB") << noExif << 200 * mb << endMarker << fileTime;
    QTest::newRow("PNG, 100 MB") << readFixture(QStringLiteral("not-jpeg.png")) << 100 * mb << endMarker << fileTime;
    // Far larger than any picture file: not read at all.
    QByteArray dated = jpegWithApp1(datedBlock(true).block());
    // From here on dated has no end marker, which is why the last row strips just the start marker
    // from it.
    dated.chop(2);
    // The head holds a whole EXIF block with a readable date, yet the file's time is expected: at
    // this size the content is not consulted.
    QTest::newRow("beyond any picture, 1.5 GB") << dated << 1536 * mb << endMarker << fileTime;
    QTest::newRow("beyond any picture, no end") << dated << 600 * mb << QByteArray() << fileTime;
    // A head that is no JPEG's marker segments leaves the date to the whole file, which is too large to read.
    QTest::newRow("EXIF block past the head, 40 MB") << QByteArray("\xFF\xD8", 2) + QByteArray(300 * 1024, '\0')
                                                        + dated.mid(2)
                                                 << 40 * mb << endMarker << fileTime;
}

void tst_exifinfo::photoDateTimeOfHugeFilesReadsHeadAndTail()
{
    QFETCH(QByteArray, head);
    QFETCH(qint64, size);
    QFETCH(QByteArray, tail);
    QFETCH(QString, expected);
    // A negative count means that there is nothing to measure, and the limit at the end would be
    // meaningless.
    if (bytesRead::byThisThread() < 0)
        QSKIP("the kernel does not count a thread's reads");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("huge.jpg"));
    // A sparse file takes up little disk space for its hole, so sizes of hundreds of megabytes can
    // be tested quickly.
    QVERIFY(bytesRead::writeSparseFile(path, head, size, tail));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(kFileTime, QFileDevice::FileModificationTime));
    }
    // Taken after the file was prepared, so the difference holds the reads of the dating call
    // alone. The counter belongs to the thread; work done in another one would not show.
    const qint64 before = bytesRead::byThisThread();
    const QString dated = ::photoDateTime(path);
    const qint64 read = bytesRead::byThisThread() - before;
    QCOMPARE(dated, expected);
    // The limit of 524288 bytes is the same for each row, whatever the file's size. Reading a 40
    // MB file whole would exceed it 80 times.
    QVERIFY2(read <= 512 * 1024, qPrintable(QStringLiteral("%1 bytes read").arg(read)));
}

void tst_exifinfo::subSecondOfCaptureTime_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("dateTime");
    QTest::addColumn<QString>("subSecond");
    const QString original = QStringLiteral("2019-05-04 10:11:12");
    const QString modified = QStringLiteral("2018-01-02 03:04:05");
    // 0x9291 SubSecTimeOriginal, 0x9290 SubSecTime, in the EXIF sub-IFD.
    auto file = [](bool withOriginal, const QByteArray &subOriginal, const QByteArray &sub) {
        TiffBuilder t(true);
        const int exif = t.addDir();
        t.ascii(0, 0x0132, "2018:01:02 03:04:05");
        t.link(0, 0x8769, exif);
        if (withOriginal)
            t.ascii(exif, 0x9003, "2019:05:04 10:11:12");
        // Null and empty differ here: a null array leaves the tag out, while an empty one would be
        // written as a text of length zero.
        if (!subOriginal.isNull())
            t.ascii(exif, 0x9291, subOriginal);
        if (!sub.isNull())
            t.ascii(exif, 0x9290, sub);
        return jpegWithApp1(t.block());
    };
    // The fraction stays a text because its leading zero counts: "045" is 45 thousandths, and 45
    // as a number would lose that.
    QTest::newRow("original") << file(true, "045", QByteArray()) << original << "045";
    QTest::newRow("original before the other") << file(true, "5", "77") << original << "5";
    QTest::newRow("DateTime's") << file(false, QByteArray(), "77") << modified << "77";
    // A blank text counts as missing, so the other tag is used even though the date itself comes
    // from DateTimeOriginal.
    QTest::newRow("other one when the original is blank") << file(true, "   ", "3") << original << "3";
    // With its terminating zero this text has five bytes, so the row also covers a fraction stored
    // outside the data word.
    QTest::newRow("blanks around digits") << file(true, " 12 ", QByteArray()) << original << "12";
    QTest::newRow("not digits") << file(true, "1a", QByteArray()) << original << QString();
    QTest::newRow("none") << file(true, QByteArray(), QByteArray()) << original << QString();
    // Dated by the file, not by EXIF: no fraction.
    QTest::newRow("unreadable date") << jpegWithApp1([] {
        TiffBuilder t(true);
        const int exif = t.addDir();
        t.link(0, 0x8769, exif);
        t.ascii(exif, 0x9003, "0000:00:00 00:00:00");
        t.ascii(exif, 0x9291, "500");
        return t.block();
    }()) << kFileTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) << QString();
}

void tst_exifinfo::subSecondOfCaptureTime()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, dateTime);
    QFETCH(QString, subSecond);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    QVERIFY(writeDatedFile(path, bytes));
    // One call returns the date with its fraction. The plain date function is checked against the
    // same file, so the two cannot drift apart.
    const photoCaptureTime time = photoCaptureTimeOf(path);
    QCOMPARE(time.dateTime, dateTime);
    QCOMPARE(time.subSecond, subSecond);
    QCOMPARE(::photoDateTime(path), dateTime);
}

void tst_exifinfo::subSecondAgainstExiftool()
{
    const QString exiftool = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
    if (exiftool.isEmpty())
        QSKIP("exiftool is not installed");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    QVERIFY(QFile::copy(fixturePath(QStringLiteral("exif-le.jpg")), path));
    // Here another program writes the tags, which checks the tag numbers independently of
    // TiffBuilder. -overwrite_original keeps exiftool from leaving a backup next to the photo.
    QVERIFY(ExifTool::run({QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                           QStringLiteral("-SubSecTimeOriginal=250"), QStringLiteral("-SubSecTime=999"), path}));
    const photoCaptureTime time = photoCaptureTimeOf(path);
    QCOMPARE(time.dateTime, QStringLiteral("2019-05-04 10:11:12"));
    // Both fractions are in the file, and the one belonging to DateTimeOriginal wins over 999.
    QCOMPARE(time.subSecond, QStringLiteral("250"));
}

void tst_exifinfo::photoDateTimeMissingPath()
{
    QTemporaryDir dir;
    // With no file there is no modification time to fall back on, so the result is empty.
    QCOMPARE(::photoDateTime(dir.filePath(QStringLiteral("missing.jpg"))), QString());
    QCOMPARE(::photoDateTime(QString()), QString());
}

// A camera clock reading inside the local spring-forward hour is still a valid capture time.
void tst_exifinfo::photoDateTimeInDaylightSavingGap()
{
    if (!QFileInfo::exists(QStringLiteral("/usr/share/zoneinfo/Europe/Berlin")))
        QSKIP("no time zone data");
    const QByteArray oldTz = qgetenv("TZ");
    // Remembered apart from the value, because qgetenv's result does not clearly tell an unset
    // variable from an empty one, and the two are restored differently.
    const bool hadTz = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", "Europe/Berlin");
    // Makes the C library read TZ again; a change of the variable alone may go unnoticed.
    tzset();

    TiffBuilder t(true);
    const int exif = t.addDir();
    t.link(0, 0x8769, exif);
    // On this day Berlin's clocks went from 02:00 straight to 03:00, so 02:30 does not exist
    // there. Code that turns the text into a local time would find it invalid or move it by an
    // hour.
    t.ascii(exif, 0x9003, "2019:03:31 02:30:00");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("gap.jpg"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(jpegWithApp1(t.block()));
    f.close();
    const QString result = ::photoDateTime(path);

    if (hadTz)
        qputenv("TZ", oldTz);
    else
        qunsetenv("TZ");
    // The zone is restored before the comparison, since a failing QCOMPARE returns at once and
    // would leave the tests after it in Berlin time.
    tzset();
    QCOMPARE(result, QStringLiteral("2019-03-31 02:30:00"));
}

void tst_exifinfo::parseJpegChecks_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("code");

    const QByteArray body = datedBlock(true).block();
    const QByteArray good = jpegWithApp1(body);
    QTest::newRow("empty") << QByteArray() << 1982;
    QTest::newRow("three bytes") << QByteArray("\xFF\xD8\xFF", 3) << 1982;
    QTest::newRow("SOI EOI only") << QByteArray("\xFF\xD8\xFF\xD9", 4) << 1983;
    // The first marker is replaced by an end marker and the rest is kept, so the row fails on its
    // first two bytes alone.
    QTest::newRow("no SOI") << QByteArray("\xFF\xD9", 2) + good.mid(2) << 1982;
    QTest::newRow("no EOI") << good.left(good.size() - 2) << 1982;
    QTest::newRow("good") << good << 0;
    // The bytes after the end marker include FF E1. They must not be taken for a second APP1
    // segment.
    QTest::newRow("trailing") << good + QByteArray("\x00\x01\xFF\xE1garbage", 11) << 0;
    // One less than the smallest useful length: 2 for the length itself, 6 for "Exif" with its
    // zeros and 8 for the TIFF header make 16.
    QTest::newRow("APP1 length 15") << QByteArray("\xFF\xD8\xFF\xE1\x00\x0F", 6) + body + "\xFF\xD9" << 1985;
    QTest::newRow("APP1 length past end")
        << QByteArray("\xFF\xD8\xFF\xE1\xFF\xFF", 6) + body + "\xFF\xD9" << 1985;
    // The two bytes where the length should stand are the end marker itself.
    QTest::newRow("APP1 marker just before EOI") << QByteArray("\xFF\xD8\xFF\xE1\xFF\xD9", 6) << 1985;
    QTest::newRow("APP1 not exif")
        << jpegWithApp1(QByteArray("http://ns.adobe.com/xap/1.0/\0<x/>", 34)) << 1983;
    // The block reaches to the end of the data, not only to the end of its own length.
    QByteArray shortLength = good;
    // Bytes 4 and 5 are the segment length. At 16 it covers just the TIFF header, while the
    // directories and texts lie behind it, and the parse still succeeds.
    shortLength[4] = 0;
    shortLength[5] = 16;
    QTest::newRow("block uses data to the end") << shortLength << 0;
}

void tst_exifinfo::parseJpegChecks()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, code);
    exif_info info;
    QCOMPARE(parseExact(info, bytes), code);
    // A null pointer is refused before the length is believed; here the length claims 100 bytes.
    QCOMPARE(info.parseJpeg(nullptr, 100), 1982);
}

void tst_exifinfo::parseJpegHeadChecks_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("dateTimeOriginal");

    const QByteArray body = datedBlock(false).block();
    const QByteArray good = jpegWithApp1(body);
    // parseJpeg answers 1982 for such bytes, parseJpegHead reads them: it is meant for the start
    // of a file and does not ask for an end marker.
    const QByteArray noEnd = good.left(good.size() - 2);
    const QString dto = QStringLiteral("2019:05:04 10:11:12");
    // A JFIF segment of 18 bytes, the marker and a length of 16. The header search has to step
    // over it by that length to arrive at APP1.
    const QByteArray jfif("\xFF\xE0\x00\x10JFIF\0\x01\x01\x00\x00\x01\x00\x01\x00\x00", 18);
    QTest::newRow("empty") << QByteArray() << 1982 << QString();
    QTest::newRow("no SOI") << QByteArray("\xFF\xD9", 2) + good.mid(2) << 1982 << QString();
    QTest::newRow("good") << good << 0 << dto;
    QTest::newRow("no EOI") << noEnd << 0 << dto;
    // JPEG allows extra FF bytes before a marker; they are skipped and not taken for a marker with
    // a length.
    QTest::newRow("after JFIF and fill bytes")
        << QByteArray("\xFF\xD8", 2) + jfif + QByteArray("\xFF\xFF", 2) + noEnd.mid(2) << 0 << dto;
    QTest::newRow("truncated fixture") << readFixture(QStringLiteral("truncated.jpg")) << 0 << dto;
    // The segment announces 122 bytes, but after SOI and marker just 36 are left. That is a
    // damaged block, not a missing one, hence 1985 and not 1983.
    QTest::newRow("cut inside APP1") << good.left(40) << 1985 << QString();
    QTest::newRow("cut inside APP1 length") << good.left(5) << 1985 << QString();
    QTest::newRow("APP1 length 15") << QByteArray("\xFF\xD8\xFF\xE1\x00\x0F", 6) + body << 1985 << QString();
    // FF DA starts the picture data, and the search ends there. The whole APP1 segment behind it
    // is not found.
    QTest::newRow("scan before APP1") << QByteArray("\xFF\xD8\xFF\xDA\x00\x02", 6) + good.mid(2) << 1983 << QString();
    QTest::newRow("not a marker") << QByteArray("\xFF\xD8\x00\x00", 4) + good.mid(2) << 1983 << QString();
    // A length below 2 cannot even cover itself. Stepping on by it would make no progress through
    // the segments, so the search gives up.
    QTest::newRow("segment length 0") << QByteArray("\xFF\xD8\xFF\xE0\x00\x00", 6) + good.mid(2) << 1983 << QString();
    QTest::newRow("APP1 not exif")
        << jpegWithApp1(QByteArray("http://ns.adobe.com/xap/1.0/\0<x/>", 34)) << 1983 << QString();
    // The data ends where the length of a segment other than APP1 should be, so no EXIF block was
    // met. A cut in APP1's own length gives 1985.
    QTest::newRow("header only") << QByteArray("\xFF\xD8\xFF\xE0", 4) << 1983 << QString();
}

void tst_exifinfo::parseJpegHeadChecks()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, code);
    QFETCH(QString, dateTimeOriginal);
    std::vector<unsigned char> copy(bytes.begin(), bytes.end());
    exif_info info;
    QCOMPARE(info.parseJpegHead(copy.empty() ? nullptr : copy.data(), copy.size()), code);
    QCOMPARE(QString::fromStdString(info.DateTimeOriginal), dateTimeOriginal);
}

void tst_exifinfo::parseExifBlockChecks_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<int>("code");

    const QByteArray good = datedBlock(false).block();
    QTest::newRow("good") << good << 0;
    QTest::newRow("five bytes") << QByteArray("Exif\0", 5) << 1983;
    QTest::newRow("not Exif") << QByteArray("Exig\0\0", 6) + good.mid(6) << 1983;
    // One byte short of the 14 that "Exif", two zeros and the TIFF header need.
    QTest::newRow("thirteen bytes") << good.left(13) << 1985;
    QTest::newRow("unknown byte order") << good.left(6) + "XM" + good.mid(8) << 1984;
    QByteArray bad42 = good;
    // The block is big-endian, so the number 42 stands as 00 2A at offsets 8 and 9, and its low
    // byte is the second.
    bad42[9] = 43;
    QTest::newRow("not 42") << bad42 << 1985;
    // IFD0 needs its count, the entries and the 4-byte link inside the block.
    QTest::newRow("IFD0 link cut") << good.left(6 + 8 + 2 + 3 * 12 + 3) << 1985;
    // Cut here at 56 bytes, the block loses its sub-IFDs and all text values. Offsets that lead
    // past the end are dropped without an error, so the result is still 0.
    QTest::newRow("IFD0 link present") << good.left(6 + 8 + 2 + 3 * 12 + 4) << 0;
}

void tst_exifinfo::parseExifBlockChecks()
{
    QFETCH(QByteArray, block);
    QFETCH(int, code);
    exif_info info;
    QCOMPARE(parseExact(info, block, true), code);
    // For a bare block the refusal of null is 1983, where parseJpeg gives 1982.
    QCOMPARE(info.parseExifBlock(nullptr, 100), 1983);
}

void tst_exifinfo::bigAndLittleEndianAgree()
{
    exif_info le, be;
    QCOMPARE(parseExact(le, readFixture(QStringLiteral("exif-le.jpg"))), 0);
    QCOMPARE(parseExact(be, readFixture(QStringLiteral("exif-be.jpg"))), 0);
    QCOMPARE(int(le.ByteAlign), 1);
    QCOMPARE(int(be.ByteAlign), 0);
    QCOMPARE(le.DateTimeOriginal, be.DateTimeOriginal);
    QCOMPARE(le.DateTime, be.DateTime);
    QCOMPARE(le.Orientation, be.Orientation);
    QCOMPARE(le.ISOSpeedRatings, be.ISOSpeedRatings);
    QCOMPARE(le.ImageWidth, be.ImageWidth);
    // Exact equality is right for these doubles: both files lead to the same integers and so to
    // the same divisions.
    QCOMPARE(le.ExposureTime, be.ExposureTime);
    QCOMPARE(le.GeoLocation.Latitude, be.GeoLocation.Latitude);
    QCOMPARE(le.GeoLocation.Longitude, be.GeoLocation.Longitude);
}

void tst_exifinfo::gpsSignIndependentOfTagOrder_data()
{
    QTest::addColumn<bool>("littleEndian");
    QTest::addColumn<bool>("directionFirst");
    QTest::newRow("II direction first") << true << true;
    QTest::newRow("II value first") << true << false;
    QTest::newRow("MM direction first") << false << true;
    QTest::newRow("MM value first") << false << false;
}

void tst_exifinfo::gpsSignIndependentOfTagOrder()
{
    QFETCH(bool, littleEndian);
    QFETCH(bool, directionFirst);

    TiffBuilder t(littleEndian);
    const int gps = t.addDir();
    t.link(0, 0x8825, gps);
    // Thirty degrees, 15 minutes and 3600/100 = 36 seconds, that is 30 + 15/60 + 36/3600 = 30.26.
    // The longitude below is 120 + 30/60 = 120.5.
    const QByteArray lat = t.rationals({{30, 1}, {15, 1}, {3600, 100}});
    const QByteArray lon = t.rationals({{120, 1}, {30, 1}, {0, 1}});
    // The letter and its zero fit into the data word, hence count 2 in the entries below. word()
    // keeps the letter in the first byte for both byte orders.
    const uint32_t south = t.word(QByteArray("S\0\0\0", 4));
    const uint32_t west = t.word(QByteArray("W\0\0\0", 4));
    const uint32_t below = t.word(QByteArray("\x01\0\0\0", 4));
    if (directionFirst) {
        t.raw(gps, 1, 2, 2, south);
        t.payload(gps, 2, 5, 3, lat);
        t.raw(gps, 3, 2, 2, west);
        // Format 10 is the signed rational and 5 the unsigned one; coordinates are accepted in
        // both.
        t.payload(gps, 4, 10, 3, lon);
        t.raw(gps, 5, 1, 1, below);
        t.payload(gps, 6, 5, 1, t.rationals({{125, 10}}));
    } else {
        // Here each value is read before its reference. The sign can therefore not be settled
        // while the value is read, but needs both entries.
        t.payload(gps, 6, 5, 1, t.rationals({{125, 10}}));
        t.payload(gps, 4, 10, 3, lon);
        t.payload(gps, 2, 5, 3, lat);
        t.raw(gps, 5, 1, 1, below);
        t.raw(gps, 3, 2, 2, west);
        t.raw(gps, 1, 2, 2, south);
    }
    t.payload(gps, 11, 5, 1, t.rationals({{3, 2}}));

    exif_info info;
    QCOMPARE(parseExact(info, t.block(), true), 0);
    // A tolerance is needed since 30.26 has no exact binary form; 120.5 and 12.5 have one and are
    // compared exactly.
    QVERIFY(qAbs(info.GeoLocation.Latitude - -30.26) < 1e-9);
    QCOMPARE(info.GeoLocation.Longitude, -120.5);
    QCOMPARE(info.GeoLocation.Altitude, -12.5);
    QCOMPARE(info.GeoLocation.DOP, 1.5);
    QCOMPARE(info.GeoLocation.LatComponents.seconds, 36.0);
    QCOMPARE(info.GeoLocation.LatComponents.direction, 'S');
    QCOMPARE(info.GeoLocation.LonComponents.direction, 'W');
}

void tst_exifinfo::gpsRationalOutsideBlock()
{
    TiffBuilder t(true);
    const int gps = t.addDir();
    t.link(0, 0x8825, gps);
    t.raw(gps, 1, 2, 2, t.word(QByteArray("N\0\0\0", 4)));
    t.raw(gps, 2, 5, 3, 0xFFFFFFF0);   // 6 + offset + 16 would wrap in 32 bits
    // In 32 bits 6 + 0xFFFFFFFF + 8 would come out as 13, a position inside the block, and
    // unrelated bytes would be read as the altitude.
    t.raw(gps, 6, 5, 1, 0xFFFFFFFF);
    QByteArray block = t.block();
    exif_info info;
    // A value outside the block is no error of the block: the code is 0, the fields stay cleared,
    // and the direction from the data word is still read.
    QCOMPARE(parseExact(info, block, true), 0);
    QCOMPARE(info.GeoLocation.Latitude, 0.0);
    QCOMPARE(info.GeoLocation.LatComponents.degrees, 0.0);
    QCOMPARE(info.GeoLocation.Altitude, 0.0);
    QCOMPARE(info.GeoLocation.LatComponents.direction, 'N');

    // Only the first of three rationals fits: it is read, the others keep their cleared values.
    TiffBuilder u(true);
    const int gps2 = u.addDir();
    u.link(0, 0x8825, gps2);
    u.raw(gps2, 2, 5, 3, 0);
    block = u.block();
    // The entry's data word is the last word before the GPS link; point it at eight appended bytes.
    block.replace(block.size() - 4 - 4, 4, u.u32(uint32_t(block.size() - 6)));
    block += u.rationals({{7, 1}});
    QCOMPARE(parseExact(info, block, true), 0);
    QCOMPARE(info.GeoLocation.LatComponents.degrees, 7.0);
    QCOMPARE(info.GeoLocation.LatComponents.minutes, 0.0);
    QCOMPARE(info.GeoLocation.Latitude, 7.0);
}

void tst_exifinfo::parseIfdEntryBounds_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<uint>("count");
    QTest::addColumn<uint>("data");
    QTest::addColumn<int>("blockSize");
    QTest::addColumn<bool>("valid");

    // The entry sits at block offset 14; values beyond four bytes are at 6 + data.
    QTest::newRow("short in word") << 3 << 2u << 0u << 26 << true;
    // The text starts at 6 + 20 = 26 and its six bytes end at 32, exactly the block's size. The
    // next row asks for one more.
    QTest::newRow("ascii in block") << 2 << 6u << 20u << 32 << true;
    QTest::newRow("ascii one past end") << 2 << 7u << 20u << 32 << false;
    // 0x20000000 values of eight bytes are 2^32 bytes, which 32-bit arithmetic would turn into 0
    // and accept. The next two rows reach the same product with two-byte and four-byte values.
    QTest::newRow("rational count wraps 32 bits") << 5 << 0x20000000u << 0u << 64 << false;
    QTest::newRow("short count wraps 32 bits") << 3 << 0x80000000u << 0u << 64 << false;
    QTest::newRow("long count wraps 32 bits") << 4 << 0x40000000u << 0u << 64 << false;
    // 6 + 0xFFFFFFFA is 2^32, so a 32-bit sum would put the text at the start of the block.
    QTest::newRow("offset wraps with base") << 2 << 8u << 0xFFFFFFFAu << 64 << false;
    QTest::newRow("offset near top") << 5 << 1u << 0xFFFFFFF8u << 64 << false;
    QTest::newRow("unknown format") << 6 << 1u << 0u << 26 << false;
    QTest::newRow("format 0") << 0 << 1u << 0u << 26 << false;
    // For formats 7 and 10 the entry is returned without a check of count or offset against the
    // block. Code that follows such an offset has to check the range itself.
    QTest::newRow("undefined huge count") << 7 << 0xFFFFFFFFu << 0xFFFFFFFFu << 26 << true;
    QTest::newRow("srational huge count") << 10 << 0xFFFFFFFFu << 0u << 26 << true;
    QTest::newRow("entry cut") << 3 << 1u << 0u << 25 << false;
}

void tst_exifinfo::parseIfdEntryBounds()
{
    QFETCH(int, format);
    QFETCH(uint, count);
    QFETCH(uint, data);
    QFETCH(int, blockSize);
    QFETCH(bool, valid);

    for (bool le : {true, false}) {
        TiffBuilder t(le);
        QByteArray entry = t.u16(0x010F) + t.u16(uint16_t(format)) + t.u32(count) + t.u32(data);
        QByteArray block = QByteArray(14, 'x') + entry;
        // Pads the block to blockSize, or cuts it when it is longer, which takes the last byte of
        // the entry in the "entry cut" row.
        block = block.leftJustified(blockSize, 'y', true);
        std::vector<unsigned char> exact(block.begin(), block.end());
        const exif_info::IfdEntry e = exif_info::parseIfdEntry(exact.data(), exact.size(), 14, le);
        // parseIfdEntry reports a refused entry through the tag 0xFF and has no other error
        // result. Its callers must test for that tag before they use the other fields.
        QCOMPARE(e.tag == 0xFF, !valid);
        if (valid) {
            QCOMPARE(e.tag, uint16_t(0x010F));
            QCOMPARE(e.count, count);
        }
    }
    // Positions beyond the block, including ones that would wrap when 12 is added.
    const unsigned char tiny[4] = {0, 0, 0, 0};
    QCOMPARE(exif_info::parseIfdEntry(tiny, 4, size_t(-6), true).tag, uint16_t(0xFF));
    QCOMPARE(exif_info::parseIfdEntry(tiny, 4, 100, true).tag, uint16_t(0xFF));
}

void tst_exifinfo::readRationalZeroDenominator()
{
    const unsigned char le[8] = {10, 0, 0, 0, 0, 0, 0, 0};
    const unsigned char be[8] = {0, 0, 0, 10, 0, 0, 0, 4};
    const unsigned char big[8] = {0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0};
    // 10/0 gives 0 instead of infinity, so a zero denominator cannot spread into later sums.
    QCOMPARE(exif_info::readRational(le, 0, true), 0.0);
    QCOMPARE(exif_info::readRational(be, 0, false), 2.5);
    // The numerator is unsigned: read as a signed number, the same bytes would give -1.
    QCOMPARE(exif_info::readRational(big, 0, true), 4294967295.0);

    TiffBuilder t(true);
    const int exif = t.addDir();
    t.link(0, 0x8769, exif);
    t.payload(exif, 0x829A, 5, 1, t.rationals({{1, 0}}));
    t.payload(exif, 0x829D, 5, 1, t.rationals({{28, 10}}));
    exif_info info;
    QCOMPARE(parseExact(info, t.block(), true), 0);
    QCOMPARE(info.ExposureTime, 0.0);
    QCOMPARE(info.FNumber, 2.8);
}

void tst_exifinfo::hostileOffsetsInDirectories_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("dateTimeOriginal");
    QTest::addColumn<QString>("dateTime");

    const QString dto = QStringLiteral("2019:05:04 10:11:12");
    const QString dt = QStringLiteral("2018:01:02 03:04:05");
    for (bool le : {true, false}) {
        const QString order = le ? QStringLiteral("II ") : QStringLiteral("MM ");
        // The first offset becomes 0 when 6 is added in 32 bits, the second becomes 5, and the
        // third is large without wrapping. The directories themselves are intact, so 1985 comes
        // from the offset alone.
        for (uint32_t offset : {0xFFFFFFFAu, 0xFFFFFFFFu, 0x7FFFFFFFu}) {
            TiffBuilder t = datedBlock(le);
            t.setIfd0Offset(offset);
            QTest::newRow(qPrintable(order + "IFD0 at " + QString::number(offset, 16)))
                << t.block() << 1985 << QString() << QString();
        }
        {
            // The sub-IFD offset leaves no room for its count: skipped.
            TiffBuilder t(le);
            t.ascii(0, 0x0132, "2018:01:02 03:04:05");
            t.raw(0, 0x8769, 4, 1, 0xFFFFFFFA);
            t.raw(0, 0x8825, 4, 1, 0xFFFFFFFF);
            QTest::newRow(qPrintable(order + "sub-IFDs beyond block")) << t.block() << 0 << QString() << dt;
        }
        {
            // The sub-IFD claims more entries than the block holds.
            TiffBuilder u(le);
            u.ascii(0, 0x0132, "2018:01:02 03:04:05");
            u.raw(0, 0x8769, 4, 1, 0);
            // This builder serves to measure: its block has 64 bytes, so bytes appended to it
            // start at TIFF offset 58. The second builder has the same entries and thus the same
            // size, with that offset filled in.
            const uint32_t subIfd = uint32_t(u.block().size() - 6);
            TiffBuilder v(le);
            v.ascii(0, 0x0132, "2018:01:02 03:04:05");
            v.raw(0, 0x8769, 4, 1, subIfd);
            // Three entries and a link need 40 bytes after the count, and 30 are there. Unlike an
            // offset beyond the block, which is skipped, this makes the parse fail.
            const QByteArray linked = v.block() + v.u16(3) + QByteArray(30, '\0');
            QTest::newRow(qPrintable(order + "sub-IFD count too large")) << linked << 1985 << QString() << dt;
        }
        {
            // A GPS IFD whose count fits but whose entries do not; the dates read before stay. The
            // empty GPS directory is followed by its link and the two 20-byte texts: 44 bytes.
            TiffBuilder t = datedBlock(le);
            // Position of the GPS count: prefix and TIFF header, IFD0 with its three entries, then
            // the sub-IFD with one, 14 + 42 + 18 = 74.
            const int gpsCount = 6 + 8 + (2 + 3 * 12 + 4) + (2 + 12 + 4);
            QByteArray block = t.block();
            // Guards the sum above: if datedBlock gains an entry, this fails before the
            // replacement can hit other bytes.
            QCOMPARE(block.size(), gpsCount + 2 + 44);
            // Four entries with their link need 52 bytes where 44 follow the count. Three need 40
            // and fit, though they then consist of the link and text bytes.
            block.replace(gpsCount, 2, t.u16(4));
            QTest::newRow(qPrintable(order + "GPS entries past end")) << block << 1985 << dto << dt;
            block.replace(gpsCount, 2, t.u16(3));
            QTest::newRow(qPrintable(order + "GPS entries to the end")) << block << 0 << dto << dt;
        }
        {
            // Text values with offsets that wrap or reach past the end are dropped, the others read.
            TiffBuilder t(le);
            const int exif = t.addDir();
            t.raw(0, 0x0132, 2, 20, 0xFFFFFFFA);
            t.link(0, 0x8769, exif);
            // Count 0xFFFFFFFF at offset 0. This entry comes before the good one, so the row also
            // shows that reading goes on after a dropped text.
            t.raw(exif, 0x9004, 2, 0xFFFFFFFF, 0);
            t.ascii(exif, 0x9003, "2019:05:04 10:11:12");
            QTest::newRow(qPrintable(order + "text offsets")) << t.block() << 0 << dto << QString();
        }
        {
            // The EXIF link pointing back at IFD0 reads IFD0's entries again, with no loop.
            TiffBuilder t(le);
            t.ascii(0, 0x0132, "2018:01:02 03:04:05");
            t.link(0, 0x8769, 0);
            t.link(0, 0x8825, 0);
            QTest::newRow(qPrintable(order + "self links")) << t.block() << 0 << QString() << dt;
        }
    }
}

void tst_exifinfo::hostileOffsetsInDirectories()
{
    QFETCH(QByteArray, block);
    QFETCH(int, code);
    QFETCH(QString, dateTimeOriginal);
    QFETCH(QString, dateTime);

    exif_info info;
    QCOMPARE(parseExact(info, block, true), code);
    QCOMPARE(QString::fromStdString(info.DateTimeOriginal), dateTimeOriginal);
    QCOMPARE(QString::fromStdString(info.DateTime), dateTime);
    // The same block inside a JPEG gives the same code.
    exif_info again;
    QCOMPARE(parseExact(again, jpegWithApp1(block)), code);
}

void tst_exifinfo::clearedBetweenParses()
{
    exif_info info;
    // Before any parse: the constructor has to leave the record in the same cleared state as a
    // parse that finds nothing.
    QCOMPARE(info.GeoLocation.LatComponents.direction, '?');
    QCOMPARE(info.GeoLocation.LonComponents.direction, '?');
    QCOMPARE(parseExact(info, readFixture(QStringLiteral("exif-le.jpg"))), 0);
    QVERIFY(!info.DateTimeOriginal.empty());
    QCOMPARE(info.GeoLocation.LatComponents.direction, 'S');

    // Code 1983 comes after the record was cleared, so none of the values of the file parsed
    // before may show through.
    QCOMPARE(parseExact(info, readFixture(QStringLiteral("no-exif.jpg"))), 1983);
    QVERIFY(info.DateTimeOriginal.empty());
    QVERIFY(info.Make.empty());
    QCOMPARE(info.ISOSpeedRatings, uint16_t(0));
    QCOMPARE(info.GeoLocation.Latitude, 0.0);
    QCOMPARE(info.GeoLocation.LatComponents.direction, '?');
    QCOMPARE(int(info.ByteAlign), 0);

    // A file that fails the JPEG checks leaves the record as it was.
    QCOMPARE(parseExact(info, readFixture(QStringLiteral("exif-le.jpg"))), 0);
    QCOMPARE(parseExact(info, readFixture(QStringLiteral("truncated.jpg"))), 1982);
    QVERIFY(!info.DateTimeOriginal.empty());
}

// Thousands of entries repeating one long text: the parse copies the text once, not per entry.
void tst_exifinfo::repeatedLongTextsStayLinear()
{
    const int entries = 20000;
    const int textSize = 400000;
    TiffBuilder t(true);
    // The single text lies behind header, count, entries and link, at 8 + 2 + 240000 + 4 = 240014.
    const uint32_t textOffset = 8 + 2 + 12 * entries + 4;
    // Assembled by hand since the builder writes a separate payload for each entry, while here all
    // entries share one text. The count of 20000 fits its 16-bit field.
    QByteArray tiff = QByteArray("II") + t.u16(42) + t.u32(8) + t.u16(uint16_t(entries));
    // The last entry carries 0x0132 and the others 0x010E, so one field is set again and again and
    // another once. Copying 400000 bytes for each of the entries would move 8 GB.
    for (int i = 0; i < entries; ++i)
        tiff += t.u16(i + 1 == entries ? 0x0132 : 0x010E) + t.u16(2) + t.u32(textSize) + t.u32(textOffset);
    tiff += t.u32(0);
    tiff += QByteArray(textSize - 1, 'a') + '\0';
    const QByteArray block = QByteArray("Exif\0\0", 6) + tiff;

    QElapsedTimer timer;
    timer.start();
    exif_info info;
    QCOMPARE(parseExact(info, block, true), 0);
    // The stored text is one shorter than the count, as the terminating zero is not part of it.
    QCOMPARE(info.ImageDescription.size(), size_t(textSize - 1));
    QCOMPARE(info.DateTime.size(), size_t(textSize - 1));
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
}

// Deterministic mutations of every fixture: no sanitizer report, no hang, a known result code.
void tst_exifinfo::mutatedFixturesDoNotCrash()
{
    const QStringList files = {"exif-le.jpg", "exif-be.jpg", "datetime-only.jpg", "dto-empty.jpg",
                               "jfif-exif.jpg", "xmp-first.jpg", "gps-corrupt.jpg", "corrupt-exif.jpg"};
    const unsigned char interesting[] = {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF, 0xD9, 0xE1, 0x2A, 'I', 'M'};
    // The seed is fixed, so a failing run repeats with the same inputs. Any added or removed call
    // of rng() changes all mutations after it.
    std::mt19937 rng(20190504);
    const int rounds = 20000;
    QElapsedTimer timer;
    timer.start();
    int successes = 0;
    for (const QString &file : files) {
        const QByteArray original = readFixture(file);
        QVERIFY(!original.isEmpty());
        // indexOf gives -1 when there is no such prefix, and the whole file then counts as the
        // block.
        const int exifStart = qMax(0, original.indexOf(QByteArray("Exif\0\0", 6)));
        // Most changes go into the EXIF block, where the offsets are.
        const int hotEnd = qMin(original.size(), exifStart + 700);
        for (int round = 0; round < rounds; ++round) {
            std::vector<unsigned char> bytes(original.begin(), original.end());
            const int changes = 1 + int(rng() % 4);
            for (int c = 0; c < changes; ++c) {
                // One change in eight may fall anywhere; the others stay within the 700 bytes from
                // the start of the block. Since the files are not empty, neither range is empty
                // and the remainder is defined.
                const size_t pos = (rng() % 8 == 0) ? rng() % bytes.size()
                                                    : size_t(exifStart) + rng() % size_t(hotEnd - exifStart);
                switch (rng() % 4) {
                case 0: bytes[pos] = (unsigned char)(rng()); break;
                case 1: bytes[pos] = interesting[rng() % sizeof(interesting)]; break;
                case 2: bytes[pos] ^= (unsigned char)(1u << (rng() % 8)); break;
                default:
                    // A four-byte run of 0xFF or 0x00 makes large counts and offsets.
                    for (size_t k = pos; k < pos + 4 && k < bytes.size(); ++k)
                        bytes[k] = (rng() & 1) ? 0xFF : 0x00;
                    break;
                }
            }
            if (rng() % 16 == 0)
                bytes.resize(size_t(exifStart) + rng() % (bytes.size() - size_t(exifStart) + 1));
            exif_info info;
            const int code = info.parseJpeg(bytes.empty() ? nullptr : bytes.data(), bytes.size());
            QVERIFY(code == 0 || (code >= 1982 && code <= 1985));
            successes += code == 0;
            if (bytes.size() > size_t(exifStart)) {
                const size_t n = bytes.size() - size_t(exifStart);
                // The block is also parsed directly, because many mutated files fail at the JPEG
                // markers and would not reach the directories. The separate copy again ends
                // exactly at the last byte.
                std::vector<unsigned char> block(bytes.begin() + exifStart, bytes.end());
                const int blockCode = info.parseExifBlock(block.data(), n);
                QVERIFY(blockCode == 0 || (blockCode >= 1983 && blockCode <= 1985));
            }
        }
    }
    // If each mutation were refused early, the loop would pass without testing the directory code;
    // at least one success excludes that.
    QVERIFY(successes > 0);
    qInfo("%d mutations in %lld ms, %d parsed", int(files.size()) * rounds, timer.elapsed(), successes);
}

// The class with Q_OBJECT is declared in this .cpp, so its generated moc code has to be included
// here, after the declaration.
VEXILO_TEST_GUILESS_MAIN(tst_exifinfo)
#include "tst_exifinfo.moc"
