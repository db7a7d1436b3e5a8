// Decodes one picture file a band of rows at a time, so that the GUI thread can spread a large decode over idle
// moments. JPEG files are read row by row through libjpeg; other formats, and JPEG files libjpeg refuses, are read
// whole by QImageReader in one step. The result equals QImageReader's decode of the file.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

class incrementalPictureDecoder
{
public:
    // Nothing is read before the first step or the first question about the picture.
    explicit incrementalPictureDecoder(const QString &path);
    ~incrementalPictureDecoder();
    incrementalPictureDecoder(const incrementalPictureDecoder &) = delete;
    incrementalPictureDecoder &operator=(const incrementalPictureDecoder &) = delete;

    // Decodes for about budgetMs milliseconds (at least one band of rows); true once the decode has ended,
    // with a picture or a failure.
    bool step(int budgetMs);
    // Decodes what is left; true when a picture came out.
    bool finish();

    bool isDone() const;
    // The whole picture once done; null before that and when the file cannot be read.
    QImage image() const;
    // The picture's size from the file's header; invalid when it cannot be read.
    QSize size() const;
    // Bytes the decoded picture takes (0 when unknown).
    qint64 expectedBytes() const;
    const QString &path() const;

private:
    struct state;
    std::unique_ptr<state> d;
};
