// The statistics chart on a real database: counts, slice order, labels and colours, category switch, failures.
#include "patients/widgets/middlewidgetpatientchart.h"

#include "common/patientfixture.h"
#include "common/recordingprompter.h"
#include "patients/cpatientdb.h"
#include "patients/widgets/cpatientinfodlg.h"
#include "patients/cpatientrecord.h"
#include "resources/vexiloresources.h"
#include "shell/widgets/calyraapplication.h"
#include "shell/filehelpers.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegend>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>
#include <QtTest>

#include <utility>
#include <vector>

using namespace QtCharts;

namespace {

using Runs = std::vector<std::pair<QString, int>>;

// Sets field of patients[0..] from runs of (value, how many), in order.
void fillRuns(std::vector<CPatientRecord> &patients, QString CPatientRecord::*field, const Runs &runs)
{
    // k runs on from one run to the next: {"0", 9}, {"1", 5} sets patients 0 to 8 and then 9 to
    // 13. Patients beyond the sum keep their value, and at() throws if the runs ask for more
    // patients than there are.
    size_t k = 0;
    for (const auto &run : runs)
        for (int i = 0; i < run.second; ++i)
            patients.at(k++).*field = run.first;
}

// Flattens the pie into "label|value" strings in drawing order, so one comparison covers texts,
// counts and order together.
QStringList sliceTexts(const QChartView *view)
{
    QStringList out;
    const QList<QAbstractSeries *> all = view->chart()->series();
    // Any series count but one is returned as text, which matches no expected list and shows the
    // number in the failure message. It also keeps first() off an empty list and catches an old
    // pie left behind by a category switch.
    if (all.size() != 1)
        return {QStringLiteral("series count %1").arg(all.size())};
    for (const QPieSlice *s : static_cast<QPieSeries *>(all.first())->slices())
        out << QStringLiteral("%1|%2").arg(s->label()).arg(s->value());
    return out;
}

} // namespace

// The dialog counts the patients while it is constructed, so a test has to store its records first
// and build the dialog afterwards. init() gives each run an empty patients folder and an empty box
// list; insertPatients() writes through CPatientDB, and the pie is then read back through the
// dialog's named child widgets. drawingOrder() skips the database and calls the counting function
// directly.
class tst_MiddleWidgetPatientChart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void countsPerCategory_data();
    void countsPerCategory();
    void threePatientsCutPercent();
    void drawingOrder_data();
    void drawingOrder();
    void sliceLookAndColourCycle();
    void categorySwitchKeepsSnapshot();
    void emptyDatabase();
    void unreadableDatabase();
    void dialogLookAndClose();

private:
    static void insertPatients(std::vector<CPatientRecord> &patients);
    static void insertFixture();

    QTemporaryDir m_root;
    // Collects the message boxes raised during a test; an empty list after building the dialog
    // means the patients were read without a complaint.
    RecordingPrompter m_prompter;
    int m_round = 0;
};

void tst_MiddleWidgetPatientChart::initTestCase()
{
    QVERIFY(m_root.isValid());
    PatientFixture::setFileKey(0x21);
}

void tst_MiddleWidgetPatientChart::init()
{
    // Qt Test calls init() before each data row too, so the fifteen patients stored for one row do
    // not add to the total of the next.
    PatientFixture::useFreshPatientsFolder(m_root.path(), ++m_round);
    m_prompter.clear();
}

// Stores the records in the current database under the names 患者0, 患者1 and so on; a second call
// starts again at 患者0. A failed comparison returns from this helper alone, and the calling test
// still goes on.
void tst_MiddleWidgetPatientChart::insertPatients(std::vector<CPatientRecord> &patients)
{
    CPatientDB db;
    QCOMPARE(db.openDataBase(g_app->databaseFile()), 0);
    for (size_t i = 0; i < patients.size(); ++i) {
        patients[i].PatientName = QStringLiteral("患者%1").arg(i);
        patients[i].PatientDoctor = QStringLiteral("Dr Wu");
        const QString state = patients[i].PatientProcState;
        QCOMPARE(db.insertPatient(&patients[i]), 1);
        // insertPatient stores an empty treatment state as "0"; an update keeps it empty, as older rows have it.
        patients[i].PatientProcState = state;
        QCOMPARE(db.updatePatient(&patients[i]), 1);
    }
    db.closeDataBase();
}

// Fifteen patients whose counts differ within every category.
void tst_MiddleWidgetPatientChart::insertFixture()
{
    // The runs given for a field add up to 15, so no patient keeps a default there by accident.
    // Counts within a field are distinct because slices are ordered by count, and a tie would
    // leave the expected order open. DiagnosisAnteroposterior is not set at all, which gives the
    // case where all values are empty.
    std::vector<CPatientRecord> p(15);
    fillRuns(p, &CPatientRecord::PatientGender, {{"0", 9}, {"1", 5}, {"", 1}});
    fillRuns(p, &CPatientRecord::PatientProcState, {{"1", 10}, {"", 3}, {"2", 2}});
    fillRuns(p, &CPatientRecord::DiagnosisChief,
             {{"牙列拥挤", 3}, {"牙齿前突", 5}, {"牙缝", 1}, {"深覆合", 4}, {"开合", 2}});
    // The values come from the patient dialog's own choice list, so they need not be spelled out
    // here. Entries 1 to 4 are used, hence the size check.
    const QStringList angle = CPatientInfoDlg::choiceValues(QStringLiteral("DiagnosisAngel"));
    QVERIFY(angle.size() >= 5);
    fillRuns(p, &CPatientRecord::DiagnosisAngel, {{angle[4], 9}, {angle[1], 1}, {angle[3], 3}, {angle[2], 2}});
    // These three differ only in case and a trailing blank, and must stay three slices.
    fillRuns(p, &CPatientRecord::DiagnosisVertical, {{"High", 4}, {"high", 5}, {"high ", 6}});
    fillRuns(p, &CPatientRecord::DiagnosisClinical, {{"骨性", 7}, {"牙性", 8}});
    fillRuns(p, &CPatientRecord::TreatmentExtraction, {{"是", 15}});
    fillRuns(p, &CPatientRecord::TreatmentPattern, {{"4个前磨牙", 6}, {"2个", 5}, {"", 3}, {"其他", 1}});
    fillRuns(p, &CPatientRecord::TreatmentType,
             {{"隐形", 5}, {"直丝弓", 4}, {"自锁", 3}, {"方丝弓", 2}, {"舌侧", 1}});
    insertPatients(p);
}

// Slices are listed in drawing order, not in the order of insertion. Percentages are cut, not
// rounded: 5 of 15 is 33.3 and shows 33%, 1 of 15 is 6.7 and shows 6%, so a pie may add up to less
// than 100.
void tst_MiddleWidgetPatientChart::countsPerCategory_data()
{
    const QStringList angle = CPatientInfoDlg::choiceValues(QStringLiteral("DiagnosisAngel"));
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QStringList>("slices");
    QTest::newRow("gender") << 0 << QStringLiteral("性别")
                            << QStringList{"未设置: 6% -- 1个|1", "女: 33% -- 5个|5", "男: 60% -- 9个|9"};
    // A state code without a text of its own, here "2", is shown as it is stored, while "1" and
    // the empty value get a translated text.
    QTest::newRow("state") << 1 << QStringLiteral("治疗状态")
                           << QStringList{"2: 13% -- 2个|2", "未设置: 20% -- 3个|3", "治疗完成: 66% -- 10个|10"};
    QTest::newRow("chief") << 2 << QStringLiteral("主诉")
                           << QStringList{"牙缝: 6% -- 1个|1", "牙齿前突: 33% -- 5个|5", "开合: 13% -- 2个|2",
                                          "深覆合: 26% -- 4个|4", "牙列拥挤: 20% -- 3个|3"};
    QTest::newRow("angle") << 3 << QStringLiteral("安氏分类")
                           << QStringList{angle[1] + ": 6% -- 1个|1", angle[4] + ": 60% -- 9个|9",
                                          angle[2] + ": 13% -- 2个|2", angle[3] + ": 20% -- 3个|3"};
    // Empty values are counted like any other, so a field nobody filled in gives one full slice
    // instead of an empty pie.
    QTest::newRow("anteroposterior all empty") << 4 << QStringLiteral("矢状向分类")
                                               << QStringList{"未设置: 100% -- 15个|15"};
    QTest::newRow("vertical case and blanks")
        << 5 << QStringLiteral("垂直向分类")
        << QStringList{"High: 26% -- 4个|4", "high: 33% -- 5个|5", "high : 40% -- 6个|6"};
    QTest::newRow("clinical") << 6 << QStringLiteral("临床诊断")
                              << QStringList{"骨性: 46% -- 7个|7", "牙性: 53% -- 8个|8"};
    QTest::newRow("extraction") << 7 << QStringLiteral("拔牙") << QStringList{"是: 100% -- 15个|15"};
    QTest::newRow("pattern") << 8 << QStringLiteral("拔牙模式")
                             << QStringList{"其他: 6% -- 1个|1", "4个前磨牙: 40% -- 6个|6", "未设置: 20% -- 3个|3",
                                            "2个: 33% -- 5个|5"};
    QTest::newRow("type") << 9 << QStringLiteral("矫治系统")
                          << QStringList{"舌侧: 6% -- 1个|1", "隐形: 33% -- 5个|5", "方丝弓: 13% -- 2个|2",
                                         "直丝弓: 26% -- 4个|4", "自锁: 20% -- 3个|3"};
}

void tst_MiddleWidgetPatientChart::countsPerCategory()
{
    QFETCH(int, index);
    QFETCH(QString, category);
    QFETCH(QStringList, slices);
    insertFixture();
    middleWidgetPatientChart dlg(nullptr);
    QVERIFY(m_prompter.boxes.empty());
    QCOMPARE(dlg.findChild<QLabel *>(QStringLiteral("m_labelPatientCount"))->text(), QStringLiteral("患者总数:  15"));
    auto *combo = dlg.findChild<QComboBox *>(QStringLiteral("m_comboType"));
    QCOMPARE(combo->count(), 10);
    QCOMPARE(combo->itemText(index), category);
    QCOMPARE(int(dlg.categories().size()), 10);
    const chart_category &entry = dlg.categories()[size_t(index)];
    QCOMPARE(entry.name, category);
    QCOMPARE(entry.total, 15);

    // Row 0 is already current after construction, and a combo box signals only a change, so the
    // gender row checks the pie as first drawn; the other rows check a redraw.
    combo->setCurrentIndex(index);
    auto *view = dlg.findChild<QChartView *>(QStringLiteral("m_chartView"));
    QCOMPARE(view->chart()->title(), category);
    QCOMPARE(sliceTexts(view), slices);
    QCOMPARE(int(entry.slices.size()), slices.size());
    // The part after the bar is the bare count: "男: 60% -- 9个|9" gives 9.
    for (size_t i = 0; i < entry.slices.size(); ++i)
        QCOMPARE(entry.slices[i].count, slices[int(i)].section(QLatin1Char('|'), 1).toInt());
}

void tst_MiddleWidgetPatientChart::threePatientsCutPercent()
{
    std::vector<CPatientRecord> p(3);
    // The value "0" comes twice with another between, and must end up in one slice: 2 of 3 is
    // 66.7, cut to 66%.
    fillRuns(p, &CPatientRecord::PatientGender, {{"0", 1}, {"1", 1}, {"0", 1}});
    insertPatients(p);
    middleWidgetPatientChart dlg(nullptr);
    auto *view = dlg.findChild<QChartView *>(QStringLiteral("m_chartView"));
    // First shown without touching the combo.
    QCOMPARE(view->chart()->title(), QStringLiteral("性别"));
    QCOMPARE(sliceTexts(view), (QStringList{"女: 33% -- 1个|1", "男: 66% -- 2个|2"}));
}

// Up to three slices are drawn in ascending order. From four on, small and large ones alternate,
// which keeps the thin slices and their outside labels apart: smallest, largest, second smallest,
// second largest, and so on inwards. Seven slices with counts 1 to 7 therefore give 1, 7, 2, 6, 3,
// 5 and end with the middle one, 4.
void tst_MiddleWidgetPatientChart::drawingOrder_data()
{
    QTest::addColumn<QList<int>>("counts");
    QTest::addColumn<QList<int>>("drawn");
    QTest::newRow("one") << QList<int>{4} << QList<int>{4};
    QTest::newRow("three unsorted") << QList<int>{3, 1, 2} << QList<int>{1, 2, 3};
    QTest::newRow("four") << QList<int>{1, 2, 3, 4} << QList<int>{1, 4, 2, 3};
    QTest::newRow("five") << QList<int>{1, 2, 3, 4, 5} << QList<int>{1, 5, 2, 4, 3};
    QTest::newRow("five shuffled") << QList<int>{4, 1, 5, 3, 2} << QList<int>{1, 5, 2, 4, 3};
    QTest::newRow("six") << QList<int>{6, 5, 4, 3, 2, 1} << QList<int>{1, 6, 2, 5, 3, 4};
    QTest::newRow("seven") << QList<int>{1, 2, 3, 4, 5, 6, 7} << QList<int>{1, 7, 2, 6, 3, 5, 4};
}

// Turns each count c into c patients whose treatment type is "v" plus c, so a label names its own
// count. {3, 1, 2} makes six patients and three slices. The counts in a row must differ, since
// equal ones would merge into a single value.
void tst_MiddleWidgetPatientChart::drawingOrder()
{
    QFETCH(QList<int>, counts);
    QFETCH(QList<int>, drawn);
    std::vector<CPatientRecord> patients;
    for (int c : counts)
        for (int i = 0; i < c; ++i) {
            CPatientRecord r;
            r.TreatmentType = QStringLiteral("v%1").arg(c);
            patients.push_back(r);
        }
    const chart_category entry = middleWidgetPatientChart::countCategory(QStringLiteral("矫治系统"), patients);
    QList<int> got;
    for (const chart_slice &s : entry.slices) {
        // At this stage the label is the bare value; the percentage and count are part of the text
        // seen in the chart only.
        QCOMPARE(s.label, QStringLiteral("v%1").arg(s.count));
        got << s.count;
    }
    QCOMPARE(got, drawn);
    QCOMPARE(entry.total, int(patients.size()));
}

void tst_MiddleWidgetPatientChart::sliceLookAndColourCycle()
{
    // Twelve different values need one colour more than the eleven in the cycle, so the last slice
    // must take the first colour again.
    std::vector<CPatientRecord> p(12);
    for (size_t i = 0; i < p.size(); ++i)
        p[i].DiagnosisChief = QStringLiteral("主诉%1").arg(i);
    insertPatients(p);
    middleWidgetPatientChart dlg(nullptr);
    dlg.OnChartListChanged(QStringLiteral("主诉"));
    auto *view = dlg.findChild<QChartView *>(QStringLiteral("m_chartView"));
    // The cast and first() below rely on there being exactly one series.
    QCOMPARE(view->chart()->series().size(), 1);
    const QList<QPieSlice *> slices = static_cast<QPieSeries *>(view->chart()->series().first())->slices();
    QCOMPARE(slices.size(), 12);
    const QList<QColor> colours = {{143, 70, 200}, {199, 33, 21},   {0, 148, 66},   {255, 108, 13},
                                   {174, 220, 124}, {255, 192, 0},  {80, 112, 250}, {245, 244, 95},
                                   {131, 225, 255}, {249, 171, 247}, {249, 99, 123}, {143, 70, 200}};
    for (int i = 0; i < slices.size(); ++i) {
        QPieSlice *s = slices[i];
        QCOMPARE(s->brush().color(), colours[i]);
        QCOMPARE(s->brush().style(), Qt::SolidPattern);
        QCOMPARE(s->labelColor(), colours[i]);
        QVERIFY(s->isLabelVisible());
        QCOMPARE(s->labelPosition(), QPieSlice::LabelOutside);
        QCOMPARE(s->labelFont().family(), QStringLiteral("微软雅黑"));
        QCOMPARE(s->labelFont().pointSize(), 18);
        QVERIFY(!s->isExploded());
        // All counts are 1, so the slice order is not fixed by them and just the end of the label
        // is compared: 1 of 12 is 8.3, cut to 8%.
        QVERIFY(s->label().endsWith(QStringLiteral(": 8% -- 1个")));
    }
}

// Switching categories redraws from the counts made at construction and does not read the database
// again.
void tst_MiddleWidgetPatientChart::categorySwitchKeepsSnapshot()
{
    insertFixture();
    middleWidgetPatientChart dlg(nullptr);
    auto *view = dlg.findChild<QChartView *>(QStringLiteral("m_chartView"));
    auto *combo = dlg.findChild<QComboBox *>(QStringLiteral("m_comboType"));
    const QStringList gender = sliceTexts(view);
    QCOMPARE(gender.size(), 3);

    // A patient added after the dialog was built is not counted.
    std::vector<CPatientRecord> late(1);
    // Counted anew, 其他 would be 2 of 16 and show 12% instead of 6%, and the gender pie would
    // change as well.
    late[0].PatientGender = QStringLiteral("1");
    late[0].TreatmentPattern = QStringLiteral("其他");
    insertPatients(late);

    combo->setCurrentIndex(8);
    QCOMPARE(view->chart()->title(), QStringLiteral("拔牙模式"));
    QCOMPARE(sliceTexts(view).first(), QStringLiteral("其他: 6% -- 1个|1"));
    combo->setCurrentIndex(0);
    QCOMPARE(view->chart()->title(), QStringLiteral("性别"));
    QCOMPARE(sliceTexts(view), gender);

    // An unknown name leaves the pie as it is.
    dlg.OnChartListChanged(QStringLiteral("年龄"));
    QCOMPARE(view->chart()->title(), QStringLiteral("性别"));
    QCOMPARE(sliceTexts(view), gender);
}

void tst_MiddleWidgetPatientChart::emptyDatabase()
{
    middleWidgetPatientChart dlg(nullptr);
    QVERIFY(m_prompter.boxes.empty());
    QCOMPARE(dlg.patientCount(), 0);
    QCOMPARE(dlg.findChild<QLabel *>(QStringLiteral("m_labelPatientCount"))->text(), QStringLiteral("患者总数:  0"));
    auto *view = dlg.findChild<QChartView *>(QStringLiteral("m_chartView"));
    auto *combo = dlg.findChild<QComboBox *>(QStringLiteral("m_comboType"));
    for (int i = 0; i < combo->count(); ++i) {
        combo->setCurrentIndex(i);
        QCOMPARE(view->chart()->title(), middleWidgetPatientChart::categoryNames()[i]);
        // sliceTexts() gives an empty list only when there is one series without slices, so a
        // chart with no series at all would fail here.
        QCOMPARE(sliceTexts(view), QStringList());
        QVERIFY(dlg.categories()[size_t(i)].slices.empty());
    }
}

// The file is overwritten after patients were stored, so the count of 0 comes from the failed read
// and not from an empty database. The dialog must report the failure in a box and still come up
// with the first category and an empty pie.
void tst_MiddleWidgetPatientChart::unreadableDatabase()
{
    insertFixture();
    QFile f(g_app->databaseFile());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray(8192, 'x'));
    // Closing writes out the buffered bytes before the dialog opens the file.
    f.close();
    middleWidgetPatientChart dlg(nullptr);
    QVERIFY(!m_prompter.boxes.empty());
    QCOMPARE(dlg.findChild<QLabel *>(QStringLiteral("m_labelPatientCount"))->text(), QStringLiteral("患者总数:  0"));
    auto *view = dlg.findChild<QChartView *>(QStringLiteral("m_chartView"));
    QCOMPARE(view->chart()->title(), QStringLiteral("性别"));
    QCOMPARE(sliceTexts(view), QStringList());
}

void tst_MiddleWidgetPatientChart::dialogLookAndClose()
{
    QWidget panel;
    // The panel owns the dialog and deletes it at the end of the test.
    auto *dlg = new middleWidgetPatientChart(&panel);
    QCOMPARE(dlg->objectName(), QStringLiteral("middleWidgetPatientChart"));
    QVERIFY(dlg->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(dlg->windowType(), Qt::Dialog);
    QVERIFY(dlg->width() >= 1000);
    // Equal limits mean the user cannot resize the dialog.
    QCOMPARE(dlg->minimumSize(), dlg->maximumSize());
    QChart *chart = dlg->findChild<QChartView *>(QStringLiteral("m_chartView"))->chart();
    QVERIFY(!chart->legend()->isVisible());
    QCOMPARE(chart->legend()->alignment(), Qt::AlignRight);
    QCOMPARE(chart->titleBrush().color(), QColor(0, 0, 255));
    QCOMPARE(chart->titleFont().pointSize(), 20);
    auto *title = dlg->findChild<QLabel *>(QStringLiteral("m_labelTitle"));
    QCOMPARE(title->text(), QStringLiteral("患者统计图"));
    auto *close = dlg->findChild<QToolButton *>(QStringLiteral("m_btnClose"));
    QCOMPARE(close->toolTip(), QStringLiteral("退出"));

    bool shownRight = false;
    // exec() blocks, so the checks run from a zero timer that fires once its event loop is going
    // and the dialog is on screen. The captured locals outlive the call for the same reason. At a
    // width of 1000 the title would start at (1000 - 250) / 2 = 375 and the close button at 968.
    QTimer::singleShot(0, dlg, [&] {
        shownRight = dlg->isVisible() && close->geometry() == QRect(dlg->width() - 32, 0, 32, 32)
                     && title->geometry() == QRect((dlg->width() - dlg->width() / 4) / 2, 10, dlg->width() / 4, 30)
                     && dlg->findChild<QLabel *>(QStringLiteral("m_labelLogo"))->size() == QSize(dlg->width() / 4, 40)
                     && !dlg->findChild<QLabel *>(QStringLiteral("m_labelLogo"))->pixmap(Qt::ReturnByValue).isNull();
        QTest::mouseClick(close, Qt::LeftButton);
    });
    // Ends the dialog after ten seconds if the close button does nothing, so the run cannot hang.
    // A single-shot timer goes inactive when it fires; still being active after exec() proves that
    // the click closed the dialog.
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, dlg, &QDialog::reject);
    guard.start(10000);
    dlg->exec();
    QVERIFY(guard.isActive());
    QVERIFY(shownRight);
    QVERIFY(!dlg->isVisible());
    // Closing hides the dialog but leaves it alive under its parent.
    QCOMPARE(dlg->parent(), &panel);
}

// main() creates no application object itself, so the set-up that needs g_app is handed over as a
// function.
int main(int argc, char **argv)
{
    return PatientFixture::runTest<tst_MiddleWidgetPatientChart>(argc, argv, [] {
        g_app->loadTranslator();
        registerPatientMetaTypes();
    });
}

#include "tst_middlewidgetpatientchart.moc"
