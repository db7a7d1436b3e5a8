#include "shell/picturefault.h"

#include "shell/coremessages.h"
#include "shell/jpegerrors.h"
#include "shell/picturebounds.h"

#include <cstdint>
#include <cstring>

extern "C" {
#include <jerror.h>
}

pictureFaultText pictureFaultTexts(pictureFault fault)
{
    switch (fault) {
    case pictureFault::None:
        break;
    case pictureFault::Unreadable:
        return {"文件无法读取", "the file cannot be read"};
    case pictureFault::Empty:
        return {"文件为空", "the file is empty"};
    case pictureFault::NotPicture:
        return {"不是图片文件", "not a picture file"};
    case pictureFault::Unsupported:
        return {"图片格式不支持", "unsupported picture format"};
    case pictureFault::TooManyPixels:
        return {"图片像素过多", "too many pixels"};
    case pictureFault::FarTooLarge:
        return {"文件远大于其图片", "the file is far larger than its picture"};
    case pictureFault::Cut:
        return {"图片不完整", "the picture is cut short"};
    case pictureFault::Damaged:
        return {"图片已损坏", "the picture is damaged"};
    }
    return {"", ""};
}

QString pictureFaultShown(pictureFault fault)
{
    const pictureFaultText text = pictureFaultTexts(fault);
    return coreMessages()->langText(text.zh, text.en);
}

namespace {

uint32_t be16(const uchar *p)
{
    return uint32_t(p[0]) << 8 | p[1];
}

uint32_t be32(const uchar *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint32_t le16(const uchar *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}

uint32_t le32(const uchar *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

enum class jpegLayout { Whole, Cut, Broken };

// Walks the marker segments of a JPEG and the picture data after each scan header up to its end marker. Whole
// when it reaches the end marker, Cut when the bytes end first, Broken when something stands where a marker must.
jpegLayout jpegLayoutOf(const uchar *p, size_t n)
{
    size_t pos = 2;
    for (;;) {
        if (pos >= n)
            return jpegLayout::Cut;
        if (p[pos] != 0xFF)
            return jpegLayout::Broken;
        while (pos < n && p[pos] == 0xFF)
            ++pos;   // fill bytes before the marker
        if (pos >= n)
            return jpegLayout::Cut;
        const uchar marker = p[pos++];
        if (marker == 0xD9)
            return jpegLayout::Whole;
        if (marker == 0x00 || marker == 0xD8)
            return jpegLayout::Broken;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;   // markers without a length
        if (n - pos < 2)
            return jpegLayout::Cut;
        const size_t length = be16(p + pos);
        if (length < 2)
            return jpegLayout::Broken;
        if (n - pos < length)
            return jpegLayout::Cut;
        pos += length;
        if (marker != 0xDA)
            continue;
        // Picture data up to the next marker: FF 00 is a data byte FF, FF D0 to FF D7 a restart.
        for (;;) {
            const void *ff = std::memchr(p + pos, 0xFF, n - pos);
            if (!ff)
                return jpegLayout::Cut;
            pos = size_t(static_cast<const uchar *>(ff) - p);
            if (n - pos < 2)
                return jpegLayout::Cut;
            const uchar next = p[pos + 1];
            if (next != 0x00 && (next < 0xD0 || next > 0xD7))
                break;
            pos += 2;
        }
    }
}

// Warnings after which libjpeg's rows hold data it made up or left out.
bool losesData(int code)
{
    return code == JWRN_HIT_MARKER || code == JWRN_HUFF_BAD_CODE || code == JWRN_ARITH_BAD_CODE
           || code == JWRN_MUST_RESYNC || code == JWRN_NOT_SEQUENTIAL || code == JWRN_BOGUS_PROGRESSION;
}

struct jpegWarningLog
{
    jpegErrorManager errors;   // first: libjpeg's err points here
    bool endOfData = false;
    bool lostData = false;
};

void recordWarning(j_common_ptr info, int level)
{
    if (level >= 0)
        return;   // trace messages
    auto *log = reinterpret_cast<jpegWarningLog *>(info->err);
    const int code = info->err->msg_code;
    if (code == JWRN_JPEG_EOF)
        log->endOfData = true;
    else if (losesData(code))
        log->lostData = true;
}

// Nothing with a destructor lives in the function that calls setjmp, so a jump skips no clean-up.
// Decodes every row at an eighth of the size; false when libjpeg gives up or the picture is beyond any camera's.
// unread: the bytes libjpeg had not taken yet when the last row was done; everyScan: the picture came in one scan,
// or it is progressive and its scans brought every bit of every coefficient.
bool readEveryRow(jpeg_decompress_struct *info, jpegWarningLog *log, const uchar *data, size_t size,
                  bool &everyScan, size_t &unread)
{
    if (setjmp(log->errors.jump))
        return false;
    jpeg_mem_src(info, data, static_cast<unsigned long>(size));
    jpeg_read_header(info, TRUE);
    if (qint64(info->image_width) * qint64(info->image_height) > kMaxPicturePixels)
        return false;
    everyScan = !jpeg_has_multiple_scans(info);
    info->scale_num = 1;
    info->scale_denom = 8;
    info->dct_method = JDCT_IFAST;
    info->do_fancy_upsampling = FALSE;
    jpeg_start_decompress(info);
    JSAMPARRAY row = (*info->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE,
                                                info->output_width * JDIMENSION(info->output_components), 1);
    while (info->output_scanline < info->output_height) {
        if (jpeg_read_scanlines(info, row, 1) != 1)
            return false;
    }
    unread = info->src->bytes_in_buffer;
    if (info->progressive_mode && info->coef_bits) {
        everyScan = true;
        for (int c = 0; c < info->num_components; ++c)
            for (int k = 0; k < DCTSIZE2; ++k)
                everyScan = everyScan && info->coef_bits[c][k] == 0;
    }
    return true;
}

pictureFault jpegFault(const uchar *p, size_t n)
{
    const jpegLayout layout = jpegLayoutOf(p, n);
    if (layout == jpegLayout::Whole)
        return pictureFault::None;
    // Some writers leave out the end marker or put bytes between segments; libjpeg reads such a picture whole.
    jpeg_decompress_struct info {};
    jpegWarningLog log;
    info.err = jpegErrors(&log.errors);
    info.err->emit_message = recordWarning;
    jpeg_create_decompress(&info);
    bool everyScan = false;
    size_t unread = n;
    const bool decoded = readEveryRow(&info, &log, p, n, everyScan, unread);
    jpeg_destroy_decompress(&info);
    // Where the data ends early the picture is whole only if no row had to be made up and no scan is missing (a
    // later scan of a progressive picture may be missing without a made-up row). Without an end marker the data
    // must also end where the picture does: zeros filled in after a cut decode as picture data, and leave some over.
    constexpr size_t kEndSlack = 4;   // a marker libjpeg made up, bits it had not taken
    const bool whole = decoded && !log.lostData && (!log.endOfData || everyScan)
                       && (layout != jpegLayout::Cut || log.endOfData || unread <= kEndSlack);
    if (whole)
        return pictureFault::None;
    return layout == jpegLayout::Cut || log.endOfData ? pictureFault::Cut : pictureFault::Damaged;
}

pictureFault pngFault(const uchar *p, size_t n)
{
    size_t pos = 8;
    for (;;) {
        if (n - pos < 8)
            return pictureFault::Cut;
        const uint32_t length = be32(p + pos);
        if (length > 0x7FFFFFFFu)
            return pictureFault::Damaged;
        if (n - pos - 8 < size_t(length) + 4)
            return pictureFault::Cut;
        if (std::memcmp(p + pos + 4, "IEND", 4) == 0)
            return pictureFault::None;
        pos += 12 + size_t(length);
    }
}

pictureFault bmpFault(const uchar *p, size_t n)
{
    if (n < 26)
        return pictureFault::Cut;
    const uint64_t offset = le32(p + 10);
    const uint32_t header = le32(p + 14);
    int64_t width = 0;
    int64_t height = 0;
    uint32_t bits = 0;
    uint32_t compression = 0;
    if (header == 12) {
        width = le16(p + 18);
        height = le16(p + 20);
        bits = le16(p + 24);
    } else if (header >= 40) {
        if (n < 14 + 40)
            return pictureFault::Cut;
        width = int32_t(le32(p + 18));
        height = int32_t(le32(p + 22));
        bits = le16(p + 28);
        compression = le32(p + 30);
    } else {
        return pictureFault::None;
    }
    // Rows of a fixed size only: 0 plain, 3 and 6 bit fields. Compressed rows are the decoder's to check.
    if (compression != 0 && compression != 3 && compression != 6)
        return pictureFault::None;
    if (width <= 0 || height == 0 || bits == 0 || bits > 32)
        return pictureFault::None;
    const uint64_t rowBytes = (uint64_t(width) * bits + 31) / 32 * 4;
    const uint64_t rows = uint64_t(height < 0 ? -height : height);
    return offset + rowBytes * rows > n ? pictureFault::Cut : pictureFault::None;
}

} // namespace

pictureFault pictureDataFault(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    const size_t n = size_t(bytes.size());
    if (n >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF)
        return jpegFault(p, n);
    if (n >= 8 && std::memcmp(p, "\x89PNG\r\n\x1A\n", 8) == 0)
        return pngFault(p, n);
    if (n >= 2 && p[0] == 'B' && p[1] == 'M')
        return bmpFault(p, n);
    return pictureFault::None;
}
