// Why a picture file cannot be read whole (empty, no picture, too large, cut short, damaged), with the cause as the
// program's Chinese/English pair, and the check that a picture file's data runs to the end of its picture.
#pragma once

#include <QByteArray>
#include <QString>

enum class pictureFault {
    None,
    Unreadable,      // the file cannot be opened or read
    Empty,           // the file holds no byte
    NotPicture,      // its header names no picture format
    Unsupported,     // a picture format other than JPEG, PNG and BMP
    TooManyPixels,   // its header declares more pixels than any camera makes (kMaxPicturePixels)
    FarTooLarge,     // the file is far larger than the picture its header declares
    Cut,             // the file ends before its picture does
    Damaged          // its picture data cannot be decoded
};

// The cause as the program's pair; both empty for None.
struct pictureFaultText
{
    const char *zh;
    const char *en;
};
pictureFaultText pictureFaultTexts(pictureFault fault);
// The shown text of the pair (coreMessages()->langText); empty for None.
QString pictureFaultShown(pictureFault fault);

// Whether bytes, a picture file read whole, hold their whole picture: a JPEG whose marker segments and data run to
// its end marker (or, where they do not, that libjpeg decodes to its last row without making data up), a PNG whose
// chunks run to its end chunk, an uncompressed BMP with all its rows. Cut or Damaged when not, None otherwise (and
// for every other content: the decoder decides). Reads only the bytes' structure for a whole picture; any thread.
pictureFault pictureDataFault(const QByteArray &bytes);
