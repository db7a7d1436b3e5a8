// The sorting state file "image.align": JSON form, enciphered file, reading back, and canUseAlignDir.
#include "photos/sorting/alignfile.h"

#include "../library/photofixture.h"
#include "common/patientfixture.h"
#include "shell/filecipher.h"
#include "shell/filehelpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <map>

// The tests share one temporary patient folder and, for the most part, one time-point folder in
// it, which init() clears. Expected paths are built with the same join helpers as the input, so
// they hold on each platform.
class tst_AlignFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void roundTripWithCell();
    void photosOutsideCellsAreWrittenAsZeros();
    void otherShownTextIsANameInTheTimePoint_data();
    void otherShownTextIsANameInTheTimePoint();
    void deciphersWithOpensslUnderKeyPair1();
    void labelWithoutTextIsNotTaken();
    void readRefusesDamagedFiles_data();
    void readRefusesDamagedFiles();
    void canUseAlignDir_data();
    void canUseAlignDir();
    void failedWriteKeepsTheOldFile();
    void hostileNumbersAreBounded_data();
    void hostileNumbersAreBounded();
    void classNameMustBeAView_data();
    void classNameMustBeAView();

private:
    // One shown entry of the view "正面" with key (in "res_list", or "label."/"mark." for the text objects,
    // "name.i" for element i of an array) stored as value, read back.
    static QJsonObject storedWith(const QString &key, const QJsonValue &value)
    {
        // A complete entry that reads back as one photograph and one cell, since "image_name1" is
        // "1" and the class is a view. Whatever then differs after reading comes from the one
        // value the caller replaced.
        QJsonObject entry{{QStringLiteral("file_name"), QStringLiteral("0.jpg")},
                          {QStringLiteral("class_name"), QStringLiteral("正面")},
                          {QStringLiteral("image_name1"), QStringLiteral("1")},
                          {QStringLiteral("bbox1"), QJsonArray{1, 2, 3, 4}},
                          {QStringLiteral("left_draw"), QJsonArray{1, 2}},
                          {QStringLiteral("predict_pts"), QJsonArray{1, 2, 3}}};
        // Has "textIn", without which the reader would not take the label. Label and mark start as
        // copies, so a change to one leaves the other alone.
        QJsonObject text{{QStringLiteral("textIn"), QStringLiteral("t")},
                         {QStringLiteral("fontSize"), 20},
                         {QStringLiteral("textColor"), QJsonArray{1, 2, 3, 40}}};
        QJsonObject label = text;
        QJsonObject mark = text;
        QJsonObject root{{QStringLiteral("mould_type"), 0}};
        // The first part may choose the object, the rest names the place in it:
        // "label.textColor.3" is element 3 of "textColor" in the label, "bbox1.2" is element 2 of
        // "bbox1" in the entry, "root.mould_type" is a plain value of the root.
        QStringList parts = key.split(QLatin1Char('.'));
        QJsonObject *target = &entry;
        if (parts.first() == QLatin1String("label"))
            target = &label;
        else if (parts.first() == QLatin1String("mark"))
            target = &mark;
        else if (parts.first() == QLatin1String("root"))
            target = &root;
        // Only a prefix that chose an object is dropped; for the entry the first part is already
        // the name of the value.
        if (target != &entry)
            parts.removeFirst();
        if (parts.size() == 2) {
            // toArray() returns a copy, so the changed array has to be inserted again to take
            // effect.
            QJsonArray array = target->value(parts[0]).toArray();
            array.replace(parts[1].toInt(), value);
            target->insert(parts[0], array);
        } else {
            target->insert(parts[0], value);
        }
        // The objects are copied into the root here, so this must come after the change made
        // through target. An earlier insert would store the unchanged values.
        root.insert(QStringLiteral("res_list"), QJsonArray{entry});
        root.insert(QStringLiteral("label_text"), label);
        root.insert(QStringLiteral("mark_text"), mark);
        return root;
    }

    // The folder the reader works out for a group with this time name and no suffix; the test with
    // a suffix builds its own.
    QString timeDir() const { return joinPath(m_dir.path(), QStringLiteral("2019-01-22")); }
    // Two photographs of different classes, so a cell function can pick one by class. The kept
    // names "0.jpg" and "1.jpg" differ from the source names, which shows if the reader mixes the
    // two up, and the last predicted point differs too (100 and 101).
    align_group_info twoPhotoGroup() const
    {
        align_group_info group;
        group.time_name = QStringLiteral("2019-01-22");
        for (int i = 0; i < 2; ++i) {
            align_file_info e;
            e.time_dir = timeDir();
            e.file_path = joinPath3(timeDir(), QStringLiteral("image_zoo"), QStringLiteral("%1.jpg").arg(i));
            e.class_name = i == 0 ? QStringLiteral("正面微笑") : QStringLiteral("侧面");
            e.predict_pts = {1.25, 2.5, 3.75, 100.0 + i};
            e.src_file_name = QStringLiteral("IMG_%1.JPG").arg(i);
            e.src_file_datetime = QStringLiteral("2019-01-22 10:00:0%1").arg(i);
            group.file_list.push_back(e);
        }
        return group;
    }
    // The opacity is held in alphaPercent, apart from the colour, whose own alpha stays at 255.
    align_text_values label() const
    {
        align_text_values l;
        l.textIn = QStringLiteral("诊所");
        l.fontFamily = QStringLiteral("黑体");
        l.fontSize = 30;
        l.fontDegree = 15;
        l.textColor = QColor(10, 20, 30);
        l.alphaPercent = 60;
        return l;
    }
    // Takes the group through the enciphered file on disk and back. The file does not supply the
    // time name and suffix, so the caller's are copied into back first; the reader builds the
    // paths from them and the patient folder. False means that writing or deciphering failed;
    // readLabel is changed only if a label was found.
    bool writeAndRead(const align_group_info &group, const AlignCellValuesFn &cells, align_group_info &back,
                      align_text_values *readLabel = nullptr, const align_text_values *mark = nullptr)
    {
        if (!writeAlignJson(timeDir(), alignFileObject(group, cells, label(), mark)))
            return false;
        QJsonObject object;
        if (!readAlignJson(alignFilePath(timeDir()), object))
            return false;
        back.time_name = group.time_name;
        back.time_suffix = group.time_suffix;
        align_text_values l;
        bool hasLabel = false;
        readAlignFileObject(object, m_dir.path(), back, l, hasLabel);
        if (readLabel && hasLabel)
            *readLabel = l;
        return true;
    }

    QTemporaryDir m_dir;
};

// The keys are set once, before any test writes or reads a file; a failure here stops the whole
// class.
void tst_AlignFile::initTestCase()
{
    QVERIFY(m_dir.isValid());
    PhotoFixture::setFileKeys();
}

// Qt Test calls this before each test and each data row, so no state file or picture of an earlier
// row is left. The rows of canUseAlignDir() depend on that, as one leftover picture would change
// their result.
void tst_AlignFile::init()
{
    removeDir(timeDir());
}

void tst_AlignFile::roundTripWithCell()
{
    align_group_info group = twoPhotoGroup();
    // Not 0, the value a file without a mould reads as, so a lost mould would be noticed.
    group.mould_type = 5;
    align_cell_values values;
    // Values that differ from each other and include negative ones, so swapped fields or lost
    // signs show up. eyeLine and flipHor stay unset beside aixsLine and flipVer, which would
    // reveal flags that are mixed up.
    values.bbox1 = QRectF(10, 20, 300, 200);
    values.left_draw = QPointF(5, 7);
    values.bottom_draw = QPointF(-3, 1000);
    values.brightness = -12;
    values.contrast = 140;
    values.gray = true;
    values.aixsLine = true;
    values.rotateDegree = -33;
    values.flipVer = true;
    // Returning false tells the writer that the photograph is in no cell. Only the first
    // photograph has this class, hence two files but one cell after reading.
    const AlignCellValuesFn cells = [&values](const align_file_info &e, align_cell_values &v) {
        if (e.class_name != QStringLiteral("正面微笑"))
            return false;
        v = values;
        return true;
    };
    align_text_values mark;
    mark.textIn = QStringLiteral("标记");
    mark.fontFamily = QStringLiteral("宋体");
    mark.fontSize = 18;
    mark.fontDegree = 33;
    mark.textColor = QColor(1, 2, 3);
    mark.alphaPercent = 80;
    align_group_info back;
    align_text_values readLabel;
    QVERIFY(writeAndRead(group, cells, back, &readLabel, &mark));

    QCOMPARE(back.mould_type, 5);
    QCOMPARE(int(back.file_list.size()), 2);
    for (size_t i = 0; i < 2; ++i) {
        QCOMPARE(back.file_list[i].file_path, group.file_list[i].file_path);
        QCOMPARE(back.file_list[i].time_dir, timeDir());
        QCOMPARE(back.file_list[i].class_name, group.file_list[i].class_name);
        QCOMPARE(back.file_list[i].src_file_name, group.file_list[i].src_file_name);
        QCOMPARE(back.file_list[i].src_file_datetime, group.file_list[i].src_file_datetime);
        // The group never sets a turn for its photographs, so none may appear after reading.
        QCOMPARE(back.file_list[i].rotate, 0);
        QCOMPARE(int(back.file_list[i].predict_pts.size()), 4);
        // The points are compared with a relative tolerance rather than bit by bit; that works as
        // none of the expected values is 0.
        for (size_t k = 0; k < 4; ++k)
            QVERIFY(qFuzzyCompare(back.file_list[i].predict_pts[k], group.file_list[i].predict_pts[k]));
    }
    QCOMPARE(int(back.cell_list.size()), 1);
    const align_cell_info &cell = back.cell_list[0];
    QCOMPARE(cell.dir_name, QStringLiteral("2019-01-22"));
    QCOMPARE(cell.file_name, QStringLiteral("0.jpg"));
    // The picture is named after the class of the cell, not after the kept file "0.jpg", because
    // "image_name1" only says that the entry is shown.
    QCOMPARE(cell.image_path, joinPath(timeDir(), QStringLiteral("正面微笑_full_align.jpg")));
    QVERIFY(qFuzzyCompare(cell.bbox.x(), 10.0) && qFuzzyCompare(cell.bbox.y(), 20.0));
    QVERIFY(qFuzzyCompare(cell.bbox.width(), 300.0) && qFuzzyCompare(cell.bbox.height(), 200.0));
    QCOMPARE(cell.left_draw, QPointF(5, 7));
    QCOMPARE(cell.bottom_draw, QPointF(-3, 1000));
    QCOMPARE(cell.brightness, -12);
    QCOMPARE(cell.contrast, 140);
    QVERIFY(cell.gray && cell.aixsLine && !cell.eyeLine && cell.flipVer && !cell.flipHor);
    QCOMPARE(cell.rotateDegree, -33.0);
    // textColor comes back with full alpha here, since the label's 60 percent is read into
    // alphaPercent.
    QCOMPARE(readLabel.textIn, QStringLiteral("诊所"));
    QCOMPARE(readLabel.fontSize, 30);
    QCOMPARE(readLabel.fontDegree, 15);
    QCOMPARE(readLabel.alphaPercent, 60);
    QCOMPARE(readLabel.textColor, QColor(10, 20, 30));
    QCOMPARE(back.mark_text_in, QStringLiteral("标记"));
    QCOMPARE(back.mark_font_family, QStringLiteral("宋体"));
    QCOMPARE(back.mark_font_size, 18);
    QCOMPARE(back.mark_font_degree, 0);    // not stored for the mark text
    // For the mark text the percentage goes into the alpha channel as it is: 80 stays 80 and is
    // not scaled to 0..255.
    QCOMPARE(back.mark_text_color, QColor(1, 2, 3, 80));
}

void tst_AlignFile::photosOutsideCellsAreWrittenAsZeros()
{
    const align_group_info group = twoPhotoGroup();
    // An empty cell function means that no photograph is in a cell, and a null mark means that
    // there is no mark text.
    const QJsonObject object = alignFileObject(group, AlignCellValuesFn(), label(), nullptr);
    // toObject() gives an empty object for a missing key as well, so this holds whether the writer
    // leaves the key out or stores it empty.
    QCOMPARE(object.value(QStringLiteral("mark_text")).toObject(), QJsonObject());
    QCOMPARE(object.value(QStringLiteral("version")).toInt(), 1);
    const QJsonObject entry = object.value(QStringLiteral("res_list")).toArray().at(1).toObject();
    QCOMPARE(entry.value(QStringLiteral("image_name1")).toString(), QStringLiteral("0"));
    QCOMPARE(entry.value(QStringLiteral("file_name")).toString(), QStringLiteral("1.jpg"));
    for (const char *key : {"bbox1", "left_draw", "right_draw", "mid_draw", "top_draw", "bottom_draw"})
        for (const QJsonValue &v : entry.value(QLatin1String(key)).toArray())
            QCOMPARE(v.toDouble(), 0.0);
    for (const char *key : {"brightness", "contrast", "rotateDegree"})
        QCOMPARE(entry.value(QLatin1String(key)).toDouble(), 0.0);
    // Compared as a JSON value, so the key must be there as a real false; a missing key or the
    // number 0 would fail.
    for (const char *key : {"gray", "eyeLine", "aixsLine", "flipHor", "flipVer"})
        QCOMPARE(entry.value(QLatin1String(key)), QJsonValue(false));
    align_group_info back;
    // A photograph outside the cells must still be listed after reading, so only the cell list is
    // empty.
    QVERIFY(writeAndRead(group, AlignCellValuesFn(), back));
    QVERIFY(back.cell_list.empty());
    QCOMPARE(int(back.file_list.size()), 2);
}

void tst_AlignFile::otherShownTextIsANameInTheTimePoint_data()
{
    // The file travels in packages: a picture or photograph it names elsewhere is never read.
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("picture");     // in the time-point folder
    QTest::addColumn<QString>("photoName");   // kept file name
    QTest::newRow("bare names") << "imported.png" << "3.jpg" << "imported.png" << "3.jpg";
    // "1" is the usual mark of a shown entry and stands for the picture named after the class; the
    // rows below fall back to the same picture.
    QTest::newRow("one") << "1" << "3.jpg" << "侧面_full_align.jpg" << "3.jpg";
    // The two texts are judged apart but end differently: a refused picture name is replaced by
    // the picture of the class, a refused photograph name becomes empty.
    QTest::newRow("absolute path") << "/pictures/imported.png" << "/etc/x.jpg" << "侧面_full_align.jpg" << "";
    QTest::newRow("network share") << "\\\\host\\share\\x.jpg" << "\\\\host\\x.jpg" << "侧面_full_align.jpg" << "";
    // "C:x.jpg" has no slash, yet on Windows it names a file on another drive, so looking for
    // separators alone would not be enough.
    QTest::newRow("drive") << "C:x.jpg" << "D:/y.jpg" << "侧面_full_align.jpg" << "";
    QTest::newRow("up a folder") << "../../x.jpg" << "../image_zoo/3.jpg" << "侧面_full_align.jpg" << "";
    // Has neither a separator nor a colon, but joined to the folder it would lead to the parent.
    QTest::newRow("dot dot") << ".." << ".." << "侧面_full_align.jpg" << "";
}

void tst_AlignFile::otherShownTextIsANameInTheTimePoint()
{
    QFETCH(QString, shown);
    QFETCH(QString, fileName);
    QFETCH(QString, picture);
    QFETCH(QString, photoName);
    QJsonObject entry;
    entry.insert(QStringLiteral("image_name1"), shown);
    entry.insert(QStringLiteral("file_name"), fileName);
    entry.insert(QStringLiteral("class_name"), QStringLiteral("侧面"));
    // The same entry marked "0", so it is a photograph and not a cell. The single cell expected
    // below shows that the mark decides, not the class or the file name.
    QJsonObject upper = entry;
    upper.insert(QStringLiteral("image_name1"), QStringLiteral("0"));
    QJsonObject object;
    object.insert(QStringLiteral("res_list"), QJsonArray{entry, upper});
    align_group_info group;
    group.time_name = QStringLiteral("2019-01-22");
    // The suffix is joined to the time name with a hyphen, and all paths, including dir_name, must
    // use that longer folder name.
    group.time_suffix = QStringLiteral("03");
    align_text_values l;
    // Starts as true, so the check proves that the reader itself clears it when the object has no
    // label.
    bool hasLabel = true;
    readAlignFileObject(object, m_dir.path(), group, l, hasLabel);
    QVERIFY(!hasLabel);
    QCOMPARE(group.mould_type, 0);
    QCOMPARE(int(group.cell_list.size()), 1);
    const QString timeDir = joinPath(m_dir.path(), QStringLiteral("2019-01-22-03"));
    QCOMPARE(group.cell_list[0].image_path, joinPath(timeDir, picture));
    QCOMPARE(group.cell_list[0].file_name, photoName);
    // With an empty photoName the expected value goes through the same helper, so it stands for
    // the bare photograph folder in whatever form the helper gives it.
    QCOMPARE(group.file_list[0].file_path, joinPath3(timeDir, QStringLiteral("image_zoo"), photoName));
    QCOMPARE(group.cell_list[0].dir_name, QStringLiteral("2019-01-22-03"));
    QCOMPARE(group.file_list[0].time_dir, timeDir);
}

// Checks the bytes on disk by deciphering them with the fixture's helper instead of
// readAlignJson(), so an error made alike in writing and reading would be seen.
void tst_AlignFile::deciphersWithOpensslUnderKeyPair1()
{
    const align_group_info group = twoPhotoGroup();
    const QJsonObject object = alignFileObject(group, AlignCellValuesFn(), label(), nullptr);
    QVERIFY(writeAlignJson(timeDir(), object));
    const QByteArray plain = PhotoFixture::opensslDecipher(alignFilePath(timeDir()));
    // AES works on blocks of 16 bytes, so the text is filled up to whole blocks. The fill is
    // zeros, which compact JSON never contains, so cutting at the first zero gives back the exact
    // text.
    QCOMPARE(plain.size() % 16, 0);
    const QByteArray text = cutAtFirstZero(plain);
    QCOMPARE(text, QJsonDocument(object).toJson(QJsonDocument::Compact));
    // The fill is shorter than a block: a text of 20 bytes gets 12 zeros, one of 32 bytes gets
    // none.
    QVERIFY(plain.size() - text.size() < 16);
}

// A label counts only if it has "textIn". Without it no other value may be taken either, so the
// size stays at the caller's 7 and does not become 44.
void tst_AlignFile::labelWithoutTextIsNotTaken()
{
    QJsonObject labelObject;
    labelObject.insert(QStringLiteral("fontSize"), 44);
    QJsonObject object;
    object.insert(QStringLiteral("label_text"), labelObject);
    align_group_info group;
    align_text_values l;
    l.fontSize = 7;
    bool hasLabel = true;
    readAlignFileObject(object, m_dir.path(), group, l, hasLabel);
    QVERIFY(!hasLabel);
    QCOMPARE(l.fontSize, 7);
}

void tst_AlignFile::readRefusesDamagedFiles_data()
{
    const CipherKeyPair pair1 = fileKeyPair(1);
    const CipherKeyPair pair2 = fileKeyPair(2);
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    // The 7 bytes of text fill one block of 16; cut to 15 bytes, the file can't be whole blocks
    // any more.
    QTest::newRow("not whole blocks") << aesCbcEncrypt128("{\"a\":1}", pair1.key, pair1.iv).left(15);
    // Deciphers to valid JSON, so it is refused only because the root must be an object.
    QTest::newRow("array") << aesCbcEncrypt128("[1,2,3]", pair1.key, pair1.iv);
    // A good object under the wrong keys: deciphered with key pair 1 it yields bytes that are not
    // JSON.
    QTest::newRow("key pair 2 (raw reply)") << aesCbcEncrypt128("{\"res_list\":[]}", pair2.key, pair2.iv);
}

void tst_AlignFile::readRefusesDamagedFiles()
{
    QFETCH(QByteArray, bytes);
    // init() has removed the folder, and QFile does not create missing parents.
    QVERIFY(makePath(timeDir()));
    QFile file(alignFilePath(timeDir()));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closing writes out the buffered bytes before the reader opens the same path.
    file.close();
    QJsonObject object;
    QVERIFY(!readAlignJson(alignFilePath(timeDir()), object));
}

void tst_AlignFile::canUseAlignDir_data()
{
    QTest::addColumn<QByteArray>("plain");    // "none": no file; "raw": enciphered under key pair 2
    QTest::addColumn<bool>("picture");
    QTest::addColumn<bool>("usable");
    QTest::newRow("empty folder") << QByteArray("none") << false << true;
    // No state file tells which mould the picture belongs to, so the folder can't be taken for
    // mould 5.
    QTest::newRow("a picture in it") << QByteArray("none") << true << false;
    QTest::newRow("same mould") << QByteArray("{\"mould_type\":5}") << false << true;
    // The test always asks for mould 5, so a state file of mould 6 keeps its folder to itself.
    QTest::newRow("other mould") << QByteArray("{\"mould_type\":6}") << false << false;
    // Differs from the last row: this text deciphers to JSON of the wrong shape and blocks the
    // folder, while a file that key pair 1 can't turn into JSON leaves it free.
    QTest::newRow("array") << QByteArray("[5]") << false << false;
    QTest::newRow("leftover raw reply") << QByteArray("raw") << false << true;
}

void tst_AlignFile::canUseAlignDir()
{
    QFETCH(QByteArray, plain);
    QFETCH(bool, picture);
    QFETCH(bool, usable);
    QVERIFY(makePath(timeDir()));
    if (picture)
        QVERIFY(PhotoFixture::saveJpeg(joinPath(timeDir(), QStringLiteral("x.jpg")), 8, 8));
    // "raw" and "none" are marks and must be handled before the last branch, which would otherwise
    // encipher the words themselves as file content.
    if (plain == "raw") {
        const CipherKeyPair pair2 = fileKeyPair(2);
        QVERIFY(writeFileBytes(alignFilePath(timeDir()), aesCbcEncrypt128("{\"res_list\":[]}", pair2.key, pair2.iv)));
    } else if (plain != "none") {
        const CipherKeyPair pair1 = fileKeyPair(1);
        QVERIFY(writeFileBytes(alignFilePath(timeDir()), aesCbcEncrypt128(plain, pair1.key, pair1.iv)));
    }
    // The leading :: is needed, because inside the class the plain name means this test method and
    // hides the function under test.
    QCOMPARE(::canUseAlignDir(timeDir(), 5), usable);
}

void tst_AlignFile::failedWriteKeepsTheOldFile()
{
    // A folder in the file's place cannot be replaced by a file: the write fails and reports it.
    QVERIFY(makePath(alignFilePath(timeDir())));
    // With a file inside, the folder can't be removed as an empty one to make room, and the check
    // at the end can tell whether its content survived.
    QVERIFY(writeFileBytes(joinPath(alignFilePath(timeDir()), QStringLiteral("kept")), "x"));
    QVERIFY(!writeAlignJson(timeDir(), alignFileObject(twoPhotoGroup(), AlignCellValuesFn(), label(), nullptr)));
    QVERIFY(QFileInfo(alignFilePath(timeDir())).isDir());
    QVERIFY(QFileInfo::exists(joinPath(alignFilePath(timeDir()), QStringLiteral("kept"))));
}

// Each row replaces one number of a good file. The columns are the key for storedWith(), the
// stored value, the range that must hold after reading, and the exact result where one is fixed.
void tst_AlignFile::hostileNumbersAreBounded_data()
{
    // Every number that sizes, turns or indexes something is taken only within its range; "expected" NaN
    // checks the range alone.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("stored");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<double>("expected");
    const double any = std::nan("");
    // Turns are reduced by whole circles, not cut at the limit: 400 - 360 = 40, and -400 + 360 =
    // -40 with the sign kept.
    QTest::newRow("turn 400") << "rotateDegree" << QJsonValue(400) << -180.0 << 180.0 << 40.0;
    QTest::newRow("turn -400") << "rotateDegree" << QJsonValue(-400) << -180.0 << 180.0 << -40.0;
    QTest::newRow("turn 2.5") << "rotateDegree" << QJsonValue(2.5) << -180.0 << 180.0 << 2.5;
    // Both ends of the range are allowed, so -180 must not turn into 180.
    QTest::newRow("turn -180") << "rotateDegree" << QJsonValue(-180) << -180.0 << 180.0 << -180.0;
    // For numbers this large the remainder after whole circles is not laid down, only that it is
    // within half a circle either way.
    QTest::newRow("turn 1e12") << "rotateDegree" << QJsonValue(1e12) << -180.0 << 180.0 << any;
    QTest::newRow("turn 1e300") << "rotateDegree" << QJsonValue(1e300) << -180.0 << 180.0 << any;
    QTest::newRow("turn -1e300") << "rotateDegree" << QJsonValue(-1e300) << -180.0 << 180.0 << any;
    // A digit in a string is not a number in JSON, so it reads as 0 and not as 9.
    QTest::newRow("turn text") << "rotateDegree" << QJsonValue(QStringLiteral("9")) << -180.0 << 180.0 << 0.0;
    // Unlike a turn, brightness and contrast are cut to the nearest limit: 1e12 becomes 128, and a
    // contrast of -5 becomes 0.
    QTest::newRow("brightness 1e12") << "brightness" << QJsonValue(1e12) << -128.0 << 128.0 << 128.0;
    QTest::newRow("brightness -1e300") << "brightness" << QJsonValue(-1e300) << -128.0 << 128.0 << -128.0;
    QTest::newRow("contrast 1e300") << "contrast" << QJsonValue(1e300) << 0.0 << 200.0 << 200.0;
    QTest::newRow("contrast -5") << "contrast" << QJsonValue(-5) << 0.0 << 200.0 << 0.0;
    QTest::newRow("crop x 1e300") << "bbox1.0" << QJsonValue(1e300) << -1e6 << 1e6 << any;
    QTest::newRow("crop y -1e300") << "bbox1.1" << QJsonValue(-1e300) << -1e6 << 1e6 << any;
    // The width and height of the crop may not be negative, whereas its position may reach -1e6;
    // hence the different lower limits of these rows.
    QTest::newRow("crop width 1e300") << "bbox1.2" << QJsonValue(1e300) << 0.0 << 1e6 << any;
    QTest::newRow("crop height -1e12") << "bbox1.3" << QJsonValue(-1e12) << 0.0 << 1e6 << 0.0;
    QTest::newRow("draw point 1e300") << "left_draw.0" << QJsonValue(1e300) << -1e6 << 1e6 << any;
    QTest::newRow("draw point -1e300") << "left_draw.1" << QJsonValue(-1e300) << -1e6 << 1e6 << any;
    QTest::newRow("predicted point 1e300") << "predict_pts.1" << QJsonValue(1e300) << -1e6 << 1e6 << any;
    QTest::newRow("label size 1e12") << "label.fontSize" << QJsonValue(1e12) << 0.0 << 200.0 << 200.0;
    QTest::newRow("label size -3") << "label.fontSize" << QJsonValue(-3) << 0.0 << 200.0 << 0.0;
    QTest::newRow("label angle 1e300") << "label.fontDegree" << QJsonValue(1e300) << -180.0 << 180.0 << any;
    // The label angle follows the rule of the turn: 390 - 360 = 30.
    QTest::newRow("label angle 390") << "label.fontDegree" << QJsonValue(390) << -180.0 << 180.0 << 30.0;
    QTest::newRow("label alpha 1e300") << "label.textColor.3" << QJsonValue(1e300) << 0.0 << 100.0 << 100.0;
    QTest::newRow("label red 1e300") << "label.textColor.0" << QJsonValue(1e300) << 0.0 << 255.0 << 255.0;
    QTest::newRow("mark size 1e300") << "mark.fontSize" << QJsonValue(1e300) << 0.0 << 200.0 << 200.0;
    // The fourth colour element is a percentage, so 255 is too much and is cut to 100; the three
    // colour channels go up to 255.
    QTest::newRow("mark alpha 255") << "mark.textColor.3" << QJsonValue(255) << 0.0 << 100.0 << 100.0;
    QTest::newRow("mark alpha -1e300") << "mark.textColor.3" << QJsonValue(-1e300) << 0.0 << 100.0 << 0.0;
    // The mould is a choice, not an amount, so a number outside 0 to 11 falls back to 0 and not to
    // the nearest limit: 99 gives 0, not 11.
    QTest::newRow("mould 99") << "root.mould_type" << QJsonValue(99) << 0.0 << 11.0 << 0.0;
    QTest::newRow("mould -1e300") << "root.mould_type" << QJsonValue(-1e300) << 0.0 << 11.0 << 0.0;
    QTest::newRow("mould 1e300") << "root.mould_type" << QJsonValue(1e300) << 0.0 << 11.0 << 0.0;
    QTest::newRow("mould 7") << "root.mould_type" << QJsonValue(7) << 0.0 << 11.0 << 7.0;
}

void tst_AlignFile::hostileNumbersAreBounded()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, stored);
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(double, expected);
    align_group_info back;
    back.time_name = QStringLiteral("2019-01-22");
    align_text_values label;
    bool hasLabel = false;
    readAlignFileObject(storedWith(key, stored), m_dir.path(), back, label, hasLabel);
    // storedWith() always gives the label a text, so it must be taken here; otherwise the label
    // rows would only check defaults.
    QVERIFY(hasLabel);
    // An excessive number is bounded, it does not cost the photograph its cell.
    QCOMPARE(int(back.cell_list.size()), 1);
    const align_cell_info &cell = back.cell_list[0];
    // Maps each key to the field the reader fills from it, widened to double so that one check
    // serves all. A new key in the data table needs its line here too, or the next check fails.
    const std::map<QString, double> read = {
        {QStringLiteral("rotateDegree"), cell.rotateDegree},
        {QStringLiteral("brightness"), cell.brightness},
        {QStringLiteral("contrast"), cell.contrast},
        {QStringLiteral("bbox1.0"), cell.bbox.x()},
        {QStringLiteral("bbox1.1"), cell.bbox.y()},
        {QStringLiteral("bbox1.2"), cell.bbox.width()},
        {QStringLiteral("bbox1.3"), cell.bbox.height()},
        {QStringLiteral("left_draw.0"), cell.left_draw.x()},
        {QStringLiteral("left_draw.1"), cell.left_draw.y()},
        {QStringLiteral("predict_pts.1"), back.file_list.at(0).predict_pts.at(1)},
        {QStringLiteral("label.fontSize"), label.fontSize},
        {QStringLiteral("label.fontDegree"), label.fontDegree},
        {QStringLiteral("label.textColor.3"), label.alphaPercent},
        {QStringLiteral("label.textColor.0"), label.textColor.red()},
        {QStringLiteral("mark.fontSize"), back.mark_font_size},
        {QStringLiteral("mark.textColor.3"), back.mark_text_color.alpha()},
        {QStringLiteral("root.mould_type"), back.mould_type},
    };
    QVERIFY(read.count(key));
    const double value = read.at(key);
    // NaN fails each comparison and infinity passes a one-sided one, so finiteness is asked for by
    // name; the message shows the value that was read.
    QVERIFY2(std::isfinite(value) && value >= low && value <= high, qPrintable(QString::number(value)));
    // NaN equals nothing, not even itself, so rows without a fixed result must skip the exact
    // comparison.
    if (!std::isnan(expected))
        QCOMPARE(value, expected);
    // The turn reaches the cell's whole degrees without overflow.
    QVERIFY(std::abs(cell.rotateDegree) <= 180.0);
}

// Three outcomes are covered: a view keeps its class and gets a cell, a class that is no view is
// kept without a cell, and a text that is a path is emptied.
void tst_AlignFile::classNameMustBeAView_data()
{
    // The class names the cell's picture file in the time point: only a view of the templates is taken.
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("kept");      // the photograph's class after reading
    QTest::addColumn<bool>("cell");
    QTest::newRow("nine-grid view") << "侧面" << "侧面" << true;
    QTest::newRow("custom view") << "面相2" << "面相2" << true;
    QTest::newRow("one-row arch") << "上下颌1" << "上下颌1" << true;
    QTest::newRow("another patient's picture") << "../../../../other/x" << "" << false;
    QTest::newRow("absolute") << "/etc/passwd" << "" << false;
    // Its last part is a valid view, so the whole text has to be compared and not just what
    // follows the slash.
    QTest::newRow("view with folder") << "a/侧面" << "" << false;
    QTest::newRow("up one") << ".." << "" << false;
    // Kept as the class of the photograph, but no template has a view of that name, so there is no
    // picture to show.
    QTest::newRow("class of no view") << "其他" << "其他" << false;
    QTest::newRow("empty") << "" << "" << false;
}

void tst_AlignFile::classNameMustBeAView()
{
    QFETCH(QString, className);
    QFETCH(QString, kept);
    QFETCH(bool, cell);
    align_group_info back;
    back.time_name = QStringLiteral("2019-01-22");
    align_text_values label;
    bool hasLabel = false;
    // The entry is still marked as shown with "1", so a missing cell can only come from the class.
    readAlignFileObject(storedWith(QStringLiteral("class_name"), className), m_dir.path(), back, label, hasLabel);
    // Refusing the class does not drop the photograph: it stays in the list, if need be with an
    // empty class.
    QCOMPARE(int(back.file_list.size()), 1);
    QCOMPARE(back.file_list[0].class_name, kept);
    QCOMPARE(int(back.cell_list.size()), cell ? 1 : 0);
    if (cell)
        QCOMPARE(back.cell_list[0].image_path, joinPath(timeDir(), className + QStringLiteral("_full_align.jpg")));
}

int main(int argc, char **argv)
{
    return PatientFixture::runTest<tst_AlignFile>(argc, argv);
}

#include "tst_alignfile.moc"
