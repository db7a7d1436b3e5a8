/*
 * Reads the patient records once while the dialog is built, turns them into slice counts per
 * category, and from then on only redraws from those counts. The constructor fills m_patients
 * first, because both the total label and initCategories use it; initCategories then fills the
 * combo box and m_categories side by side. A choice in the combo box goes through
 * OnChartListChanged to showCategory, which replaces the pie in the chart view. One table pairs
 * the category names with members of CPatientRecord, so the same counting code serves them all.
 */
#include "patients/widgets/middlewidgetpatientchart.h"

#include "patients/cpatientdb.h"
#include "shell/widgets/basewidget.h"
#include "shell/widgets/calyraapplication.h"
#include "shell/widgets/qurllabel.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegend>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>

#include <algorithm>
#include <array>
#include <cstdlib>

using namespace QtCharts;

namespace {

const char *const kLogoImage = ":/image/topwidget/login_title.png";

// Category name and the record field it counts, in combo order.
struct CategoryField
{
    const char *name;
    // A pointer to member, so patientLabel can read the chosen field of a record without a branch
    // per category.
    QString CPatientRecord::*field;
};

// The order is that of the combo box and of m_categories, and the first entry is the one shown
// when the dialog opens. Names must differ, since findCategory and OnChartListChanged stop at the
// first match.
const std::array<CategoryField, 10> &categoryFields()
{
    static const std::array<CategoryField, 10> fields = {{
        {"性别", &CPatientRecord::PatientGender},
        {"治疗状态", &CPatientRecord::PatientProcState},
        {"主诉", &CPatientRecord::DiagnosisChief},
        {"安氏分类", &CPatientRecord::DiagnosisAngel},
        {"矢状向分类", &CPatientRecord::DiagnosisAnteroposterior},
        {"垂直向分类", &CPatientRecord::DiagnosisVertical},
        {"临床诊断", &CPatientRecord::DiagnosisClinical},
        {"拔牙", &CPatientRecord::TreatmentExtraction},
        {"拔牙模式", &CPatientRecord::TreatmentPattern},
        {"矫治系统", &CPatientRecord::TreatmentType},
    }};
    return fields;
}

// The result points into the static table and stays valid until the program ends. An unknown name
// gives null.
const CategoryField *findCategory(const QString &name)
{
    for (const CategoryField &c : categoryFields())
        if (name == QString::fromUtf8(c.name))
            return &c;
    return nullptr;
}

} // namespace

middleWidgetPatientChart::middleWidgetPatientChart(QWidget *parent)
    : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setObjectName(QStringLiteral("middleWidgetPatientChart"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Fallback for a system without a primary screen. The size has to be fixed before the children
    // are made, because their widths and positions are worked out from width().
    QSize size(1000, 700);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        size = screen->availableGeometry().size();
    // The minimum width wins over a narrower screen.
    setFixedSize(std::max(size.width(), 1000), size.height());

    m_btnClose = new QToolButton(this);
    m_btnClose->setObjectName(QStringLiteral("m_btnClose"));
    m_btnClose->setFixedSize(32, 32);
    m_btnClose->move(width() - 32, 0);
    m_btnClose->setCursor(Qt::PointingHandCursor);
    m_btnClose->setFocusPolicy(Qt::StrongFocus);
    m_btnClose->setToolTip(QStringLiteral("退出"));
    connect(m_btnClose, &QToolButton::clicked, this, &middleWidgetPatientChart::slot_chart_close);

    {
        // openDataBase reports success with 0, and only then is there something to close. If it
        // fails, m_patients stays empty, the total reads 0 and the pies have no slices.
        CPatientDB db;
        if (db.openDataBase(g_app->databaseFile()) == 0) {
            const QString all = QStringLiteral("*");
            // A failed search may have appended part of the rows: count none rather than some.
            if (db.searchPatients(all, all, all, all, &m_patients, false) < 0)
                m_patients.clear();
            db.closeDataBase();
        }
    }

    auto *topRow = new QHBoxLayout;
    topRow->setContentsMargins(0, 0, 0, 0);
    m_labelLogo = new QUrlLabel(this);
    m_labelLogo->setObjectName(QStringLiteral("m_labelLogo"));
    m_labelLogo->setFixedSize(width() / 4, 40);
    g_app->setLabelPixmap(m_labelLogo, kLogoImage, Qt::AlignLeft | Qt::AlignVCenter);
    topRow->addWidget(m_labelLogo);
    topRow->addStretch();

    // The title and the close button belong to no layout; they are placed by hand here and again
    // in resizeEvent. At a width of 1200 the title is 300 wide and starts at (1200 - 300) / 2 =
    // 450, so it stays centred whatever stands in the logo row.
    m_labelTitle = new QLabel(QStringLiteral("患者统计图"), this);
    m_labelTitle->setObjectName(QStringLiteral("m_labelTitle"));
    m_labelTitle->setAlignment(Qt::AlignCenter);
    m_labelTitle->setFixedSize(width() / 4, 30);
    m_labelTitle->move((width() - m_labelTitle->width()) / 2, 10);

    auto *typeBar = new baseWidget(this);
    typeBar->setObjectName(QStringLiteral("m_typeBar"));
    auto *typeLayout = new QHBoxLayout(typeBar);
    typeLayout->setContentsMargins(0, 0, 0, 0);
    auto *labelCount = new QLabel(QStringLiteral("患者总数:  %1").arg(m_patients.size()), typeBar);
    labelCount->setObjectName(QStringLiteral("m_labelPatientCount"));
    auto *labelType = new QLabel(QStringLiteral("统计类型: "), typeBar);
    labelType->setObjectName(QStringLiteral("m_labelType"));
    m_comboType = new QComboBox(typeBar);
    m_comboType->setObjectName(QStringLiteral("m_comboType"));
    m_comboType->setFixedSize(300, 30);
    typeLayout->addWidget(labelCount);
    typeLayout->addStretch();
    typeLayout->addWidget(labelType);
    typeLayout->addWidget(m_comboType);

    auto *chart = new QChart;
    chart->setTitleFont(QFont(QStringLiteral("微软雅黑"), 20));
    chart->setTitleBrush(QBrush(QColor(0, 0, 255)));
    chart->legend()->setFont(QFont(QStringLiteral("微软雅黑"), 16));
    chart->legend()->setAlignment(Qt::AlignRight);
    // The slices carry their own labels, so the legend would only repeat them.
    chart->legend()->hide();
    // The view takes ownership of the chart.
    m_chartView = new QChartView(chart, this);
    m_chartView->setObjectName(QStringLiteral("m_chartView"));
    m_chartView->setRenderHint(QPainter::Antialiasing);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(5);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->addLayout(topRow);
    layout->addWidget(typeBar);
    layout->addWidget(m_chartView, 1);
    // The type bar and the chart view were created later and would lie above these two hand-placed
    // widgets.
    m_labelTitle->raise();
    m_btnClose->raise();

    // Comes last because it fills the combo box and draws into the chart view, so both must exist.
    initCategories();
}

middleWidgetPatientChart::~middleWidgetPatientChart() = default;

const QStringList &middleWidgetPatientChart::categoryNames()
{
    static const QStringList names = [] {
        QStringList out;
        for (const CategoryField &c : categoryFields())
            out << QString::fromUtf8(c.name);
        return out;
    }();
    return names;
}

// Patients are grouped by the text returned here, not by the stored value, so different values
// with the same label share a slice. An unknown category gives an empty label.
QString middleWidgetPatientChart::patientLabel(const CPatientRecord &patient, const QString &category)
{
    const CategoryField *c = findCategory(category);
    if (!c)
        return QString();
    const QString &value = patient.*(c->field);
    if (value.isEmpty())
        return QStringLiteral("未设置");
    if (c->field == &CPatientRecord::PatientGender) {
        return patientGenderText(value);
    } else if (c->field == &CPatientRecord::PatientProcState) {
        if (value == QLatin1String("0"))
            return QStringLiteral("治疗中");
        if (value == QLatin1String("1"))
            return QStringLiteral("治疗完成");
    }
    // A treatment state other than 0 or 1 also ends up here and is shown as stored.
    return value;
}

// No patients give no slices. With an unknown category name all patients get the same empty label
// and form a single slice.
chart_category middleWidgetPatientChart::countCategory(const QString &name,
                                                       const std::vector<CPatientRecord> &patients)
{
    std::vector<chart_slice> found;
    for (const CPatientRecord &p : patients) {
        const QString label = patientLabel(p, name);
        auto it = std::find_if(found.begin(), found.end(), [&](const chart_slice &s) { return s.label == label; });
        if (it != found.end())
            ++it->count;
        else
            found.push_back({label, 1});
    }
    // Stable, so equal counts keep the order in which their labels first appeared.
    std::stable_sort(found.begin(), found.end(),
                     [](const chart_slice &a, const chart_slice &b) { return a.count < b.count; });

    chart_category entry;
    entry.name = name;
    entry.total = int(patients.size());
    const size_t n = found.size();
    // Up to three slices stay in ascending order.
    if (n < 4) {
        entry.slices = std::move(found);
        return entry;
    }
    entry.slices.reserve(n);
    // Takes one slice from each end of the sorted list per round, which puts large slices between
    // the small ones and leaves more room for their outside labels. Counts 1, 2, 3, 4, 5 become 1,
    // 5, 2, 4, and the middle 3 is added below.
    for (size_t i = 0; i < n / 2; ++i) {
        entry.slices.push_back(found[i]);
        entry.slices.push_back(found[n - 1 - i]);
    }
    if (n % 2 == 1)
        entry.slices.push_back(found[n / 2]);
    return entry;
}

// Index 11 gets the first colour again and index 12 the second. A negative index is used by its
// absolute value, so the array is not read out of range.
QColor middleWidgetPatientChart::sliceColor(int index)
{
    static const std::array<QColor, 11> colors = {{
        QColor(143, 70, 200, 255), QColor(199, 33, 21, 255), QColor(0, 148, 66, 255), QColor(255, 108, 13, 255),
        QColor(174, 220, 124, 255), QColor(255, 192, 0, 255), QColor(80, 112, 250, 255), QColor(245, 244, 95, 255),
        QColor(131, 225, 255, 255), QColor(249, 171, 247, 255), QColor(249, 99, 123, 255),
    }};
    return colors[size_t(std::abs(index) % int(colors.size()))];
}

QString middleWidgetPatientChart::sliceText(const chart_slice &slice, int total)
{
    // The product is formed in 64 bits because a count above about 21 million times 100 would
    // overflow an int. Cutting means the shares may not add up to 100: three slices of one patient
    // each show 33% three times.
    const int percent = total > 0 ? int(qint64(slice.count) * 100 / total) : 0;
    return QStringLiteral("%1: %2% -- %3个").arg(slice.label).arg(percent).arg(slice.count);
}

void middleWidgetPatientChart::initCategories()
{
    for (const QString &name : categoryNames()) {
        m_comboType->addItem(name);
        addCategory(name);
    }
    // Connected after the combo box is filled, since adding the first item already changes the
    // current index. The first category therefore has to be shown by the explicit call below.
    connect(m_comboType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) { OnChartListChanged(m_comboType->itemText(index)); });
    OnChartListChanged(categoryNames().first());
}

void middleWidgetPatientChart::addCategory(const QString &name)
{
    m_categories.push_back(countCategory(name, m_patients));
}

void middleWidgetPatientChart::showCategory(const chart_category &entry)
{
    QChart *chart = m_chartView->chart();
    auto *series = new QPieSeries;
    // Removing the old series also deletes it together with its slices, so no pointer to them may
    // be kept between calls.
    chart->removeAllSeries();
    const QFont labelFont(QStringLiteral("微软雅黑"), 18);
    for (size_t i = 0; i < entry.slices.size(); ++i) {
        const chart_slice &s = entry.slices[i];
        auto *slice = new QPieSlice(sliceText(s, entry.total), s.count);
        const QColor color = sliceColor(int(i));
        slice->setLabelVisible(true);
        slice->setLabelPosition(QPieSlice::LabelOutside);
        slice->setLabelFont(labelFont);
        slice->setLabelColor(color);
        slice->setBrush(QBrush(color, Qt::SolidPattern));
        // The series takes ownership of the slice, and addSeries below hands the series to the
        // chart.
        series->append(slice);
    }
    chart->setTitle(entry.name);
    chart->addSeries(series);
}

// Draws from the counts made at construction, so switching categories does not touch the database.
void middleWidgetPatientChart::OnChartListChanged(const QString &category)
{
    for (const chart_category &entry : m_categories) {
        if (entry.name == category) {
            showCategory(entry);
            return;
        }
    }
}

void middleWidgetPatientChart::slot_chart_close()
{
    close();
}

void middleWidgetPatientChart::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // A resize that arrives before the constructor has made the logo has nothing to place yet.
    if (!m_labelLogo)
        return;
    const int w = width();
    m_labelLogo->setFixedSize(w / 4, 40);
    g_app->setLabelPixmap(m_labelLogo, kLogoImage, Qt::AlignLeft | Qt::AlignVCenter);
    m_labelTitle->setFixedSize(w / 4, 30);
    m_labelTitle->move((w - m_labelTitle->width()) / 2, 10);
    m_btnClose->move(w - m_btnClose->width(), 0);
}
