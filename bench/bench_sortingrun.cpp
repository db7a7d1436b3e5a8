// Benchmark of the sorting run against the stand-in account server on loopback: one time point of camera
// photos of about 3 MB. Beside it, in the same run and interleaved with the program's requests, the same files
// are uploaded one after another to the same server from this process through QNetworkAccessManager (the
// reference); curl, one process per file, is shown for information. Not a test: it prints figures.
//   bench_sortingrun <vexilo-accountserver> [photos]
#include "account/widgets/chttpops.h"
#include "account/httpframe.h"
#include "account/httpprotocol.h"
#include "photos/library/imagelibindex.h"
#include "patients/loadedpatient.h"
#include "photos/sorting/widgets/imagealignctrl.h"
#include "resources/vexiloresources.h"
#include "shell/widgets/calyraapplication.h"
#include "shell/filehelpers.h"
#include "shell/installsettings.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace {

// A noisy 4000 x 3000 picture: about 3 MB as a JPEG of quality 90.
QByteArray cameraJpeg(int seed)
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    QRandomGenerator random(quint32(seed) + 11u);
    for (int y = 0; y < image.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int n = int(random.bounded(24)) - 12;
            line[x] = qRgb(qBound(0, 120 + y / 20 + n, 255), qBound(0, 110 + x / 60 + n, 255),
                           qBound(0, 170 - y / 40 + n, 255));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

} // namespace

int main(int argc, char **argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <vexilo-accountserver> [photos]\n", argv[0]);
        return 2;
    }
    QTemporaryDir work;
    qputenv("VEXILO_DRIVES", work.filePath(QStringLiteral("drives")).toUtf8());
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\nqt.*=false"));
    CalyraApplication app(argc, argv);
    initVexiloResources();
    const QString serverProgram = QString::fromLocal8Bit(argv[1]);
    const int count = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 60;
    InstallSettings::reload();

    // One time point of count photos, two of them reported turned.
    const QString lib = joinPath(work.path(), QStringLiteral("image_align"));
    const QString zoo = zooDirOf(joinPath(lib, QStringLiteral("2021-05-01")));
    makePath(zoo);
    QJsonArray list;
    qint64 total = 0;
    const QByteArray bases[3] = {cameraJpeg(1), cameraJpeg(2), cameraJpeg(3)};
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("%1.jpg").arg(i);
        writeFileBytes(joinPath(zoo, name), bases[i % 3]);
        total += bases[i % 3].size();
        list.append(zooEntry(name, QStringLiteral("IMG_%1.JPG").arg(i), QStringLiteral("2021-05-01 10:00:00")));
    }
    const QString classes = work.filePath(QStringLiteral("classes.json"));
    writeFileBytes(classes, "{\"1.jpg\": {\"class\": \"侧面\", \"rotate\": 90}, "
                            "\"2.jpg\": {\"class\": \"正面\", \"rotate\": 270}}");

    // Its log goes to a file: an unread pipe would fill up and stall the server.
    QProcess server;
    const QString serverLog = work.filePath(QStringLiteral("server.out"));
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.setStandardOutputFile(serverLog);
    server.start(serverProgram, {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"),
                                 work.filePath(QStringLiteral("server")), QStringLiteral("--install"),
                                 InstallSettings::defaultFilePath(), QStringLiteral("--demo-user"),
                                 QStringLiteral("13800000001"), QStringLiteral("--demo-password"),
                                 QStringLiteral("demo123"), QStringLiteral("--classes"), classes});
    QByteArray output;
    int port = 0;
    const QRegularExpression re(QStringLiteral("Listening on 127\\.0\\.0\\.1:(\\d+)"));
    for (int i = 0; i < 100 && port == 0; ++i) {
        QThread::msleep(100);
        readFileBytes(serverLog, output);
        const QRegularExpressionMatch m = re.match(QString::fromUtf8(output));
        if (m.hasMatch())
            port = m.captured(1).toInt();
    }
    if (port == 0) {
        std::fprintf(stderr, "server did not start: %s\n", output.constData());
        return 1;
    }
    g_app->m_httpOps.setServer(QStringLiteral("127.0.0.1"), port);
    QString error;
    if (g_app->m_httpOps.login(QStringLiteral("13800000001"), QStringLiteral("demo123"), 0, error) != 0) {
        std::fprintf(stderr, "sign-in failed: %s\n", qPrintable(error));
        return 1;
    }
    // The index is enciphered with the account's key pair 1, which the sign-in delivers.
    QJsonObject index;
    index.insert(QStringLiteral("img_list"), list);
    writeZooIndex(zoo, index);
    std::printf("cores: %d; %d photos, %.1f MB, server on port %d\n", QThread::idealThreadCount(), count,
                total / 1048576.0, port);

    // curl, one process per file, one after another: with its defaults (which for a large body ask
    // "Expect: 100-continue" and wait up to a second for an answer the server never sends), and without that
    // header, which is the pure upload cost.
    auto curlUploads = [&](bool expect) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < count; ++i) {
            const QString name = uploadName(g_app->m_userInfo.user_name, QStringLiteral("%1.jpg").arg(i));
            QStringList args{QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                             QStringLiteral("-H"), QStringLiteral("Content-Type: application/octet-stream"),
                             QStringLiteral("--data-binary"),
                             QStringLiteral("@") + joinPath(zoo, QStringLiteral("%1.jpg").arg(i)),
                             QString::fromLatin1(uploadUrl(QStringLiteral("127.0.0.1"), port, name).toEncoded())};
            if (!expect)
                args << QStringLiteral("-H") << QStringLiteral("Expect:");
            QProcess curl;
            curl.start(QStringLiteral("curl"), args);
            curl.waitForFinished(60000);
        }
        return t.elapsed() / 1000.0;
    };
    const double curlSeconds = curlUploads(true);
    std::printf("reference uploads, curl with its defaults, one after another: %.2f s\n", curlSeconds);
    const double curlBare = curlUploads(false);
    std::printf("reference uploads, curl without \"Expect: 100-continue\", one after another: %.2f s\n", curlBare);
    QElapsedTimer timer;

    // The fair reference: the same uploads from this process through Qt's network stack (one connection kept,
    // no process per file), one after another, interleaved round by round with the program's requests.
    auto qtUploads = [&]() {
        QNetworkAccessManager manager;
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < count; ++i) {
            const QString name = uploadName(g_app->m_userInfo.user_name, QStringLiteral("%1.jpg").arg(i));
            QByteArray body;
            readFileBytes(joinPath(zoo, QStringLiteral("%1.jpg").arg(i)), body);
            QNetworkRequest request(uploadUrl(QStringLiteral("127.0.0.1"), port, name));
            request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
            QNetworkReply *reply = manager.post(request, body);
            QEventLoop loop;
            QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            if (!reply->isFinished())
                loop.exec();
            reply->deleteLater();
        }
        return t.nsecsElapsed() / 1e9;
    };

    // Uploads and classification request alone, as the run makes them.
    std::vector<align_file_info> requests;
    for (int i = 0; i < count; ++i) {
        align_file_info r;
        r.file_path = joinPath(zoo, QStringLiteral("%1.jpg").arg(i));
        requests.push_back(r);
    }
    QByteArray reply;
    std::vector<double> ours, reference;
    int result = 0;
    for (int round = 0; round < 3; ++round) {
        reference.push_back(qtUploads());
        timer.start();
        result = g_app->m_httpOps.predictImages(requests, reply, error);
        ours.push_back(timer.nsecsElapsed() / 1e9);
    }
    const auto minOf = [](std::vector<double> v) { return *std::min_element(v.begin(), v.end()); };
    const auto medianOf = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double uploadSeconds = medianOf(ours);
    std::printf("uploads + classification request (cHttpOps::predictImages, result %d): min %.2f s, median %.2f s | "
                "in-process QNetworkAccessManager uploads: min %.2f s, median %.2f s | ratio of medians %.2f "
                "(curl processes: %.2fx, %.2fx without Expect)\n",
                result, minOf(ours), uploadSeconds, minOf(reference), medianOf(reference),
                uploadSeconds / medianOf(reference), uploadSeconds / curlSeconds, uploadSeconds / curlBare);
    const double qtSeconds = medianOf(reference);

    // The whole run: uploads, reply, rotations, image.align.
    loadedPatient patient;
    sortingSession session;
    imageAlignCtrl ctrl(patient, session);
    ctrl.resize(180, 600);
    timer.restart();
    ctrl.startAlign(lib);
    const double runSeconds = timer.elapsed() / 1000.0;
    std::printf("whole sorting run (imageAlignCtrl::startAlign): %.2f s, %.2fx the in-process uploads (curl "
                "processes: %.2fx, %.2fx without Expect); groups %zu, image.align %s\n",
                runSeconds, runSeconds / qtSeconds, runSeconds / curlSeconds, runSeconds / curlBare,
                ctrl.m_groupList.size(),
                pathExists(joinPath3(lib, QStringLiteral("2021-05-01"), QStringLiteral("image.align"))) ? "written"
                                                                                                      : "missing");
    server.terminate();
    server.waitForFinished(5000);
    return 0;
}
