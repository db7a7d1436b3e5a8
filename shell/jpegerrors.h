// libjpeg error handling for decoders that must never end the program: a fatal error jumps back to the
// caller's setjmp, warnings are dropped (a truncated file decodes as far as it goes, as Qt's reader does).
#pragma once

#include <csetjmp>
#include <cstdio>

extern "C" {
#include <jpeglib.h>
}

struct jpegErrorManager
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

[[noreturn]] inline void jpegErrorExit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<jpegErrorManager *>(info->err)->jump, 1);
}

inline void jpegDropMessage(j_common_ptr) {}

// Sets err up; the result goes into the decompressor's err. A caller that may fail calls setjmp(err->jump) first.
inline jpeg_error_mgr *jpegErrors(jpegErrorManager *err)
{
    jpeg_error_mgr *pub = jpeg_std_error(&err->pub);
    pub->error_exit = jpegErrorExit;
    pub->output_message = jpegDropMessage;
    return pub;
}
