// The readers of outside input as fuzz targets: one function per target, shared by the libFuzzer programs
// and by the test that replays the kept inputs. Each aborts when a reader breaks its contract.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace fuzz {

using Target = int (*)(const uint8_t *data, size_t size);

// Sets up once per process: a core application, fixed file keys, a sandbox folder with a patients folder,
// a staging folder and an open patient database. Returns the sandbox's root.
QString init();

int imageZoo(const uint8_t *data, size_t size);
int imageAlign(const uint8_t *data, size_t size);
int pptAlign(const uint8_t *data, size_t size);
int predictReply(const uint8_t *data, size_t size);
int qrText(const uint8_t *data, size_t size);
int qrPhoto(const uint8_t *data, size_t size);
int jpegDecoder(const uint8_t *data, size_t size);
int recordFile(const uint8_t *data, size_t size);
int patientConfig(const uint8_t *data, size_t size);
int package(const uint8_t *data, size_t size);

// The target of a corpus folder name ("imagezoo", "jpegdecoder", ...); null for an unknown name.
Target targetNamed(const QString &name);

// Key pair 1's enciphered frame of plain (zero-padded): the whole-file form of a deciphered text.
QByteArray encipher(const QByteArray &plain);

} // namespace fuzz
