/*
 * Decodes a JPEG held in memory to 8-bit gray rows at a reduced scale through libjpeg. The
 * constructor reads just the header and settles the size; read then prepares the rows and
 * decodeInto parses the header afresh and fills them. Given a block store, decodeInto puts three
 * functions of its own into libjpeg's memory manager, and these find their shared state through
 * client_data. libjpeg errors jump back to the setjmp in readHeader or decodeRows and become a
 * false result, after which the decompressor is still destroyed.
 */
#include "qrcode/grayjpegreader.h"

#include "shell/jpegerrors.h"

#include <cstring>
#include <new>

extern "C" {
#include <jerror.h>
}

// The layout of libjpeg's JBLOCK, aligned for its SIMD code.
struct alignas(64) grayJpegReader::keptMemory::block
{
    JCOEF coefficients[DCTSIZE2];
};
// With two-byte coefficients a block takes 128 bytes, a multiple of 64, so the alignment adds no
// padding and consecutive blocks can be walked as a JBLOCK row.
static_assert(sizeof(grayJpegReader::keptMemory::block) == sizeof(JBLOCK), "a block is a JBLOCK");

namespace {

using blockStore = std::vector<grayJpegReader::keptMemory::block>;

// libjpeg's whole-picture coefficient arrays in a store the caller keeps. libjpeg asks for them (a progressive
// JPEG, or one whose components come in scans of their own) through its memory manager, which would give fresh
// memory for every picture; these three methods stand in for its own and keep its rules (rows made defined in
// order, zeroed on first access when asked for).
struct keptBlockArray
{
    JBLOCKARRAY rows;   // null until realized
    JDIMENSION rowCount;
    JDIMENSION blocksPerRow;
    JDIMENSION maxAccess;
    // Rows below this one have been handed to a writer; it moves only on writable access.
    JDIMENSION firstUndefinedRow;
    boolean preZero;
    keptBlockArray *next;
};

struct keptArrays
{
    blockStore *store;
    keptBlockArray *arrays;   // those asked for by the picture being decoded
    // libjpeg's own realize function, still needed for the virtual arrays that are not replaced
    // here.
    void (*realizeOthers)(j_common_ptr info);
};

keptArrays *keptArraysOf(j_common_ptr info)
{
    return static_cast<keptArrays *>(info->client_data);
}

jvirt_barray_ptr requestKeptArray(j_common_ptr info, int pool, boolean preZero, JDIMENSION blocksPerRow,
                                  JDIMENSION rowCount, JDIMENSION maxAccess)
{
    if (pool != JPOOL_IMAGE)
        ERREXIT1(info, JERR_BAD_POOL_ID, pool);
    // The record comes from the image pool, so libjpeg frees it even when an error jumps out of
    // the decoding.
    auto *array = static_cast<keptBlockArray *>((*info->mem->alloc_small)(info, JPOOL_IMAGE, sizeof(keptBlockArray)));
    keptArrays *kept = keptArraysOf(info);
    *array = keptBlockArray{nullptr, rowCount, blocksPerRow, maxAccess, 0, preZero, kept->arrays};
    kept->arrays = array;
    return reinterpret_cast<jvirt_barray_ptr>(array);
}

// Works in two passes: the first adds up the blocks of arrays without rows, the second gives each
// its share of the store. Arrays of 5000 and then 1250 blocks need 6250; as the list runs newest
// first, the second takes blocks 0 to 1249 and the first starts at 1250.
void realizeKeptArrays(j_common_ptr info)
{
    keptArrays *kept = keptArraysOf(info);
    kept->realizeOthers(info);
    size_t blocks = 0;
    // Rows given out by an earlier call may point into the store, so a later call must neither
    // resize it nor place new arrays at its start.
    bool someRealized = false;
    for (const keptBlockArray *array = kept->arrays; array; array = array->next) {
        if (array->rows) {
            someRealized = true;
            continue;
        }
        const size_t size = size_t(array->rowCount) * size_t(array->blocksPerRow);
        // Dividing back shows whether the product wrapped around where size_t is narrow.
        if (array->blocksPerRow != 0 && size / array->blocksPerRow != array->rowCount)
            ERREXIT(info, JERR_WIDTH_OVERFLOW);
        blocks += size;
    }
    if (blocks == 0)
        return;
    // The store is used from its start when no array lives in it yet; otherwise libjpeg's own memory serves.
    bool inStore = !someRealized;
    if (inStore && kept->store->size() < blocks) {
        try {
            // Nothing in the store is needed any more: a fresh one, not a copy.
            *kept->store = blockStore();
            // A failed allocation is caught here, so the exception does not pass through libjpeg's
            // C code, and decoding goes on in libjpeg's memory.
            kept->store->resize(blocks);
        } catch (const std::bad_alloc &) {
            *kept->store = blockStore();
            inStore = false;
        }
    }
    size_t used = 0;
    for (keptBlockArray *array = kept->arrays; array; array = array->next) {
        if (array->rows)
            continue;
        if (!inStore) {
            array->rows = (*info->mem->alloc_barray)(info, JPOOL_IMAGE, array->blocksPerRow, array->rowCount);
            continue;
        }
        // Only the table of row pointers comes from the pool; the coefficients themselves stay in
        // the store.
        auto rows = static_cast<JBLOCKARRAY>(
            (*info->mem->alloc_small)(info, JPOOL_IMAGE, size_t(array->rowCount) * sizeof(JBLOCKROW)));
        for (JDIMENSION row = 0; row < array->rowCount; ++row) {
            rows[row] = reinterpret_cast<JBLOCKROW>(kept->store->data() + used);
            used += array->blocksPerRow;
        }
        array->rows = rows;
    }
}

JBLOCKARRAY accessKeptArray(j_common_ptr info, jvirt_barray_ptr handle, JDIMENSION startRow, JDIMENSION rowCount,
                            boolean writable)
{
    auto *array = reinterpret_cast<keptBlockArray *>(handle);
    const JDIMENSION endRow = startRow + rowCount;
    // The sum is unsigned: an end below the start means it wrapped around.
    if (endRow > array->rowCount || endRow < startRow || rowCount > array->maxAccess || !array->rows)
        ERREXIT(info, JERR_BAD_VIRTUAL_ACCESS);
    // With four rows defined, a writer asking for rows 4 to 7 has them zeroed if preZero is set
    // and moves the mark to 8; asking again leaves their contents alone.
    if (array->firstUndefinedRow < endRow) {
        JDIMENSION undefinedRow = array->firstUndefinedRow;
        if (undefinedRow < startRow) {
            // A writer may not skip rows; a reader may read ahead.
            if (writable)
                ERREXIT(info, JERR_BAD_VIRTUAL_ACCESS);
            undefinedRow = startRow;
        }
        if (writable)
            array->firstUndefinedRow = endRow;
        // The store still holds coefficients of earlier pictures, so this zeroing is what keeps
        // them out. Without preZero a writer gets the old contents and has to fill them.
        if (array->preZero) {
            for (; undefinedRow < endRow; ++undefinedRow)
                std::memset(array->rows[undefinedRow], 0, size_t(array->blocksPerRow) * sizeof(JBLOCK));
        } else if (!writable) {
            ERREXIT(info, JERR_BAD_VIRTUAL_ACCESS);
        }
    }
    return array->rows + startRow;
}

bool looksLikeJpeg(const QByteArray &bytes)
{
    // The casts matter where char is signed: 0xFF would otherwise compare as -1.
    return bytes.size() > 3 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xD8 && uchar(bytes[2]) == 0xFF;
}

// Nothing with a destructor lives in the functions that call setjmp, so a jump skips no clean-up.

bool readHeader(jpeg_decompress_struct *info, jpegErrorManager *err, const QByteArray &bytes)
{
    if (setjmp(err->jump))
        return false;
    // libjpeg reads these bytes in place, so they must stay alive until decoding ends.
    jpeg_mem_src(info, reinterpret_cast<const unsigned char *>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(info, TRUE);
    return true;
}

bool decodeRows(jpeg_decompress_struct *info, jpegErrorManager *err, uchar *bits, qsizetype bytesPerLine, int width,
                int height)
{
    if (setjmp(err->jump))
        return false;
    // The caller sized its rows from scaledSize, so a different output size or more than one byte
    // per pixel would write past them.
    if (!jpeg_start_decompress(info) || int(info->output_width) != width || int(info->output_height) != height
        || info->output_components != 1)
        return false;
    while (info->output_scanline < info->output_height) {
        // libjpeg advances output_scanline itself; bytesPerLine may be larger than the width
        // because of padding.
        JSAMPROW row = bits + qsizetype(info->output_scanline) * bytesPerLine;
        if (jpeg_read_scanlines(info, &row, 1) != 1)
            return false;
    }
    jpeg_finish_decompress(info);
    return true;
}

} // namespace

grayJpegReader::grayJpegReader(const QByteArray &bytes)
    : m_bytes(bytes)
{
    // m_size stays invalid on this and every other failure, which is what isValid reports.
    if (!looksLikeJpeg(m_bytes))
        return;
    jpeg_decompress_struct info {};
    jpegErrorManager err {};
    info.err = jpegErrors(&err);
    jpeg_create_decompress(&info);
    if (readHeader(&info, &err, m_bytes)) {
        const qint64 width = info.image_width;
        const qint64 height = info.image_height;
        if (width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && width * height <= kMaxPixels)
            m_size = QSize(int(width), int(height));
    }
    jpeg_destroy_decompress(&info);
}

QSize grayJpegReader::scaledSize(int denominator) const
{
    if (!isValid() || denominator < 1)
        return QSize();
    // Rounds up: a side of 1001 at denominator 8 gives 1008 / 8 = 126.
    return QSize((m_size.width() + denominator - 1) / denominator, (m_size.height() + denominator - 1) / denominator);
}

// Defined here, where block is complete, because the vector of blocks needs its full type.
grayJpegReader::keptMemory::keptMemory() = default;

grayJpegReader::keptMemory::~keptMemory() = default;

qint64 grayJpegReader::keptMemory::bytes() const
{
    return qint64(m_pixels.size()) + qint64(m_blocks.size()) * qint64(sizeof(block));
}

bool grayJpegReader::decodeInto(int denominator, uchar *bits, qsizetype bytesPerLine,
                                std::vector<keptMemory::block> *blocks) const
{
    const QSize size = scaledSize(denominator);
    jpeg_decompress_struct info {};
    jpegErrorManager err {};
    info.err = jpegErrors(&err);
    jpeg_create_decompress(&info);
    // The original realize function must be saved before it is replaced below. This state is
    // local, so it serves one decode and outlives the decompressor's use of it.
    keptArrays kept {blocks, nullptr, info.mem->realize_virt_arrays};
    if (blocks) {
        info.client_data = &kept;
        info.mem->request_virt_barray = requestKeptArray;
        info.mem->realize_virt_arrays = realizeKeptArrays;
        info.mem->access_virt_barray = accessKeptArray;
    }
    bool ok = readHeader(&info, &err, m_bytes);
    if (ok) {
        // These settings belong between the header, whose reading resets them to defaults, and the
        // start of decompression, which uses them.
        info.out_color_space = JCS_GRAYSCALE;
        info.scale_num = 1;
        info.scale_denom = unsigned(denominator);
        info.dct_method = JDCT_ISLOW;
        ok = decodeRows(&info, &err, bits, bytesPerLine, size.width(), size.height());
    }
    jpeg_destroy_decompress(&info);
    return ok;
}

QImage grayJpegReader::read(int denominator) const
{
    if (!isValid() || (denominator != 1 && denominator != 2 && denominator != 4 && denominator != 8))
        return QImage();
    QImage image(scaledSize(denominator), QImage::Format_Grayscale8);
    if (image.isNull())
        return image;
    // A decode that fails midway has filled some rows, so the partial image is dropped.
    return decodeInto(denominator, image.bits(), image.bytesPerLine(), nullptr) ? image : QImage();
}

QImage grayJpegReader::read(int denominator, keptMemory &memory) const
{
    if (!isValid() || (denominator != 1 && denominator != 2 && denominator != 4 && denominator != 8))
        return QImage();
    const QSize size = scaledSize(denominator);
    // Rows padded to four bytes, as QImage lays out a picture of its own.
    const qsizetype bytesPerLine = (qsizetype(size.width()) + 3) & ~qsizetype(3);
    // A width of 1001 gives rows of 1004 bytes, so 750 rows take 753000.
    const size_t bytes = size_t(bytesPerLine) * size_t(size.height());
    std::vector<uchar> &pixels = memory.m_pixels;
    if (pixels.size() < bytes) {
        try {
            // The old rows are not needed: fresh memory, not a copy.
            pixels = std::vector<uchar>();
            pixels.resize(bytes);
        } catch (const std::bad_alloc &) {
            pixels = std::vector<uchar>();
            return QImage();
        }
    }
    // Earlier pictures showing this memory are overwritten even when the decode fails.
    if (!decodeInto(denominator, pixels.data(), bytesPerLine, &memory.m_blocks))
        return QImage();
    return QImage(pixels.data(), size.width(), size.height(), int(bytesPerLine), QImage::Format_Grayscale8);
}
