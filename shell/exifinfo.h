// The program's own EXIF reader: parses the APP1 block of a JPEG held in memory into a plain record.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>

// Capture time of a photograph as "yyyy-MM-dd hh:mm:ss": EXIF DateTimeOriginal, DateTime only when
// DateTimeOriginal is empty, otherwise the file's last-modification time (local time). A JPEG cut short
// (no end marker, or a last end marker that is not the file's end or falls inside the EXIF block, as a
// thumbnail's does) is dated by the EXIF block at its start when that block is whole. Empty when the path
// does not exist. Never fails.
// A large file is read in its head and tail only (the EXIF block at the start, the end marker at the end), and
// whole only when they leave its date open and it is no larger than a camera's photo; a file larger than any
// picture file (kMaxPictureFileBytes) is not read at all and gets its modification time.
QString photoDateTime(const QString &path);
// The EXIF capture time of a file's whole content as photoDateTime takes it; empty without a usable one.
QString photoDateTimeOfBytes(const QByteArray &bytes);

// A capture time with the fraction of its second where the EXIF block holds one.
struct photoCaptureTime
{
    QString dateTime;    // as photoDateTime gives it
    // The sub-second digits of the EXIF time ("5" is half a second, "045" 45 ms): SubSecTimeOriginal, else
    // SubSecTime; empty when the time is not from EXIF or the block holds no digits for it.
    QString subSecond;
};
// photoDateTime with the sub-second digits, the file read once.
photoCaptureTime photoCaptureTimeOf(const QString &path);
// The same for a file's whole content; an empty dateTime without a usable EXIF time.
photoCaptureTime photoCaptureTimeOfBytes(const QByteArray &bytes);

class exif_info
{
public:
    // Result codes of parseJpeg and parseExifBlock.
    enum {
        PARSE_EXIF_SUCCESS = 0,
        PARSE_EXIF_ERROR_NO_JPEG = 1982,       // under 4 bytes, no FF D8 at the start or no FF D9
        PARSE_EXIF_ERROR_NO_EXIF = 1983,       // no FF E1 marker, or the block does not begin "Exif" 00 00
        PARSE_EXIF_ERROR_UNKNOWN_BYTEALIGN = 1984,
        PARSE_EXIF_ERROR_CORRUPT = 1985
    };

    // One 12-byte directory entry. For formats 1 to 5 valueOffset is where the values start inside the
    // block (the data word itself when they fit in 4 bytes); bounds are checked once by parseIfdEntry.
    struct IfdEntry
    {
        uint16_t tag = 0;
        uint16_t format = 0;
        uint32_t count = 0;
        uint32_t data = 0;
        size_t valueOffset = 0;
    };

    exif_info();

    void clear();

    // Parses a whole JPEG file; bytes may be null. Returns one of the result codes above.
    int parseJpeg(const unsigned char *bytes, size_t length);
    // parseJpeg of a file whose last FF D9 ends at end, given its first available bytes only. complete is
    // false when the result could depend on bytes not given (then parse the whole file).
    int parseJpegPrefix(const unsigned char *bytes, size_t available, size_t end, bool &complete);
    // Parses the first APP1 block among the marker segments that open a JPEG, before its scan, without
    // looking for the end marker: the EXIF of a file cut short after its header. Result codes as parseJpeg;
    // NO_JPEG only without FF D8 at the start.
    int parseJpegHead(const unsigned char *bytes, size_t length);
    // Parses an APP1 body that begins with "Exif" 00 00; offsets count from the TIFF header at byte 6.
    int parseExifBlock(const unsigned char *bytes, size_t length);

    // Steps of parseExifBlock, public so they can be checked on their own. pos is a block offset.
    // parseIfdEntry sets the tag to 0xFF when the entry or its values do not fit or the format is unknown.
    static IfdEntry parseIfdEntry(const unsigned char *block, size_t length, size_t pos, bool littleEndian);
    // Reads tag, format, count and data word; the caller guarantees pos + 12 <= block length.
    static IfdEntry readIfdEntryRaw(const unsigned char *block, size_t pos, bool littleEndian);
    // Unsigned numerator / denominator at pos; 0 when the denominator is 0. Caller checks pos + 8 <= length.
    static double readRational(const unsigned char *block, size_t pos, bool littleEndian);

    uint8_t ByteAlign = 0;                 // 1 little-endian ("II"), 0 big-endian ("MM")
    std::string ImageDescription;
    std::string Make;
    std::string Model;
    uint16_t Orientation = 0;
    uint16_t BitsPerSample = 0;
    std::string Software;
    std::string DateTime;
    std::string DateTimeOriginal;
    std::string DateTimeDigitized;
    std::string SubSecTimeOriginal;
    std::string SubSecTime;                // the fraction of DateTime's second
    std::string Copyright;
    double ExposureTime = 0;
    double FNumber = 0;
    uint16_t ExposureProgram = 0;
    uint16_t ISOSpeedRatings = 0;
    double ShutterSpeedValue = 0;
    double ExposureBiasValue = 0;
    double SubjectDistance = 0;
    double FocalLength = 0;
    uint16_t FocalLengthIn35mm = 0;
    struct {
        uint8_t FlashFired = 0;                // 0 or 1
        uint16_t FlashReturnedLight = 0;
        uint16_t FlashMode = 0;
    } Flash;
    uint16_t MeteringMode = 0;
    uint32_t ImageWidth = 0;
    uint32_t ImageHeight = 0;

    struct Geolocation_t {
        double Latitude = 0;                   // degrees, negative south
        double Longitude = 0;                  // degrees, negative west
        double Altitude = 0;                   // metres, negative below the reference
        uint8_t AltitudeRef = 0;
        double DOP = 0;
        struct Coord_t {
            double degrees = 0;
            double minutes = 0;
            double seconds = 0;
            char direction = '?';
        } LatComponents, LonComponents;
    } GeoLocation;

    struct LensInfo_t {
        double FStopMin = 0;
        double FStopMax = 0;
        double FocalLengthMin = 0;
        double FocalLengthMax = 0;
        double FocalPlaneXResolution = 0;
        double FocalPlaneYResolution = 0;
        uint16_t FocalPlaneResolutionUnit = 0;
        std::string Make;
        std::string Model;
    } LensInfo;

private:
    void readIfd0(const unsigned char *block, size_t length, size_t pos, uint16_t entries,
                  bool &hasExif, uint32_t &exifOffset, bool &hasGps, uint32_t &gpsOffset);
    void readExifIfd(const unsigned char *block, size_t length, size_t pos, uint16_t entries);
    // A rational or short number of the Exif IFD kept by tag; false for another tag.
    bool readExifNumber(const unsigned char *block, const IfdEntry &e, bool le);
    void readGpsIfd(const unsigned char *block, size_t length, size_t pos, uint16_t entries);
};
