// libFuzzer harness for the EXIF reader: every input is parsed as a whole JPEG and as a bare APP1 body.
// Built by run_fuzz_exif.sh, not by CMake.
#include "shell/exifinfo.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    exif_info info;
    const int code = info.parseJpeg(size ? data : nullptr, size);
    if (code != 0 && (code < 1982 || code > 1985))
        std::abort();

    const int headCode = info.parseJpegHead(size ? data : nullptr, size);
    if (headCode != 0 && (headCode < 1982 || headCode > 1985))
        std::abort();

    // The same bytes behind "Exif" 00 00, so the directory walk is reached without a JPEG frame.
    std::vector<unsigned char> block(6 + size);
    const unsigned char header[6] = {'E', 'x', 'i', 'f', 0, 0};
    for (size_t i = 0; i < 6; ++i)
        block[i] = header[i];
    for (size_t i = 0; i < size; ++i)
        block[6 + i] = data[i];
    const int blockCode = info.parseExifBlock(block.data(), block.size());
    if (blockCode != 0 && (blockCode < 1983 || blockCode > 1985))
        std::abort();
    return 0;
}
