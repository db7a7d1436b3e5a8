// Modal, frameless dialog that counts all patients by one of ten record fields and draws the counts as a pie.
#pragma once

#include "patients/cpatientrecord.h"

#include <QColor>
#include <QDialog>
#include <QString>

#include <vector>

class QComboBox;
class QLabel;
class QToolButton;
class QUrlLabel;
class QResizeEvent;

namespace QtCharts {
class QChartView;
}

struct chart_slice
{
    QString label;
    int count = 0;
};

struct chart_category
{
    QString name;                    // as shown in the combo box and as the chart title
    int total = 0;                   // number of patients counted
    std::vector<chart_slice> slices; // in drawing order
};

class middleWidgetPatientChart : public QDialog
{
    Q_OBJECT
public:
    // Reads every patient of CalyraApplication::databaseFile once, counts all categories and shows "性别".
    // A database that cannot be opened or searched counts no patients.
    explicit middleWidgetPatientChart(QWidget *parent);
    ~middleWidgetPatientChart() override;

    // The ten category names in combo order.
    static const QStringList &categoryNames();
    // The label under which a patient is counted in a category; empty values become "未设置".
    static QString patientLabel(const CPatientRecord &patient, const QString &category);
    // Counts patients for one category: slices in drawing order (smallest and largest count alternating from
    // four slices on, the middle one of an odd count last).
    static chart_category countCategory(const QString &name, const std::vector<CPatientRecord> &patients);
    // The fill and label colour of the slice at index i (cycles through eleven colours).
    static QColor sliceColor(int index);
    // "%1: %2% -- %3个" with the percentage cut to a whole number.
    static QString sliceText(const chart_slice &slice, int total);

    const std::vector<chart_category> &categories() const { return m_categories; }
    int patientCount() const { return int(m_patients.size()); }

public slots:
    // Shows the category of that name; nothing when there is none.
    void OnChartListChanged(const QString &category);
    void slot_chart_close();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void initCategories();
    void addCategory(const QString &name);
    void showCategory(const chart_category &entry);

    QToolButton *m_btnClose = nullptr;
    QtCharts::QChartView *m_chartView = nullptr;
    QUrlLabel *m_labelLogo = nullptr;
    QLabel *m_labelTitle = nullptr;
    QComboBox *m_comboType = nullptr;
    std::vector<CPatientRecord> m_patients;
    std::vector<chart_category> m_categories;
};
