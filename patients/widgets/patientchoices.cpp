/*
 * Holds the fixed answers for a patient's diagnosis and treatment fields and loads them into a
 * form's combo boxes. lists() is the single table; fillChoiceBoxes() walks it, asks choiceBox()
 * for the box belonging to each column, and adds the entries in table order. The column name ties
 * a list to its box, so renaming either one alone breaks the link. Each entry carries a
 * translatable source text for display and a Chinese text that is kept as item data.
 */
#include "patients/widgets/patientchoices.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QString>

namespace PatientChoices {

// The table is built on the first call and lives until the program ends, so callers may keep
// references into it.
const std::vector<ChoiceList> &lists()
{
    // In each pair the first text is the translation key and the second is read as UTF-8. Texts
    // such as "Others" or "Not sure" recur in several lists and share one translation within a
    // context.
    static const std::vector<ChoiceList> lists = {
        {"DiagnosisChief",
         {{"Crooked Teeth", "牙前突"}, {"Malocclusion", "牙列不齐"}, {"Diastema", "牙间隙"}, {"Crossbite", "反合"},
          {"Buccal Crossbite", "后牙锁合"}, {"Gummy Smile", "露龈笑"}, {"Midline Shift", "中线不齐"},
          {"Poor Occlusion", "咬合不好"}, {"Others", "其他"}}},
        {"DiagnosisAngel",
         {{"Angle class I", "安氏I类"}, {"Angle class II", "安氏II类"}, {"Angle class II, division I", "安氏II类I分类"},
          {"Angle class II, division I, subdivision", "安氏II类I分类亚类"},
          {"Angle class II, division II", "安氏II类II分类"},
          {"Angle class II, division II, subdivision", "安氏II类II分类亚类"}, {"Angle class III", "安氏III类"}}},
        {"DiagnosisAnteroposterior", {{"class I", "骨性I类"}, {"class II", "骨性II类"}, {"class III", "骨性III类"}}},
        {"DiagnosisVertical", {{"Hyper-divergent", "高角"}, {"Normo-divergent", "均角"}, {"Hypo-divergent", "低角"}}},
        {"DiagnosisClinical",
         {{"Crowding", "牙列拥挤"}, {"Maxillary Protrusion", "上颌前突"}, {"Mandibular Retrusion", "下颌后缩"},
          {"Maxillary Protrusion and Mandibular Retrusion", "上颌前突下颌后缩"},
          {"Protrusive Deep Overbite", "前突性深覆合"}, {"Lingual Tipping Deep Overbite", "内倾型深覆合"},
          {"Mandibular Deviation", "偏颌"}, {"Crossbite", "反合"}, {"Open Bite", "开合"},
          {"Buccal Crossbite", "后牙锁合"}, {"Others", "其他"}}},
        {"DiagnosisDifficulty", {{"High", "高"}, {"Middle", "中"}, {"Low", "低"}, {"Not sure", "不确定"}}},
        {"DiagnosisFunctional", {{"Yes", "是"}, {"No", "否"}, {"Not sure", "不确定"}}},
        {"DiagnosisTMJ",
         {{"Normal", "正常"}, {"Disc Displacement", "单纯关节盘移位"}, {"TMJOA", "单纯关节炎"},
          {"TMJOA and Disc Displacement", "关节炎伴关节盘移位"}, {"Not sure", "不确定"}}},
        {"DiagnosisPeriodontal", {{"Normal", "正常"}, {"Gingivitis", "牙龈炎"}, {"Periodontitis", "牙周炎"}}},
        {"TreatmentType",
         {{"Labial Fixed", "唇侧"}, {"Lingual Fixed", "舌侧"}, {"Clean Aligners", "透明牙套"},
          {"Functional Appliances", "功能矫治"}, {"Removable Appliances", "活动矫治器"}, {"Others", "其他"}}},
        {"TreatmentBrands",
         {{"3M", "3M"}, {"Ormco", "Ormco"}, {"Forestadent", "非凡"}, {"Tomy", "Tomy"}, {"Ebrace", "Ebrace"},
          {"Invisalign", "隐适美"}, {"Angelalign", "时代天使"}, {"Smartee", "正雅"}, {"Shinye", "新亚"},
          {"Proetct", "普特"}, {"3B", "3B"}, {"Westlake", "西湖"}, {"Others", "其他"}}},
        {"TreatmentSelfLigate", {{"Yes", "是"}, {"No", "否"}}},
        {"TreatmentExtraction", {{"Yes", "是"}, {"No", "否"}}},
        {"TreatmentPattern",
         {{"14 24 34 44", "14 24 34 44"}, {"14 24 35 45", "14 24 35 45"}, {"15 25 34 44", "15 25 34 44"},
          {"15 25 35 45", "15 25 35 45"}, {"18 28 38 48", "18 28 38 48"}, {"14 24", "14 24"}, {"15 25", "15 25"},
          {"Others", "其他"}}},
        {"TreatmentSurgery",
         {{"No", "否"}, {"Mandible", "下颌手术"}, {"Maxillary", "上颌手术"}, {"Bimaxillary", "双颌手术"},
          {"Mandible and Genioplasty", "下颌+颏成形"}, {"Bimaxillary and Genioplasty", "双颌+颏成型"},
          {"Genioplasty", "颏成型"}}},
    };
    return lists;
}

// The search also covers nested children. For the column "DiagnosisTMJ" it looks for a QComboBox
// named "m_comboDiagnosisTMJ".
QComboBox *choiceBox(const QObject *form, const QString &column)
{
    return form->findChild<QComboBox *>(QStringLiteral("m_combo") + column);
}

// The form must already have its boxes, one for every list. Entries are appended without clearing,
// so call this once per form.
void fillChoiceBoxes(const QObject *form, const char *context)
{
    for (const ChoiceList &list : lists()) {
        QComboBox *combo = choiceBox(form, QLatin1String(list.column));
        combo->addItem(QString(), QString());
        // With no translation loaded, translate() returns the source text. "High" is then shown as
        // "High", while its item data is 高 in every language.
        for (const Choice &c : list.entries)
            combo->addItem(QCoreApplication::translate(context, c.source), QString::fromUtf8(c.stored));
        combo->setCurrentIndex(0);
    }
}

} // namespace PatientChoices
