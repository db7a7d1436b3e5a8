// Tests of the patient and visit records, their meta-types and the patient folder naming.
#include "patients/cpatientrecord.h"

#include "common/corefixture.h"
#include "patients/qrcoderecord.h"

#include <QDir>
#include <QTemporaryDir>
#include <QVariant>
#include <QtTest>

// Pins down the rules that the patient, visit and QR code records and their helper functions keep:
// empty defaults, copies that share nothing, registered meta-types, and the results of folder
// naming, name checking and gender text. Qt Test runs the private slots in the order declared, and
// a slot ending in _data fills the rows that the slot of the same stem fetches one at a time. The
// tests work on local records; the exception is the folder test, which sets the patients folder in
// the settings of g_app.
class tst_CPatientRecord : public QObject
{
    Q_OBJECT

private slots:
    void defaultsAndCopies();
    void copyOwnsItsVisits();
    void metaTypes();
    void textFieldsMatchNames();
    void folderPaths();
    void validNames_data();
    void validNames();
    void genderText_data();
    void genderText();
};

void tst_CPatientRecord::defaultsAndCopies()
{
    const CPatientRecord empty;
    CPatientRecord copy(empty);
    CPatientRecord assigned;
    // The target is filled first, so anything the assignment fails to replace shows up in the
    // emptiness checks below.
    assigned.PatientName = QStringLiteral("x");
    assigned.treatments.resize(2);
    assigned = copy;
    const CPatientRecord *records[] = {&empty, &copy, &assigned};
    for (const CPatientRecord *r : records) {
        QVERIFY(r->reserved.isEmpty());
        // Each text field is reached through its member pointer, so a field added to that table is
        // covered here without a change.
        for (CPatientRecord::TextField f : CPatientRecord::textFields())
            QVERIFY((r->*f).isEmpty());
        QVERIFY(r->treatments.empty());
    }
    const CTreatmentRecord visit;
    // QCOMPARE takes two values of the same type, hence the qint64 around the literal.
    QCOMPARE(visit.PatientID, qint64(0));
    QCOMPARE(visit.TreatmentIndex, 0);
    QCOMPARE(visit.PhotoRecord, 0);
    QCOMPARE(visit.XRecord, 0);
    QVERIFY(visit.TreatmentTime.isEmpty() && visit.TreatmentContent.isEmpty() && visit.TreatmentComments.isEmpty());
    const qrcode_record qr;
    QVERIFY(qr.PatientName.isEmpty() && qr.QrComments.isEmpty());
}

void tst_CPatientRecord::copyOwnsItsVisits()
{
    CPatientRecord a;
    a.PatientID = 7;
    a.PatientName = QStringLiteral("李");
    a.DiagnosisTMJ = QStringLiteral("正常");
    for (int i = 1; i <= 3; ++i) {
        CTreatmentRecord v;
        v.TreatmentIndex = i;
        v.TreatmentContent = QString::number(i);
        a.treatments.push_back(v);
    }
    CPatientRecord b(a);
    CPatientRecord c;
    c = a;
    // One copy is edited and the other emptied. If either shared its visits with the source, a
    // would lose its content "2" or its three visits.
    b.treatments[1].TreatmentContent = QStringLiteral("changed");
    c.treatments.clear();
    QCOMPARE(int(a.treatments.size()), 3);
    QCOMPARE(a.treatments[1].TreatmentContent, QStringLiteral("2"));
    QCOMPARE(b.PatientID, qint64(7));
    QCOMPARE(b.DiagnosisTMJ, QStringLiteral("正常"));
    QCOMPARE(int(b.treatments.size()), 3);
}

void tst_CPatientRecord::metaTypes()
{
    registerPatientMetaTypes();
    // The lookup by name gives UnknownType for a name that was not registered, so this fails if
    // the registration call misses a type.
    QVERIFY(QMetaType::type("CPatientRecord") != QMetaType::UnknownType);
    QVERIFY(QMetaType::type("CTreatmentRecord") != QMetaType::UnknownType);
    QVERIFY(QMetaType::type("qrcode_record") != QMetaType::UnknownType);
    CPatientRecord r;
    r.PatientName = QStringLiteral("张三");
    r.treatments.resize(2);
    const QVariant v = QVariant::fromValue(r);
    QCOMPARE(v.value<CPatientRecord>().PatientName, r.PatientName);
    QCOMPARE(int(v.value<CPatientRecord>().treatments.size()), 2);
}

void tst_CPatientRecord::textFieldsMatchNames()
{
    QCOMPARE(CPatientRecord::textFieldNames().size(), CPatientRecord::kTextFieldCount);
    CPatientRecord r;
    r.PatientProcState = QStringLiteral("1");
    r.TreatmentSurgery = QStringLiteral("s");
    // Names and member pointers are parallel tables: the index of a name must select the pointer
    // of the same field. indexOf gives -1 for a name that is absent, and the comparison with 4
    // then ends the test before that index is used.
    const int state = CPatientRecord::textFieldNames().indexOf(QStringLiteral("PatientProcState"));
    QCOMPARE(state, 4);   // right after PatientGender in the record
    QCOMPARE(r.*CPatientRecord::textFields()[state], QStringLiteral("1"));
    // Checking the last entry as well catches a table that has one entry too many or too few after
    // the fifth.
    QCOMPARE(CPatientRecord::textFieldNames().last(), QStringLiteral("TreatmentSurgery"));
    QCOMPARE(r.*CPatientRecord::textFields()[CPatientRecord::kTextFieldCount - 1], QStringLiteral("s"));
}

void tst_CPatientRecord::folderPaths()
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("Data"));
    g_app->m_settings.PatientsDir = data;
    CPatientRecord r;
    r.PatientName = QStringLiteral("Li");
    QCOMPARE(getPatientDir(r), data + QStringLiteral("/Li"));
    QCOMPARE(getPatientImageAlignDir(r), data + QStringLiteral("/Li/image_align"));
    QCOMPARE(getPatientImageAlignDir(QStringLiteral("Li")), getPatientImageAlignDir(r));
    QCOMPARE(getPatientDir(QStringLiteral("Li")), getPatientDir(r));
    // Asking for a path must not create anything: the temporary directory exists, but Data below
    // it does not.
    QVERIFY(!QDir(data).exists());
}

void tst_CPatientRecord::validNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    QTest::newRow("latin") << "Li" << true;
    QTest::newRow("chinese") << "张三" << true;
    QTest::newRow("inner dot and blank") << "Li Wei.2" << true;
    QTest::newRow("quote") << "O'Neil" << true;
    // A reserved device name counts only as a whole, so CON is refused and CONSOLE is not.
    QTest::newRow("device-like but longer") << "CONSOLE" << true;
    QTest::newRow("temporary-like") << "temp2" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("slash") << "a/b" << false;
    QTest::newRow("backslash") << "a\\b" << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("dots") << "..." << false;
    QTest::newRow("leading dot") << ".hidden" << false;
    QTest::newRow("trailing dot") << "Li." << false;
    QTest::newRow("trailing blank") << "Li " << false;
    QTest::newRow("colon") << "C:x" << false;
    QTest::newRow("star") << "a*" << false;
    QTest::newRow("question") << "a?" << false;
    QTest::newRow("angle") << "a<b>" << false;
    QTest::newRow("pipe") << "a|b" << false;
    QTest::newRow("double quote") << "a\"b" << false;
    QTest::newRow("control") << QString("a") + QChar(0x09) << false;
    QTest::newRow("CON") << "CON" << false;
    // Case and extension do not rescue a device name, and neither does a blank before the dot, as
    // the AUX row shows.
    QTest::newRow("nul lower with ext") << "nul.txt" << false;
    QTest::newRow("COM1") << "com1" << false;
    QTest::newRow("LPT9") << "LPT9" << false;
    QTest::newRow("AUX blank ext") << "AUX .x" << false;
    QTest::newRow("temp") << "temp" << false;
    QTest::newRow("TEMP") << "TEMP" << false;
    QTest::newRow("database") << "vexilo.db" << false;
    QTest::newRow("too long") << QString(251, QLatin1Char('a')) << false;
    // The length counts in UTF-8 bytes: this character takes 3, so 84 of them make 252 and are
    // refused, while the 80 in the next row make 240 and fit.
    QTest::newRow("long chinese") << QString(84, QChar(0x4E2D)) << false;
    QTest::newRow("chinese fits") << QString(80, QChar(0x4E2D)) << true;
}

void tst_CPatientRecord::validNames()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);
    QCOMPARE(isValidPatientName(name), valid);
}

void tst_CPatientRecord::genderText_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("male") << "0" << "男";
    QTest::newRow("female") << "1" << "女";
    QTest::newRow("empty") << "" << "未设置";
    QTest::newRow("unknown") << "2" << "未设置";
    // Only the exact codes "0" and "1" have a text. A gender already written as text, or a code
    // with a blank before it, falls back to the unset text.
    QTest::newRow("text, not code") << "女" << "未设置";
    QTest::newRow("padded") << " 1" << "未设置";
}

void tst_CPatientRecord::genderText()
{
    QFETCH(QString, code);
    QFETCH(QString, text);
    QCOMPARE(patientGenderText(code), text);
}

int main(int argc, char **argv)
{
    return CoreFixture::runTest<tst_CPatientRecord>(argc, argv);
}

#include "tst_cpatientrecord.moc"
