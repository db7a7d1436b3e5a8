#include "exifinfo.h"

#include "shell/picturebounds.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTime>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// The TIFF header, from which every offset of the block counts, follows "Exif" 00 00.
const size_t kTiffBase = 6;

// Bound checks refused on this thread: a parse of part of a file is decided by that part only when none was.
thread_local unsigned t_refusedChecks = 0;

// True when size bytes from start lie inside a buffer of length bytes. Offsets and sizes taken from
// the file are widened to 64 bits before they reach here, so neither the sum nor the product wraps.

bool fits(size_t length, uint64_t start, uint64_t size)
{
    if (start <= length && size <= length - start)
        return true;
    ++t_refusedChecks;
    return false;
}

uint16_t read16(const unsigned char *p, bool littleEndian)
{
    if (littleEndian)
        return uint16_t(p[0] | (p[1] << 8));
    return uint16_t((p[0] << 8) | p[1]);
}

uint32_t read32(const unsigned char *p, bool littleEndian)
{
    if (littleEndian)
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

enum Format : uint16_t {
    FORMAT_BYTE = 1,
    FORMAT_ASCII = 2,
    FORMAT_SHORT = 3,
    FORMAT_LONG = 4,
    FORMAT_RATIONAL = 5,
    FORMAT_UNDEFINED = 7,
    FORMAT_SLONG = 9,
    FORMAT_SRATIONAL = 10
};

const uint16_t kInvalidTag = 0xFF;

// Value accessors: parseIfdEntry has checked that all count values lie inside the block.
uint16_t shortValue(const unsigned char *block, const exif_info::IfdEntry &e, bool le, uint32_t i = 0)
{
    return read16(block + e.valueOffset + size_t(i) * 2, le);
}

uint32_t longValue(const unsigned char *block, const exif_info::IfdEntry &e, bool le)
{
    return read32(block + e.valueOffset, le);
}

double rationalValue(const unsigned char *block, const exif_info::IfdEntry &e, bool le, uint32_t i = 0)
{
    return exif_info::readRational(block, e.valueOffset + size_t(i) * 8, le);
}

std::string textValue(const unsigned char *block, const exif_info::IfdEntry &e)
{
    const char *p = reinterpret_cast<const char *>(block + e.valueOffset);
    const void *zero = std::memchr(p, 0, e.count);
    const size_t n = zero ? size_t(static_cast<const char *>(zero) - p) : size_t(e.count);
    return std::string(p, n);
}

bool hasValue(const exif_info::IfdEntry &e, uint16_t format)
{
    return e.format == format && e.count > 0;
}

// Texts are copied once per directory, after the last entry that sets them: a directory repeating a
// long text entry thousands of times then costs no more than one copy.
class PendingTexts
{
public:
    void set(std::string &field, const exif_info::IfdEntry &e)
    {
        for (auto &p : m_items) {
            if (p.first == &field) {
                p.second = e;
                return;
            }
        }
        m_items.emplace_back(&field, e);
    }
    void apply(const unsigned char *block)
    {
        for (auto &p : m_items)
            *p.first = textValue(block, p.second);
    }

private:
    std::vector<std::pair<std::string *, exif_info::IfdEntry>> m_items;
};

} // namespace

exif_info::exif_info() = default;

void exif_info::clear()
{
    // The member initialisers are the cleared state: texts empty, numbers 0, GPS directions '?'.
    *this = exif_info();
}

int exif_info::parseJpeg(const unsigned char *bytes, size_t length)
{
    if (!bytes || length <= 3 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return PARSE_EXIF_ERROR_NO_JPEG;

    // The last FF D9, its FF at the second byte at the earliest; trailing bytes are ignored.
    size_t end = 0;
    for (size_t i = length - 2; i >= 1; --i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xD9) {
            end = i + 2;
            break;
        }
    }
    if (end == 0)
        return PARSE_EXIF_ERROR_NO_JPEG;
    bool complete = true;
    return parseJpegPrefix(bytes, length, end, complete);
}

int exif_info::parseJpegPrefix(const unsigned char *bytes, size_t available, size_t end, bool &complete)
{
    complete = true;
    if (!bytes || available <= 3 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return PARSE_EXIF_ERROR_NO_JPEG;

    clear();

    const size_t known = std::min(available, end);
    size_t marker = end;
    for (size_t i = 0; i + 1 < known; ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xE1) {
            marker = i;
            break;
        }
    }
    if (marker == end) {
        complete = known == end;
        return PARSE_EXIF_ERROR_NO_EXIF;
    }

    // marker + 1 < end, so the length field starts at or before end.
    const size_t lengthField = marker + 2;
    if (!fits(end, lengthField, 2))
        return PARSE_EXIF_ERROR_CORRUPT;
    if (!fits(known, lengthField, 2)) {
        complete = false;
        return PARSE_EXIF_ERROR_CORRUPT;
    }
    const uint16_t blockLength = read16(bytes + lengthField, false);
    if (blockLength <= 15 || !fits(end, lengthField, blockLength))
        return PARSE_EXIF_ERROR_CORRUPT;

    const size_t body = lengthField + 2;
    if (!fits(known, lengthField, blockLength)) {
        complete = false;
        return PARSE_EXIF_ERROR_CORRUPT;
    }
    // Every read of the block is checked against its length: with none refused, the bytes not given were
    // not needed.
    const unsigned refusedBefore = t_refusedChecks;
    const int code = parseExifBlock(bytes + body, known - body);
    if (known < end && t_refusedChecks != refusedBefore)
        complete = false;
    return code;
}

int exif_info::parseJpegHead(const unsigned char *bytes, size_t length)
{
    if (!bytes || length <= 3 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return PARSE_EXIF_ERROR_NO_JPEG;
    clear();
    size_t pos = 2;
    while (fits(length, pos, 2)) {
        if (bytes[pos] != 0xFF)
            return PARSE_EXIF_ERROR_NO_EXIF;
        const unsigned char marker = bytes[pos + 1];
        if (marker == 0xFF) {
            ++pos;    // fill byte before a marker
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)
            return PARSE_EXIF_ERROR_NO_EXIF;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            pos += 2;    // markers without a length
            continue;
        }
        if (!fits(length, pos + 2, 2))
            return marker == 0xE1 ? PARSE_EXIF_ERROR_CORRUPT : PARSE_EXIF_ERROR_NO_EXIF;
        const uint16_t segmentLength = read16(bytes + pos + 2, false);
        if (marker == 0xE1) {
            if (segmentLength <= 15 || !fits(length, pos + 2, segmentLength))
                return PARSE_EXIF_ERROR_CORRUPT;
            return parseExifBlock(bytes + pos + 4, size_t(segmentLength) - 2);
        }
        if (segmentLength < 2)
            return PARSE_EXIF_ERROR_NO_EXIF;
        pos += 2 + size_t(segmentLength);
    }
    return PARSE_EXIF_ERROR_NO_EXIF;
}

int exif_info::parseExifBlock(const unsigned char *bytes, size_t length)
{
    if (!bytes || length <= 5 || std::memcmp(bytes, "Exif\0\0", 6) != 0)
        return PARSE_EXIF_ERROR_NO_EXIF;
    if (length <= 13)
        return PARSE_EXIF_ERROR_CORRUPT;

    clear();

    bool le;
    if (bytes[6] == 'I' && bytes[7] == 'I')
        le = true;
    else if (bytes[6] == 'M' && bytes[7] == 'M')
        le = false;
    else
        return PARSE_EXIF_ERROR_UNKNOWN_BYTEALIGN;
    ByteAlign = le ? 1 : 0;

    if (read16(bytes + 8, le) != 42)
        return PARSE_EXIF_ERROR_CORRUPT;

    const uint64_t ifd0 = kTiffBase + uint64_t(read32(bytes + 10, le));
    if (!fits(length, ifd0, 2))
        return PARSE_EXIF_ERROR_CORRUPT;
    const uint16_t ifd0Entries = read16(bytes + ifd0, le);
    if (!fits(length, ifd0 + 2, uint64_t(ifd0Entries) * 12 + 4))
        return PARSE_EXIF_ERROR_CORRUPT;

    bool hasExif = false;
    bool hasGps = false;
    uint32_t exifOffset = 0;
    uint32_t gpsOffset = 0;
    readIfd0(bytes, length, size_t(ifd0) + 2, ifd0Entries, hasExif, exifOffset, hasGps, gpsOffset);

    if (hasExif) {
        const uint64_t start = kTiffBase + uint64_t(exifOffset);
        if (fits(length, start, 2)) {
            const uint16_t entries = read16(bytes + start, le);
            if (!fits(length, start + 2, uint64_t(entries) * 12))
                return PARSE_EXIF_ERROR_CORRUPT;
            readExifIfd(bytes, length, size_t(start) + 2, entries);
        }
    }

    if (hasGps) {
        const uint64_t start = kTiffBase + uint64_t(gpsOffset);
        if (fits(length, start, 2)) {
            const uint16_t entries = read16(bytes + start, le);
            if (!fits(length, start + 2, uint64_t(entries) * 12))
                return PARSE_EXIF_ERROR_CORRUPT;
            readGpsIfd(bytes, length, size_t(start) + 2, entries);
        }
    }
    return PARSE_EXIF_SUCCESS;
}

exif_info::IfdEntry exif_info::readIfdEntryRaw(const unsigned char *block, size_t pos, bool littleEndian)
{
    IfdEntry e;
    e.tag = read16(block + pos, littleEndian);
    e.format = read16(block + pos + 2, littleEndian);
    e.count = read32(block + pos + 4, littleEndian);
    e.data = read32(block + pos + 8, littleEndian);
    e.valueOffset = pos + 8;
    return e;
}

double exif_info::readRational(const unsigned char *block, size_t pos, bool littleEndian)
{
    const uint32_t numerator = read32(block + pos, littleEndian);
    const uint32_t denominator = read32(block + pos + 4, littleEndian);
    if (denominator == 0)
        return 0;
    return double(numerator) / double(denominator);
}

exif_info::IfdEntry exif_info::parseIfdEntry(const unsigned char *block, size_t length, size_t pos,
                                             bool littleEndian)
{
    IfdEntry e;
    if (!fits(length, pos, 12)) {
        e.tag = kInvalidTag;
        return e;
    }
    e = readIfdEntryRaw(block, pos, littleEndian);

    unsigned unit = 0;
    switch (e.format) {
    case FORMAT_BYTE:
    case FORMAT_ASCII:
        unit = 1;
        break;
    case FORMAT_SHORT:
        unit = 2;
        break;
    case FORMAT_LONG:
        unit = 4;
        break;
    case FORMAT_RATIONAL:
        unit = 8;
        break;
    case FORMAT_UNDEFINED:
    case FORMAT_SLONG:
    case FORMAT_SRATIONAL:
        return e;   // kept, but without values
    default:
        e.tag = kInvalidTag;
        return e;
    }

    const uint64_t size = uint64_t(e.count) * unit;
    if (size <= 4)
        return e;   // the values sit in the data word itself
    const uint64_t start = kTiffBase + uint64_t(e.data);
    if (!fits(length, start, size)) {
        e.tag = kInvalidTag;
        return e;
    }
    e.valueOffset = size_t(start);
    return e;
}

void exif_info::readIfd0(const unsigned char *block, size_t length, size_t pos, uint16_t entries,
                         bool &hasExif, uint32_t &exifOffset, bool &hasGps, uint32_t &gpsOffset)
{
    const bool le = ByteAlign == 1;
    PendingTexts texts;
    for (uint32_t i = 0; i < entries; ++i) {
        const IfdEntry e = parseIfdEntry(block, length, pos + size_t(i) * 12, le);
        switch (e.tag) {
        case 0x0102:
            if (hasValue(e, FORMAT_SHORT))
                BitsPerSample = shortValue(block, e, le);
            break;
        case 0x010E:
            if (e.format == FORMAT_ASCII)
                texts.set(ImageDescription, e);
            break;
        case 0x010F:
            if (e.format == FORMAT_ASCII)
                texts.set(Make, e);
            break;
        case 0x0110:
            if (e.format == FORMAT_ASCII)
                texts.set(Model, e);
            break;
        case 0x0112:
            if (hasValue(e, FORMAT_SHORT))
                Orientation = shortValue(block, e, le);
            break;
        case 0x0131:
            if (e.format == FORMAT_ASCII)
                texts.set(Software, e);
            break;
        case 0x0132:
            if (e.format == FORMAT_ASCII)
                texts.set(DateTime, e);
            break;
        case 0x8298:
            if (e.format == FORMAT_ASCII)
                texts.set(Copyright, e);
            break;
        case 0x8769:
            hasExif = true;
            exifOffset = e.data;
            break;
        case 0x8825:
            hasGps = true;
            gpsOffset = e.data;
            break;
        default:
            break;
        }
    }
    texts.apply(block);
}

namespace {

// The numbers of the Exif IFD the reader keeps: a rational (double) or a short field, by tag.
struct rationalTag
{
    uint16_t tag;
    double &(*field)(exif_info &);
};
struct shortTag
{
    uint16_t tag;
    uint16_t &(*field)(exif_info &);
};

const rationalTag kRationalTags[] = {
    {0x829A, [](exif_info &x) -> double & { return x.ExposureTime; }},
    {0x829D, [](exif_info &x) -> double & { return x.FNumber; }},
    {0x9201, [](exif_info &x) -> double & { return x.ShutterSpeedValue; }},
    {0x9204, [](exif_info &x) -> double & { return x.ExposureBiasValue; }},
    {0x9206, [](exif_info &x) -> double & { return x.SubjectDistance; }},
    {0x920A, [](exif_info &x) -> double & { return x.FocalLength; }},
    {0xA20E, [](exif_info &x) -> double & { return x.LensInfo.FocalPlaneXResolution; }},
    {0xA20F, [](exif_info &x) -> double & { return x.LensInfo.FocalPlaneYResolution; }},
};
const shortTag kShortTags[] = {
    {0x8822, [](exif_info &x) -> uint16_t & { return x.ExposureProgram; }},
    {0x8827, [](exif_info &x) -> uint16_t & { return x.ISOSpeedRatings; }},
    {0x9207, [](exif_info &x) -> uint16_t & { return x.MeteringMode; }},
    {0xA210, [](exif_info &x) -> uint16_t & { return x.LensInfo.FocalPlaneResolutionUnit; }},
    {0xA405, [](exif_info &x) -> uint16_t & { return x.FocalLengthIn35mm; }},
};

} // namespace

bool exif_info::readExifNumber(const unsigned char *block, const IfdEntry &e, bool le)
{
    for (const rationalTag &t : kRationalTags)
        if (t.tag == e.tag) {
            if (hasValue(e, FORMAT_RATIONAL))
                t.field(*this) = rationalValue(block, e, le);
            return true;
        }
    for (const shortTag &t : kShortTags)
        if (t.tag == e.tag) {
            if (hasValue(e, FORMAT_SHORT))
                t.field(*this) = shortValue(block, e, le);
            return true;
        }
    return false;
}

void exif_info::readExifIfd(const unsigned char *block, size_t length, size_t pos, uint16_t entries)
{
    const bool le = ByteAlign == 1;
    PendingTexts texts;
    for (uint32_t i = 0; i < entries; ++i) {
        const IfdEntry e = parseIfdEntry(block, length, pos + size_t(i) * 12, le);
        if (readExifNumber(block, e, le))
            continue;
        switch (e.tag) {
        case 0x9003:
            if (e.format == FORMAT_ASCII)
                texts.set(DateTimeOriginal, e);
            break;
        case 0x9004:
            if (e.format == FORMAT_ASCII)
                texts.set(DateTimeDigitized, e);
            break;
        case 0x9209:
            if (hasValue(e, FORMAT_SHORT)) {
                const uint16_t v = shortValue(block, e, le);
                Flash.FlashFired = uint8_t(v & 1);
                Flash.FlashReturnedLight = uint16_t((v >> 1) & 3);
                Flash.FlashMode = uint16_t((v >> 3) & 3);
            }
            break;
        case 0x9290:
            if (e.format == FORMAT_ASCII)
                texts.set(SubSecTime, e);
            break;
        case 0x9291:
            if (e.format == FORMAT_ASCII)
                texts.set(SubSecTimeOriginal, e);
            break;
        case 0xA002:
        case 0xA003: {
            uint32_t &size = e.tag == 0xA002 ? ImageWidth : ImageHeight;
            if (hasValue(e, FORMAT_LONG))
                size = longValue(block, e, le);
            else if (hasValue(e, FORMAT_SHORT))
                size = shortValue(block, e, le);
            break;
        }
        case 0xA432:
            if (e.format == FORMAT_RATIONAL) {
                double *const targets[4] = { &LensInfo.FocalLengthMin, &LensInfo.FocalLengthMax,
                                             &LensInfo.FStopMin, &LensInfo.FStopMax };
                for (uint32_t k = 0; k < 4 && k < e.count; ++k)
                    *targets[k] = rationalValue(block, e, le, k);
            }
            break;
        case 0xA433:
            if (e.format == FORMAT_ASCII)
                texts.set(LensInfo.Make, e);
            break;
        case 0xA434:
            if (e.format == FORMAT_ASCII)
                texts.set(LensInfo.Model, e);
            break;
        default:
            break;
        }
    }
    texts.apply(block);
}

void exif_info::readGpsIfd(const unsigned char *block, size_t length, size_t pos, uint16_t entries)
{
    const bool le = ByteAlign == 1;
    bool hasLatitude = false;
    bool hasLongitude = false;
    bool hasAltitude = false;

    // Reads a rational at a data-word offset, leaving the field as it is when it does not fit.
    auto rationalAt = [&](uint32_t offset, uint32_t index, double &field) {
        const uint64_t start = kTiffBase + uint64_t(offset) + uint64_t(index) * 8;
        if (fits(length, start, 8))
            field = readRational(block, size_t(start), le);
    };
    auto readCoord = [&](const IfdEntry &e, Geolocation_t::Coord_t &c) {
        rationalAt(e.data, 0, c.degrees);
        rationalAt(e.data, 1, c.minutes);
        rationalAt(e.data, 2, c.seconds);
    };
    auto isRational = [](const IfdEntry &e) {
        return e.format == FORMAT_RATIONAL || e.format == FORMAT_SRATIONAL;
    };

    for (uint32_t i = 0; i < entries; ++i) {
        const size_t entryPos = pos + size_t(i) * 12;
        const IfdEntry e = readIfdEntryRaw(block, entryPos, le);
        // The first byte of the data word as it stands in the file, whatever the byte order.
        const unsigned char firstByte = block[entryPos + 8];
        switch (e.tag) {
        case 1:
            GeoLocation.LatComponents.direction = firstByte ? char(firstByte) : '?';
            break;
        case 2:
            if (isRational(e) && e.count == 3) {
                readCoord(e, GeoLocation.LatComponents);
                hasLatitude = true;
            }
            break;
        case 3:
            GeoLocation.LonComponents.direction = firstByte ? char(firstByte) : '?';
            break;
        case 4:
            if (isRational(e) && e.count == 3) {
                readCoord(e, GeoLocation.LonComponents);
                hasLongitude = true;
            }
            break;
        case 5:
            GeoLocation.AltitudeRef = firstByte;
            break;
        case 6:
            if (isRational(e)) {
                rationalAt(e.data, 0, GeoLocation.Altitude);
                hasAltitude = true;
            }
            break;
        case 11:
            if (isRational(e))
                rationalAt(e.data, 0, GeoLocation.DOP);
            break;
        default:
            break;
        }
    }

    // Signs are applied after the whole directory, so the order of the tags does not matter.
    auto combine = [](const Geolocation_t::Coord_t &c) {
        return c.degrees + c.minutes / 60 + c.seconds / 3600;
    };
    if (hasLatitude) {
        GeoLocation.Latitude = combine(GeoLocation.LatComponents);
        if (GeoLocation.LatComponents.direction == 'S')
            GeoLocation.Latitude = -GeoLocation.Latitude;
    }
    if (hasLongitude) {
        GeoLocation.Longitude = combine(GeoLocation.LonComponents);
        if (GeoLocation.LonComponents.direction == 'W')
            GeoLocation.Longitude = -GeoLocation.Longitude;
    }
    if (hasAltitude && GeoLocation.AltitudeRef == 1)
        GeoLocation.Altitude = -GeoLocation.Altitude;
}

namespace {

// Reads "yyyy:MM:dd hh:mm:ss" as a wall-clock time. Date and time are read apart so that a time that
// falls into a daylight-saving gap of the local zone still reads.
QString exifDateToText(const std::string &exifText)
{
    QString text = QString::fromUtf8(exifText.data(), int(exifText.size()));
    text.replace(QLatin1Char('-'), QLatin1Char(':'));
    if (text.size() != 19 || text.at(10) != QLatin1Char(' '))
        return QString();
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy:MM:dd"));
    const QTime time = QTime::fromString(text.mid(11), QStringLiteral("hh:mm:ss"));
    if (!date.isValid() || !time.isValid())
        return QString();
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ')
           + time.toString(QStringLiteral("hh:mm:ss"));
}

// The sub-second digits of a text that holds only digits (blanks around them allowed); empty otherwise.
QString subSecondDigits(const std::string &text)
{
    const QString digits = QString::fromLatin1(text.data(), int(text.size())).trimmed();
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return QString();
    }
    return digits;
}

photoCaptureTime timeOfInfo(const exif_info &info)
{
    photoCaptureTime time;
    time.dateTime = exifDateToText(info.DateTimeOriginal.empty() ? info.DateTime : info.DateTimeOriginal);
    if (!time.dateTime.isEmpty()) {
        time.subSecond = subSecondDigits(info.SubSecTimeOriginal);
        if (time.subSecond.isEmpty())
            time.subSecond = subSecondDigits(info.SubSecTime);
    }
    return time;
}

// True when the first APP1 block, searched as parseJpeg does before end, may run past end: its length field or
// its bytes lie beyond end (then end is an end marker inside the block, as a thumbnail's), or beyond the
// available bytes where they do not decide.
bool app1RunsPast(const unsigned char *bytes, size_t available, size_t end)
{
    const size_t known = std::min(available, end);
    for (size_t i = 0; i + 1 < known; ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xE1) {
            if (i + 4 > known)
                return true;
            const size_t blockEnd = i + 2 + size_t(read16(bytes + i + 2, false));
            return blockEnd > end;
        }
    }
    return false;
}

// Past the last FF D9 of the bytes (its FF at the second byte at the earliest); 0 without one.
size_t endMarkerEnd(const unsigned char *bytes, size_t length)
{
    if (length < 3)
        return 0;
    for (size_t i = length - 2; i >= 1; --i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xD9)
            return i + 2;
    }
    return 0;
}

} // namespace

photoCaptureTime photoCaptureTimeOfBytes(const QByteArray &bytes)
{
    exif_info info;
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    const size_t length = size_t(bytes.size());
    int code = info.parseJpeg(data, length);
    // A file cut short: its last end marker is missing, stands before the file's end or lies inside the EXIF
    // block (a thumbnail's); the block at its head may still be whole.
    if (code != exif_info::PARSE_EXIF_SUCCESS && length > 3) {
        const size_t end = endMarkerEnd(data, length);
        if (end != length || app1RunsPast(data, length, end))
            code = info.parseJpegHead(data, length);
    }
    if (code != exif_info::PARSE_EXIF_SUCCESS)
        return photoCaptureTime();
    return timeOfInfo(info);
}

QString photoDateTimeOfBytes(const QByteArray &bytes)
{
    return photoCaptureTimeOfBytes(bytes).dateTime;
}

namespace {

// The first FF E1 of the bytes, or length when there is none.
size_t firstApp1Marker(const unsigned char *bytes, size_t length)
{
    for (size_t i = 0; i + 1 < length; ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xE1)
            return i;
    }
    return length;
}

enum class headVerdict { Undecided, NoExif, Parsed };

// What the whole file's parse gives, decided by the head of a JPEG alone where its marker segments before the
// picture data lie in head: the first FF E1 of head opens the first APP1 segment and its block parses without a
// read past the block (a longer range then reads the same), whatever end marker follows (Parsed, code set); or
// no APP1 segment and no FF E1 stands before the scan (NoExif: the stuffed picture data holds no marker).
headVerdict decideFromHead(const unsigned char *head, size_t length, exif_info &info, int &code)
{
    const size_t firstMarker = firstApp1Marker(head, length);
    size_t pos = 2;
    while (pos + 2 <= length) {
        if (head[pos] != 0xFF)
            return headVerdict::Undecided;
        const unsigned char marker = head[pos + 1];
        if (marker == 0xFF) {
            ++pos;    // fill byte before a marker
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)
            return firstMarker == length ? headVerdict::NoExif : headVerdict::Undecided;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            pos += 2;
            continue;
        }
        if (pos + 4 > length)
            return headVerdict::Undecided;
        const size_t segmentLength = read16(head + pos + 2, false);
        if (marker == 0xE1) {
            if (pos != firstMarker || pos + 2 + segmentLength > length)
                return headVerdict::Undecided;
            if (segmentLength <= 15) {
                code = exif_info::PARSE_EXIF_ERROR_CORRUPT;
                return headVerdict::Parsed;
            }
            const unsigned refusedBefore = t_refusedChecks;
            code = info.parseExifBlock(head + pos + 4, segmentLength - 2);
            return t_refusedChecks == refusedBefore ? headVerdict::Parsed : headVerdict::Undecided;
        }
        if (segmentLength < 2)
            return headVerdict::Undecided;
        pos += 2 + segmentLength;
    }
    return headVerdict::Undecided;
}

// What photoCaptureTimeOfBytes gives for the whole file, from its head and tail where they decide it (the EXIF
// block at the start, the end marker at the end). A file they leave undecided (a head that is no JPEG's marker
// segments, EXIF values outside their block) is read whole when it is no larger than a camera's photo, and dated
// from the EXIF block at its head alone (as a file cut short) when it is. A file larger than any picture file is
// not read: its date is its file's.
photoCaptureTime timeOfOpenFile(QFile &file)
{
    constexpr qint64 kHead = 256 * 1024;
    constexpr qint64 kTail = 64 * 1024;
    constexpr qint64 kWholeRead = 32LL * 1024 * 1024;
    const qint64 size = file.size();
    if (size > kMaxPictureFileBytes)
        return photoCaptureTime();
    if (size <= kHead + kTail)
        return photoCaptureTimeOfBytes(file.readAll());

    const QByteArray head = file.read(kHead);
    if (head.size() != kHead)
        return photoCaptureTime();
    const auto *h = reinterpret_cast<const unsigned char *>(head.constData());
    // Both the whole parse and the head reader refuse a file that does not start a JPEG.
    if (h[0] != 0xFF || h[1] != 0xD8)
        return photoCaptureTime();
    size_t end = 0;   // past the last FF D9
    if (file.seek(size - kTail)) {
        const QByteArray tail = file.read(kTail);
        const auto *t = reinterpret_cast<const unsigned char *>(tail.constData());
        for (qint64 i = qint64(tail.size()) - 2; i >= 0; --i) {
            if (t[i] == 0xFF && t[i + 1] == 0xD9) {
                end = size_t(size - kTail + i + 2);
                break;
            }
        }
    }
    if (end != 0) {
        exif_info info;
        bool complete = false;
        const int code = info.parseJpegPrefix(h, size_t(head.size()), end, complete);
        if (complete && code == exif_info::PARSE_EXIF_SUCCESS)
            return timeOfInfo(info);
        // A failed parse decides alone only where the whole file's would not try the head reader.
        if (complete && end == size_t(size) && !app1RunsPast(h, size_t(head.size()), end))
            return photoCaptureTime();
    }
    exif_info info;
    int code = exif_info::PARSE_EXIF_ERROR_NO_EXIF;
    const headVerdict verdict = decideFromHead(h, size_t(head.size()), info, code);
    if (verdict == headVerdict::NoExif)
        return photoCaptureTime();
    if (verdict == headVerdict::Parsed)
        return code == exif_info::PARSE_EXIF_SUCCESS ? timeOfInfo(info) : photoCaptureTime();
    if (size <= kWholeRead) {
        if (!file.seek(0))
            return photoCaptureTime();
        return photoCaptureTimeOfBytes(file.readAll());
    }
    if (info.parseJpegHead(h, size_t(head.size())) != exif_info::PARSE_EXIF_SUCCESS)
        return photoCaptureTime();
    return timeOfInfo(info);
}

} // namespace

photoCaptureTime photoCaptureTimeOf(const QString &path)
{
    photoCaptureTime result;
    if (path.isEmpty())
        return result;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        result = timeOfOpenFile(file);
    if (result.dateTime.isEmpty()) {
        result = photoCaptureTime();
        const QFileInfo fileInfo(path);
        if (fileInfo.exists())
            result.dateTime = fileInfo.lastModified().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    return result;
}

QString photoDateTime(const QString &path)
{
    return photoCaptureTimeOf(path).dateTime;
}
