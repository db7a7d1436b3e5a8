// Tests of the AES block cipher against the FIPS-197 and SP 800-38A known-answer vectors.
#include "shell/aes.h"

#include "common/teststartup.h"

#include <QByteArray>
#include <QtTest>

#include <vector>

namespace {

// Four blocks of 16 bytes in hex, joined by the compiler into one string. More than one block is
// needed to see the chaining at work.
const char kSpPlain[] = "6bc1bee22e409f96e93d7e117393172a"
                        "ae2d8a571e03ac9c9eb76fac45af8e51"
                        "30c81c46a35ce411e5fbc1191a0a52ef"
                        "f69f2445df4f9b17ad2b417be66c3710";
// The start vector of the CBC examples, in hex like the plain text; both are decoded with
// fromHex() where they are used.
const char kSpIv[] = "000102030405060708090a0b0c0d0e0f";

// Chooses by length in bytes: 32 gives AES-256, 24 gives AES-192, and every other length, 16
// included, gives AES-128.
int keyTypeFor(const QByteArray &key)
{
    return key.size() == 32 ? AES_KEY_256 : key.size() == 24 ? AES_KEY_192 : AES_KEY_128;
}

// Runs one CBC pass over a copy of the data and returns it. Each call sets up its own context, so
// the chain starts from iv and nothing carries over from an earlier call.
QByteArray cbc(const QByteArray &key, const QByteArray &iv, QByteArray data, bool encrypt)
{
    aes_context ctx;
    aes_init(&ctx, reinterpret_cast<const unsigned char *>(key.constData()),
             reinterpret_cast<const unsigned char *>(iv.constData()), keyTypeFor(key));
    // data() detaches the byte array from the caller's, so the transformation in place changes
    // only this copy.
    auto *buf = reinterpret_cast<unsigned char *>(data.data());
    if (encrypt)
        aes_cbc_encrypt(&ctx, buf, size_t(data.size()));
    else
        aes_cbc_decrypt(&ctx, buf, size_t(data.size()));
    return data;
}

} // namespace

// The known-answer tests pin single blocks and whole CBC messages to published results. The later
// tests then use cbc() as their reference for calls in pieces and for lengths that are not a
// multiple of 16, so read a failure of the known answers first.
class tst_aes : public QObject
{
    Q_OBJECT

private slots:
    void fipsAppendixC_data();
    void fipsAppendixC();
    void sp80038aCbc_data();
    void sp80038aCbc();
    void keySchedule();
    void chainingAcrossCalls_data();
    void chainingAcrossCalls();
    void partialBlockUntouched();
};

// The rounds follow from the key length in 32-bit words plus 6: 4 + 6 = 10, 6 + 6 = 12 and 8 + 6 =
// 14.
void tst_aes::fipsAppendixC_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("cipher");
    QTest::addColumn<int>("rounds");
    QTest::newRow("C.1 AES-128") << QByteArray::fromHex("000102030405060708090a0b0c0d0e0f")
                                 << QByteArray::fromHex("69c4e0d86a7b0430d8cdb78070b4c55a") << 10;
    QTest::newRow("C.2 AES-192") << QByteArray::fromHex("000102030405060708090a0b0c0d0e0f1011121314151617")
                                 << QByteArray::fromHex("dda97ca4864cdfe06eaf70a0ec0d7191") << 12;
    QTest::newRow("C.3 AES-256")
        << QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f")
        << QByteArray::fromHex("8ea2b7ca516745bfeafc49904b496089") << 14;
}

// Checks the block functions directly and then again by way of cbc(), with one plain block for the
// three key lengths.
void tst_aes::fipsAppendixC()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, cipher);
    QFETCH(int, rounds);
    const QByteArray plain = QByteArray::fromHex("00112233445566778899aabbccddeeff");

    aes_context ctx;
    const unsigned char zeroIv[16] = {};
    aes_init(&ctx, reinterpret_cast<const unsigned char *>(key.constData()), zeroIv, keyTypeFor(key));
    QCOMPARE(ctx.rounds, rounds);
    // A word has 4 bytes, so keys of 16, 24 and 32 bytes give 4, 6 and 8 words.
    QCOMPARE(ctx.keyWords, key.size() / 4);

    unsigned char block[16];
    aes_encrypt_block(&ctx, reinterpret_cast<const unsigned char *>(plain.constData()), block);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(block), 16), cipher);
    // Input and output are the same buffer here, so decrypting a block in place has to work too.
    aes_decrypt_block(&ctx, block, block);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(block), 16), plain);

    // A single CBC block from a zero IV is the plain block transform.
    const QByteArray zero(16, '\0');
    QCOMPARE(cbc(key, zero, plain, true), cipher);
    QCOMPARE(cbc(key, zero, cipher, false), plain);
}

void tst_aes::sp80038aCbc_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("cipher");
    QTest::addColumn<bool>("encrypt");
    const QByteArray k128 = QByteArray::fromHex("2b7e151628aed2a6abf7158809cf4f3c");
    const QByteArray k192 = QByteArray::fromHex("8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b");
    const QByteArray k256 = QByteArray::fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    const QByteArray c128 = QByteArray::fromHex("7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
                                                "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7");
    const QByteArray c192 = QByteArray::fromHex("4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a"
                                                "571b242012fb7ae07fa9baac3df102e008b0e27988598881d920a9e64f5615cd");
    const QByteArray c256 = QByteArray::fromHex("f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
                                                "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b");
    // Each key and cipher text is used twice, once per direction. The plain text and the IV are
    // the same in the six rows and are therefore no columns.
    QTest::newRow("F.2.1 CBC-AES128.Encrypt") << k128 << c128 << true;
    QTest::newRow("F.2.2 CBC-AES128.Decrypt") << k128 << c128 << false;
    QTest::newRow("F.2.3 CBC-AES192.Encrypt") << k192 << c192 << true;
    QTest::newRow("F.2.4 CBC-AES192.Decrypt") << k192 << c192 << false;
    QTest::newRow("F.2.5 CBC-AES256.Encrypt") << k256 << c256 << true;
    QTest::newRow("F.2.6 CBC-AES256.Decrypt") << k256 << c256 << false;
}

void tst_aes::sp80038aCbc()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, cipher);
    QFETCH(bool, encrypt);
    const QByteArray plain = QByteArray::fromHex(kSpPlain);
    const QByteArray iv = QByteArray::fromHex(kSpIv);
    // Compared as hex so that a failure prints readable text.
    if (encrypt)
        QCOMPARE(cbc(key, iv, plain, true).toHex(), cipher.toHex());
    else
        QCOMPARE(cbc(key, iv, cipher, false).toHex(), plain.toHex());
}

void tst_aes::keySchedule()
{
    // FIPS-197 appendix A.1: the last round key word of the 128-bit example key.
    const QByteArray key = QByteArray::fromHex("2b7e151628aed2a6abf7158809cf4f3c");
    // The other 13 bytes are zero.
    const unsigned char iv[16] = { 1, 2, 3 };
    aes_context ctx;
    aes_init(&ctx, reinterpret_cast<const unsigned char *>(key.constData()), iv, AES_KEY_128);
    // AES-128 needs 4 words for each of 10 rounds and 4 more for the start, 44 in all, so 43 is
    // the last index.
    QCOMPARE(ctx.roundKeys[43], 0xb6630ca6u);
    // aes_init() has to leave the IV unchanged in the context, as the first CBC block starts from
    // it.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(ctx.iv), 16),
             QByteArray(reinterpret_cast<const char *>(iv), 16));

    // Any key type other than 2 and 3 is AES-128.
    aes_init(&ctx, reinterpret_cast<const unsigned char *>(key.constData()), iv, 0);
    QCOMPARE(ctx.rounds, 10);
    QCOMPARE(ctx.roundKeys[43], 0xb6630ca6u);
    // The same context is set up again and again here, so each aes_init() has to replace what the
    // one before left behind.
    aes_init(&ctx, reinterpret_cast<const unsigned char *>(key.constData()), iv, 7);
    QCOMPARE(ctx.keyWords, 4);
}

void tst_aes::chainingAcrossCalls_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::newRow("128") << QByteArray::fromHex("2b7e151628aed2a6abf7158809cf4f3c");
    QTest::newRow("256") << QByteArray::fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
}

// A message handed over in pieces must give the same result as in one call. For this the context
// has to carry the last cipher block from call to call as the next IV.
void tst_aes::chainingAcrossCalls()
{
    QFETCH(QByteArray, key);
    const QByteArray plain = QByteArray::fromHex(kSpPlain);
    const QByteArray iv = QByteArray::fromHex(kSpIv);
    const QByteArray whole = cbc(key, iv, plain, true);

    // Block by block through one context gives the same chain; the context IV ends as the last cipher block.
    aes_context ctx;
    aes_init(&ctx, reinterpret_cast<const unsigned char *>(key.constData()),
             reinterpret_cast<const unsigned char *>(iv.constData()), keyTypeFor(key));
    QByteArray chained;
    // The 64 bytes are handed over in four calls, at 0, 16, 32 and 48.
    for (int pos = 0; pos < plain.size(); pos += 16) {
        QByteArray block = plain.mid(pos, 16);
        aes_cbc_encrypt(&ctx, reinterpret_cast<unsigned char *>(block.data()), 16);
        chained += block;
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(ctx.iv), 16), block);
    }
    QCOMPARE(chained, whole);

    // Set up anew because the loop left the last cipher block in the context, while decrypting has
    // to begin from the original IV.
    aes_init(&ctx, reinterpret_cast<const unsigned char *>(key.constData()),
             reinterpret_cast<const unsigned char *>(iv.constData()), keyTypeFor(key));
    // left() and mid() give copies, so whole still holds the cipher text for the checks after the
    // decryption in place.
    QByteArray first = whole.left(32);
    QByteArray second = whole.mid(32);
    aes_cbc_decrypt(&ctx, reinterpret_cast<unsigned char *>(first.data()), 32);
    // Two blocks are decrypted, so the next IV is the second cipher block, bytes 16 to 31. It has
    // to be kept before the plain text overwrites it in the buffer.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(ctx.iv), 16), whole.mid(16, 16));
    aes_cbc_decrypt(&ctx, reinterpret_cast<unsigned char *>(second.data()), 32);
    QCOMPARE(first + second, plain);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(ctx.iv), 16), whole.right(16));
}

void tst_aes::partialBlockUntouched()
{
    // Only whole blocks are transformed; the heap buffer is exactly len bytes so ASan sees any overrun.
    const QByteArray key = QByteArray::fromHex("2b7e151628aed2a6abf7158809cf4f3c");
    const QByteArray iv = QByteArray::fromHex(kSpIv);
    // 16 + 5 = 21 bytes: one whole block and a tail that is too short for a second.
    const QByteArray plain = QByteArray::fromHex(kSpPlain).left(16) + QByteArray("tail!");
    // In the decrypting pass the plain text simply serves as input; the result means nothing and
    // is only compared with that of cbc().
    for (bool encrypt : { true, false }) {
        std::vector<unsigned char> buf(plain.begin(), plain.end());
        aes_context ctx;
        aes_init(&ctx, reinterpret_cast<const unsigned char *>(key.constData()),
                 reinterpret_cast<const unsigned char *>(iv.constData()), AES_KEY_128);
        if (encrypt)
            aes_cbc_encrypt(&ctx, buf.data(), buf.size());
        else
            aes_cbc_decrypt(&ctx, buf.data(), buf.size());
        const QByteArray out(reinterpret_cast<const char *>(buf.data()), int(buf.size()));
        QCOMPARE(out.mid(16), QByteArray("tail!"));
        // The first block must come out as if the tail were not there.
        QCOMPARE(out.left(16), cbc(key, iv, plain.left(16), encrypt));
    }
}

VEXILO_TEST_APPLESS_MAIN(tst_aes)
#include "tst_aes.moc"
