// The patient code text: six comma-joined fields, and which decoded texts count as patient codes.
#include "qrcode/patientqrtext.h"

#include "common/teststartup.h"

#include <QtTest>

// Builds codes by hand, joins them with text() and sends strings through parse(), so that writing
// and reading are held to one format. fieldsAcceptable() is tested apart from both, since a comma
// inside a field would add a part when the text is split again. The two data-driven tests take
// their rows from the slot of the same name ending in _data, which Qt Test runs first. No state
// passes from one test to another.
class tst_PatientQRText : public QObject
{
    Q_OBJECT

private slots:
    void textJoinsSixFields();
    void parse_data();
    void parse();
    void commaInFieldIsNotAcceptable_data();
    void commaInFieldIsNotAcceptable();
};

void tst_PatientQRText::textJoinsSixFields()
{
    PatientQRText code;
    code.name = QStringLiteral("李雷");
    code.gender = QStringLiteral("1");
    code.doctor = QStringLiteral("王医生");
    code.time = QStringLiteral("2024-05-01 09:30:15");
    // The unset record number and birthday keep their places as empty parts, so the gender is
    // still the fourth.
    QCOMPARE(code.text(), QStringLiteral("李雷,,,1,王医生,2024-05-01 09:30:15"));
    QVERIFY(code.fieldsAcceptable());
    PatientQRText back;
    QVERIFY(PatientQRText::parse(code.text(), back));
    QCOMPARE(back.fields(), code.fields());
}

void tst_PatientQRText::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isCode");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("doctor");
    QTest::newRow("whole") << QStringLiteral("张三,H1,1990-01-02,0,李医生,2024-01-01 08:00:00") << true
                           << QStringLiteral("张三") << QStringLiteral("李医生");
    QTest::newRow("empty doctor") << QStringLiteral("张三,,,0,,2024-01-01 08:00:00") << true << QStringLiteral("张三")
                                  << QString();
    QTest::newRow("comma in a field: seven parts")
        << QStringLiteral("张,三,H1,1990-01-02,0,李医生,2024-01-01 08:00:00") << false << QString() << QString();
    QTest::newRow("five parts") << QStringLiteral("张三,H1,0,李医生,2024-01-01 08:00:00") << false << QString()
                                << QString();
    // The trailing comma still makes six parts, so the count alone would let this text through;
    // the empty time is what rules it out.
    QTest::newRow("no time") << QStringLiteral("张三,H1,1990-01-02,0,李医生,") << false << QString() << QString();
    QTest::newRow("a web address") << QStringLiteral("https://example.com/?a=1") << false << QString() << QString();
    QTest::newRow("empty") << QString() << false << QString() << QString();
}

void tst_PatientQRText::parse()
{
    QFETCH(QString, text);
    QFETCH(bool, isCode);
    QFETCH(QString, name);
    QFETCH(QString, doctor);
    PatientQRText code;
    // A refused text must clear what the caller's object held before: those rows expect an empty
    // name, which this leftover would break.
    code.name = QStringLiteral("left over");
    QCOMPARE(PatientQRText::parse(text, code), isCode);
    QCOMPARE(code.name, name);
    QCOMPARE(code.doctor, doctor);
    if (!isCode)
        QVERIFY(code.time.isEmpty());
}

void tst_PatientQRText::commaInFieldIsNotAcceptable_data()
{
    QTest::addColumn<int>("field");
    for (int i = 0; i < PatientQRText::FieldCount; ++i)
        QTest::addRow("field %d", i + 1) << i;
}

void tst_PatientQRText::commaInFieldIsNotAcceptable()
{
    QFETCH(int, field);
    PatientQRText code;
    // The row's index picks the member here, so the array needs an entry for each index below
    // FieldCount.
    QString *fields[] = {&code.name, &code.recordNumber, &code.birthday, &code.gender, &code.doctor, &code.time};
    for (QString *f : fields)
        *f = QStringLiteral("x");
    // With plain values accepted first, the later refusal can only come from the comma.
    QVERIFY(code.fieldsAcceptable());
    *fields[field] = QStringLiteral("a,b");
    QVERIFY(!code.fieldsAcceptable());
    // The full-width comma of Chinese text is an ordinary character.
    *fields[field] = QStringLiteral("a，b");
    QVERIFY(code.fieldsAcceptable());
}

VEXILO_TEST_APPLESS_MAIN(tst_PatientQRText)

#include "tst_patientqrtext.moc"
