#include "qrcode/qrcodefile.h"

#include "shell/filehelpers.h"

bool compareQRFileTime(const qrcode_file &a, const qrcode_file &b)
{
    return compareDateTime(b.FileDateTime, a.FileDateTime, true);
}

void registerQRCodeFileType()
{
    qRegisterMetaType<qrcode_file>();
    qRegisterMetaType<qrcode_file>("struct qrcode_file");
}
