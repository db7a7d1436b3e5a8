// Decoded pictures of the sorting cells, kept within a byte budget so that zoom, drag and save steps read a
// picture file once. GUI thread only.
#pragma once

#include <QImage>
#include <QString>

class cellPictureCache
{
public:
    // The picture at path, decoded from its content; null when it cannot be read. A file that changed on disk
    // (time or size) is read again.
    static QImage picture(const QString &path);
    // Forgets path (after it was rewritten or removed), or everything for an empty path.
    static void forget(const QString &path = QString());
    // Bytes of decoded pictures kept at most; the newest picture is kept even when it alone exceeds them.
    static void setBudget(qint64 bytes);
    static qint64 budget();
};
