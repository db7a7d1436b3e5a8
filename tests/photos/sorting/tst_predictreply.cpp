// The classification reply: acceptance, parsing with hostile names and points, rotation of photographs.
#include "photos/sorting/predictreply.h"

#include "../library/photofixture.h"
#include "common/corefixture.h"
#include "shell/filecipher.h"
#include "shell/filehelpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

// Exercises the three steps a classification reply goes through: acceptPredictReply decrypts and
// checks the bytes, parsePredictReply turns the JSON into a group of photographs, and
// rotatePredictedPhotos turns the stored files. The steps are tested separately, so the parsing
// tests feed plain JSON built by the private helpers and the rotation test fills its group by
// hand. What was sent is modelled by requests(), three photographs under a shared temporary
// folder, and a reply entry counts when its name matches one of them. Rows come from the _data
// slots, which QtTest runs before the test of the same name.
class tst_PredictReply : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    // QtTest runs initTestCase before this slot, so the file keys are already set when the rows
    // are encrypted.
    void acceptance_data();
    void acceptance();
    void parsesEntriesOfSentPhotos();
    void aPhotoNamedTwiceIsTakenOnce();
    void refusesNamesNotSent_data();
    void refusesNamesNotSent();
    void unusablePointsLeaveThePhotoUnplaced_data();
    void unusablePointsLeaveThePhotoUnplaced();
    void notJsonIsFalseAndNotObjectTrue();
    void rotationTurnsBackByWhatTheServerSaw_data();
    void rotationTurnsBackByWhatTheServerSaw();

private:
    QString timeDir() const { return joinPath(m_dir.path(), QStringLiteral("2019-01-22")); }
    // The photographs as sent, 0.jpg to 2.jpg. The source name and time differ per index, so a
    // test can tell that an entry was joined to the right request: 2.jpg must bring back IMG_2.JPG
    // and 10:00:02.
    std::vector<align_file_info> requests() const
    {
        std::vector<align_file_info> out;
        for (int i = 0; i < 3; ++i) {
            align_file_info r;
            r.time_dir = timeDir();
            r.file_path = joinPath3(timeDir(), QStringLiteral("image_zoo"), QStringLiteral("%1.jpg").arg(i));
            r.src_file_name = QStringLiteral("IMG_%1.JPG").arg(i);
            r.src_file_datetime = QStringLiteral("2019-01-22 10:00:0%1").arg(i);
            out.push_back(r);
        }
        return out;
    }
    // The count is of single numbers, not of coordinate pairs. Values grow by 1.5, so a shifted or
    // truncated list shows: index 45 must hold 67.5.
    static QJsonArray points(int count)
    {
        QJsonArray pts;
        for (int i = 0; i < count; ++i)
            pts.append(i * 1.5);
        return pts;
    }
    // The points are taken as a QJsonValue rather than an array so that a row can pass a value of
    // the wrong type.
    static QJsonObject entry(const QJsonValue &name, const QString &cls, const QJsonValue &pts, int rotate = 0)
    {
        QJsonObject o;
        o.insert(QStringLiteral("image_name"), name);
        o.insert(QStringLiteral("class"), cls);
        o.insert(QStringLiteral("rotate"), rotate);
        o.insert(QStringLiteral("pt"), pts);
        return o;
    }
    // Unencrypted JSON, as parsePredictReply takes it; decryption is covered by acceptance().
    static QByteArray replyOf(const QJsonArray &list)
    {
        QJsonObject o;
        o.insert(QStringLiteral("version"), 1);
        o.insert(QStringLiteral("res_list"), list);
        return QJsonDocument(o).toJson(QJsonDocument::Compact);
    }

    // Shared by all tests and removed with the object. The parsing tests store no photographs in
    // it, so parsing must work without the files being there.
    QTemporaryDir m_dir;
};

void tst_PredictReply::initTestCase()
{
    QVERIFY(m_dir.isValid());
    PhotoFixture::setFileKeys();
}

void tst_PredictReply::acceptance_data()
{
    const CipherKeyPair pair1 = fileKeyPair(1);
    const CipherKeyPair pair2 = fileKeyPair(2);
    const QByteArray good = "{\"res_list\":[],\"version\":1}";
    QTest::addColumn<QByteArray>("cipher");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("classification") << aesCbcEncrypt128(good, pair2.key, pair2.iv) << true;
    QTest::newRow("empty") << QByteArray() << false;
    // 31 bytes is one short of two 16-byte AES blocks.
    QTest::newRow("not whole blocks") << aesCbcEncrypt128(good, pair2.key, pair2.iv).left(31) << false;
    // This text is exactly 16 bytes, one whole block, so its length alone cannot get it refused.
    QTest::newRow("plain text") << QByteArray("{\"res_list\":[]}0") << false;
    QTest::newRow("key pair 1") << aesCbcEncrypt128(good, pair1.key, pair1.iv) << false;
    // The object inside would pass by itself; here the root is an array.
    QTest::newRow("array") << aesCbcEncrypt128("[{\"res_list\":[]}]", pair2.key, pair2.iv) << false;
    QTest::newRow("no res_list") << aesCbcEncrypt128("{\"version\":1}", pair2.key, pair2.iv) << false;
    QTest::newRow("res_list not an array") << aesCbcEncrypt128("{\"res_list\":{}}", pair2.key, pair2.iv) << false;
}

void tst_PredictReply::acceptance()
{
    QFETCH(QByteArray, cipher);
    QFETCH(bool, accepted);
    // Starts non-empty to prove that a refusal clears the output instead of leaving old text for
    // the caller.
    QByteArray text("stale");
    QCOMPARE(acceptPredictReply(cipher, text), accepted);
    QCOMPARE(text.isEmpty(), !accepted);
}

void tst_PredictReply::aPhotoNamedTwiceIsTakenOnce()
{
    // Twice "rotate 90" would turn the stored photograph half round.
    const QByteArray reply = replyOf({entry(QStringLiteral("1.jpg"), QStringLiteral("侧面"), points(46), 90),
                                      entry(QStringLiteral("1.jpg"), QStringLiteral("正面"), points(46), 90),
                                      entry(QStringLiteral("0.jpg"), QStringLiteral("正面"), points(46))});
    align_group_info group;
    QVERIFY(parsePredictReply(reply, requests(), timeDir(), &group));
    // The first entry for a name wins, and the repeated one does not stop the parsing: 0.jpg after
    // it is still taken. The group follows the order of the reply, not that of the requests.
    QCOMPARE(int(group.file_list.size()), 2);
    QCOMPARE(group.file_list[0].class_name, QStringLiteral("侧面"));
    QCOMPARE(fileNameOf(group.file_list[1].file_path), QStringLiteral("0.jpg"));
}

void tst_PredictReply::parsesEntriesOfSentPhotos()
{
    const QByteArray reply = replyOf({entry(QStringLiteral("2.jpg"), QStringLiteral("侧面"), points(46), 90),
                                      entry(QStringLiteral("0.jpg"), QStringLiteral("未知"), QJsonArray())});
    align_group_info group;
    QVERIFY(parsePredictReply(reply, requests(), timeDir(), &group));
    QCOMPARE(int(group.file_list.size()), 2);
    const align_file_info &first = group.file_list[0];
    QCOMPARE(first.file_path, joinPath3(timeDir(), QStringLiteral("image_zoo"), QStringLiteral("2.jpg")));
    QCOMPARE(first.time_dir, timeDir());
    QCOMPARE(first.class_name, QStringLiteral("侧面"));
    // Parsing just records the angle; turning the file is left to rotatePredictedPhotos.
    QCOMPARE(first.rotate, 90);
    QCOMPARE(first.src_file_name, QStringLiteral("IMG_2.JPG"));
    QCOMPARE(first.src_file_datetime, QStringLiteral("2019-01-22 10:00:02"));
    QCOMPARE(int(first.predict_pts.size()), 46);
    QCOMPARE(first.predict_pts[45], 45 * 1.5);
    QVERIFY(!first.cell);
    // A class the straightening does not know needs no points.
    QCOMPARE(group.file_list[1].class_name, QStringLiteral("未知"));
}

// Several rows end in 0.jpg, which was sent, so matching on the last path component alone would
// wrongly let them through.
void tst_PredictReply::refusesNamesNotSent_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("parent") << "../0.jpg";
    QTest::newRow("absolute") << "/etc/0.jpg";
    QTest::newRow("backslash") << "..\\0.jpg";
    QTest::newRow("never sent") << "9.jpg";
    QTest::newRow("folder of a sent one") << "image_zoo/0.jpg";
    QTest::newRow("empty") << "";
    QTest::newRow("dot dot") << "..";
}

void tst_PredictReply::refusesNamesNotSent()
{
    QFETCH(QString, name);
    const QByteArray reply = replyOf({entry(name, QStringLiteral("正面"), points(46), 90),
                                      entry(QStringLiteral("1.jpg"), QStringLiteral("正面"), points(46))});
    align_group_info group;
    // A refused name drops its own entry, not the reply: parsing still succeeds and 1.jpg, which
    // follows, is kept.
    QVERIFY(parsePredictReply(reply, requests(), timeDir(), &group));
    QCOMPARE(int(group.file_list.size()), 1);
    QCOMPARE(fileNameOf(group.file_list[0].file_path), QStringLiteral("1.jpg"));
}

// The number of values needed depends on the class: 16 is enough for the frontal row and 15 is
// not, while 45 is too few for a profile, which passes with 46 in parsesEntriesOfSentPhotos.
void tst_PredictReply::unusablePointsLeaveThePhotoUnplaced_data()
{
    QTest::addColumn<QString>("cls");
    QTest::addColumn<QJsonValue>("pts");
    QTest::addColumn<bool>("usable");
    QTest::newRow("frontal, enough") << "正面" << QJsonValue(points(16)) << true;
    QTest::newRow("frontal, one short") << "正面" << QJsonValue(points(15)) << false;
    QTest::newRow("profile, one short") << "侧面" << QJsonValue(points(45)) << false;
    QTest::newRow("lower arch, enough") << "下颌牙列" << QJsonValue(points(40)) << true;
    QTest::newRow("frontal occlusion, short") << "正面咬合" << QJsonValue(points(41)) << false;
    QJsonArray text = points(46);
    text[3] = QStringLiteral("12");
    QTest::newRow("a text among the numbers") << "正面" << QJsonValue(text) << false;
    QJsonArray nulls = points(46);
    nulls[0] = QJsonValue();
    QTest::newRow("a null") << "正面" << QJsonValue(nulls) << false;
    QTest::newRow("no array") << "正面" << QJsonValue(QStringLiteral("1,2,3")) << false;
}

void tst_PredictReply::unusablePointsLeaveThePhotoUnplaced()
{
    QFETCH(QString, cls);
    QFETCH(QJsonValue, pts);
    QFETCH(bool, usable);
    align_group_info group;
    QVERIFY(parsePredictReply(replyOf({entry(QStringLiteral("0.jpg"), cls, pts)}), requests(), timeDir(), &group));
    QCOMPARE(int(group.file_list.size()), 1);
    // With unusable points the photograph stays in the group with its source name, but loses its
    // class and all points, including the valid ones.
    QCOMPARE(group.file_list[0].class_name, usable ? cls : QString());
    QCOMPARE(group.file_list[0].predict_pts.empty(), !usable);
    QCOMPARE(group.file_list[0].src_file_name, QStringLiteral("IMG_0.JPG"));
}

void tst_PredictReply::notJsonIsFalseAndNotObjectTrue()
{
    align_group_info group;
    QVERIFY(!parsePredictReply("{broken", requests(), timeDir(), &group));
    QVERIFY(!parsePredictReply("", requests(), timeDir(), &group));
    // Valid JSON of the wrong shape counts as parsed and yields no photographs; false is kept for
    // bytes that are not JSON, empty input included.
    QVERIFY(parsePredictReply("[1]", requests(), timeDir(), &group));
    QVERIFY(parsePredictReply("{\"version\":1}", requests(), timeDir(), &group));
    QVERIFY(group.file_list.empty());
}

void tst_PredictReply::rotationTurnsBackByWhatTheServerSaw_data()
{
    QTest::addColumn<int>("rotate");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("dark");    // where the dark top-left quarter lands
    // The dark quarter of the 80x60 picture is centred on (20, 15). Counter-clockwise, (x, y) goes
    // to (y, 80 - x), giving (15, 60); clockwise it goes to (60 - y, x), giving (45, 20). The half
    // turn gives (80 - 20, 60 - 15) = (60, 45).
    QTest::newRow("90: turned counter-clockwise") << 90 << QSize(60, 80) << QPoint(15, 60);
    QTest::newRow("270: turned clockwise") << 270 << QSize(60, 80) << QPoint(45, 20);
    QTest::newRow("180") << 180 << QSize(80, 60) << QPoint(60, 45);
    QTest::newRow("0: untouched") << 0 << QSize(80, 60) << QPoint(20, 15);
}

void tst_PredictReply::rotationTurnsBackByWhatTheServerSaw()
{
    QFETCH(int, rotate);
    QFETCH(QSize, size);
    QFETCH(QPoint, dark);
    const QString zoo = joinPath(timeDir(), QStringLiteral("image_zoo"));
    QVERIFY(makePath(zoo));
    const QString path = joinPath(zoo, QStringLiteral("0.jpg"));
    // Saved afresh for each row, because the previous row may have turned the same file.
    QVERIFY(PhotoFixture::saveJpeg(path, 80, 60));
    const QDateTime before = QFileInfo(path).lastModified();
    align_group_info group;
    align_file_info e;
    e.file_path = path;
    e.rotate = rotate;
    group.file_list.push_back(e);
    // A photograph that is no longer on disk, with an angle that would call for a turn. It must be
    // neither reported as changed nor created.
    align_file_info missing;
    missing.file_path = joinPath(zoo, QStringLiteral("gone.jpg"));
    missing.rotate = 90;
    group.file_list.push_back(missing);
    std::vector<QString> changed;
    rotatePredictedPhotos(&group, changed);
    QCOMPARE(changed, rotate ? std::vector<QString>{path} : std::vector<QString>{});
    const QImage turned(path);
    QCOMPARE(turned.size(), size);
    // A threshold rather than exact black, since JPEG compression shifts pixel values.
    QVERIFY(qGray(turned.pixel(dark)) < 60);
    // An angle of 0 must not rewrite the file, as saving a JPEG again would lose quality for
    // nothing.
    if (!rotate)
        QCOMPARE(QFileInfo(path).lastModified(), before);
    QVERIFY(!QFileInfo::exists(missing.file_path));
}

int main(int argc, char **argv)
{
    return CoreFixture::runTest<tst_PredictReply, QGuiApplication>(argc, argv);
}

#include "tst_predictreply.moc"
