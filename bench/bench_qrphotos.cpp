// Benchmark of finding the QR code photos of a shoot: QRPhotoReader over a folder of 12 MP camera-like JPEGs
// among which some are photographed patient codes, beside zbarimg over the same files in the same run. Not a
// test: it prints figures and checks that both find the same codes.
//   bench_qrphotos [folder] [photos] [code photos] [width] [height]
// The folder is filled once (kept for later runs when it already holds the set).
#include "qrcode/qrphotoreader.h"
#include "qrphotofixture.h"
#include "resources/vexiloresources.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMap>
#include <QProcess>

#include <cstdio>

namespace {

QString codeText(int i)
{
    static const char *const names[] = {"张晓燕", "欧阳明德", "李雷", "韩梅梅", "王小二", "赵钱孙", "周吴郑王",
                                        "司马相如", "诸葛孔明", "上官婉儿"};
    return QStringLiteral("%1,HX-%2,19%3-03-07,%4,欧阳医生,2024-05-01 09:%5:00")
        .arg(QString::fromUtf8(names[i % 10]))
        .arg(1000 + i)
        .arg(70 + i % 30)
        .arg(i % 2)
        .arg(10 + i % 50, 2, 10, QLatin1Char('0'));
}

// Which of the photos show a code: spread evenly through the shoot.
bool isCodeIndex(int index, int photos, int codes)
{
    if (codes <= 0)
        return false;
    const int step = photos / codes;
    return index % step == step / 2 && index / step < codes;
}

bool makeSet(const QString &folder, int photos, int codes, int width, int height, QMap<QString, QString> &expected)
{
    QDir().mkpath(folder);
    int made = 0;
    for (int i = 0, code = 0; i < photos; ++i) {
        const QString path = QDir(folder).filePath(QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
        const bool isCode = isCodeIndex(i, photos, codes);
        if (isCode)
            expected.insert(path, codeText(code));
        if (QFileInfo::exists(path)) {
            code += isCode ? 1 : 0;
            continue;
        }
        // Codes fill 20 to 38 % of the picture's height, turned by 2 to 8 degrees either way.
        const QImage image = isCode ? QRPhotoFixture::photographedCode(codeText(code), width, height,
                                                                       (code % 2 ? -1 : 1) * (2.0 + code % 7),
                                                                       0.20 + 0.02 * (code % 10), quint32(i + 1))
                                    : QRPhotoFixture::plainPhoto(width, height, quint32(i + 1));
        code += isCode ? 1 : 0;
        if (!image.save(path, "JPG", 90))
            return false;
        ++made;
    }
    if (made > 0)
        std::printf("made %d photos in %s\n", made, qPrintable(folder));
    return true;
}

// zbarimg on each file (QR codes only, the bytes as they are): file -> decoded text.
QMap<QString, QString> runZbar(const QStringList &files, qint64 &ms)
{
    QMap<QString, QString> found;
    QElapsedTimer timer;
    timer.start();
    for (const QString &file : files) {
        QProcess zbar;
        zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("-q"), QStringLiteral("--raw"), QStringLiteral("-Sdisable"),
                                               QStringLiteral("-Sqrcode.enable"), QStringLiteral("-Sbinary"), file});
        zbar.waitForFinished(-1);
        QByteArray out = zbar.readAllStandardOutput();
        if (out.endsWith('\n'))
            out.chop(1);
        if (!out.isEmpty())
            found.insert(file, QString::fromUtf8(out));
    }
    ms = timer.elapsed();
    return found;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    initVexiloResources();
    const QStringList args = app.arguments();
    const QString folder = args.value(1, QStringLiteral("/tmp/vexilo-bench-qrphotos"));
    const int photos = args.value(2, QStringLiteral("300")).toInt();
    const int codes = args.value(3, QStringLiteral("10")).toInt();
    const int width = args.value(4, QStringLiteral("4000")).toInt();
    const int height = args.value(5, QStringLiteral("3000")).toInt();

    QMap<QString, QString> expected;
    if (!makeSet(folder, photos, codes, width, height, expected)) {
        std::fprintf(stderr, "cannot write the photos\n");
        return 1;
    }
    QStringList files;
    for (int i = 0; i < photos; ++i)
        files << QDir(folder).filePath(QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')));

    // Warm the page cache for both.
    for (const QString &file : files) {
        QFile f(file);
        if (f.open(QIODevice::ReadOnly))
            f.readAll();
    }

    QElapsedTimer timer;
    timer.start();
    QMap<QString, QString> ours;
    {
        QRPhotoReader reader;
        for (const QString &file : files) {
            const QString text = reader.decodeFile(file);
            if (!text.isEmpty())
                ours.insert(file, text);
        }
    }
    const qint64 oursMs = timer.elapsed();
    qint64 zbarMs = 0;
    const QMap<QString, QString> zbar = runZbar(files, zbarMs);

    std::printf("%d photos of %d x %d, %d photographed codes\n", photos, width, height, int(expected.size()));
    std::printf("QRPhotoReader : %7lld ms  (%.1f ms per photo), codes found %d\n", oursMs, double(oursMs) / photos,
                int(ours.size()));
    std::printf("zbarimg       : %7lld ms  (%.1f ms per photo), codes found %d\n", zbarMs, double(zbarMs) / photos,
                int(zbar.size()));
    std::printf("speed ratio zbarimg / ours: %.2f\n", oursMs > 0 ? double(zbarMs) / oursMs : 0.0);
    // Every code zbarimg reads must be read with the same text; a code read beyond it must be one of the planted
    // codes (zbarimg misses some photographed codes), and nothing may be read from a plain photo.
    int missing = 0, beyond = 0, wrong = 0, unexpected = 0;
    for (auto it = zbar.constBegin(); it != zbar.constEnd(); ++it) {
        if (!ours.contains(it.key()))
            ++missing, std::printf("  zbarimg only: %s\n", qPrintable(it.key()));
        else if (ours.value(it.key()) != it.value())
            ++wrong, std::printf("  different text: %s\n", qPrintable(it.key()));
    }
    for (auto it = ours.constBegin(); it != ours.constEnd(); ++it) {
        if (expected.value(it.key()) != it.value())
            ++unexpected, std::printf("  not a planted code: %s\n", qPrintable(it.key()));
        else if (!zbar.contains(it.key()))
            ++beyond, std::printf("  planted code read by us only: %s\n", qPrintable(it.key()));
    }
    std::printf("zbarimg's codes missed: %d, different texts: %d, false codes: %d, planted codes only we read: %d\n",
                missing, wrong, unexpected, beyond);
    return missing == 0 && wrong == 0 && unexpected == 0 ? 0 : 2;
}
