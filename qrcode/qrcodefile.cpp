/*
 * Makes qrcode_file known to Qt's meta-type system under two names.
 */
#include "qrcode/qrcodefile.h"

void registerQRCodeFileType()
{
    qRegisterMetaType<qrcode_file>();
    qRegisterMetaType<qrcode_file>("struct qrcode_file");
}
