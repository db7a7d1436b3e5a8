#include "photos/sorting/sortingsession.h"

#include "shell/filehelpers.h"

#include <QJsonObject>

#include <algorithm>

void sortingSession::view::placeNewGroup(align_group_info &)
{
}

void sortingSession::view::dropGroup(align_group_info &group)
{
    for (align_file_info &file : group.file_list)
        file.cell = nullptr;
}

bool sortingSession::view::cellValues(const align_file_info &, align_cell_values &) const
{
    return false;
}

bool sortingSession::view::markText(align_group_info &, align_text_values &)
{
    return false;
}

align_text_values sortingSession::view::labelValues() const
{
    return defaultLabelValues();
}

void sortingSession::view::showStoredLabel(const align_text_values &)
{
}

sortingSession::sortingSession(QObject *parent)
    : QObject(parent)
{
}

sortingSession::~sortingSession() = default;

align_text_values sortingSession::defaultLabelValues()
{
    align_text_values label;
    label.fontFamily = QStringLiteral("黑体");
    label.fontSize = 26;
    label.fontDegree = 30;
    label.textColor = QColor(255, 0, 0);
    label.alphaPercent = 40;
    return label;
}

std::vector<align_group_info *> sortingSession::groupPointers() const
{
    std::vector<align_group_info *> out;
    out.reserve(m_groups.size());
    for (const auto &group : m_groups)
        out.push_back(group.get());
    return out;
}

align_group_info *sortingSession::addGroup(std::unique_ptr<align_group_info> group)
{
    m_groups.push_back(std::move(group));
    return m_groups.back().get();
}

void sortingSession::removeGroup(align_group_info *group)
{
    const auto it = std::find_if(m_groups.begin(), m_groups.end(),
                                 [group](const std::unique_ptr<align_group_info> &g) { return g.get() == group; });
    if (it == m_groups.end())
        return;
    shownBy().dropGroup(**it);
    m_groups.erase(it);
}

void sortingSession::clear()
{
    for (auto &group : m_groups)
        shownBy().dropGroup(*group);
    m_groups.clear();
}

bool sortingSession::writeState(const QString &timePointDir, align_group_info &group)
{
    view &v = shownBy();
    align_text_values mark;
    const bool hasMark = v.markText(group, mark);
    const AlignCellValuesFn cells = [&v](const align_file_info &entry, align_cell_values &values) {
        return v.cellValues(entry, values);
    };
    return writeAlignJson(timePointDir, alignFileObject(group, cells, v.labelValues(), hasMark ? &mark : nullptr));
}

bool sortingSession::readState(const QString &imageAlignDir, align_group_info &group)
{
    QJsonObject object;
    if (!readAlignJson(joinPath3(imageAlignDir, alignGroupDirName(group), QStringLiteral("image.align")), object))
        return false;
    align_text_values label;
    bool hasLabel = false;
    readAlignFileObject(object, imageAlignDir, group, label, hasLabel);
    view &v = shownBy();
    if (hasLabel)
        v.showStoredLabel(label);
    const align_text_values shown = v.labelValues();
    for (align_cell_info &cell : group.cell_list) {
        cell.label_text_in = shown.textIn;
        cell.label_font_family = shown.fontFamily;
        cell.label_font_size = shown.fontSize;
        cell.label_font_degree = shown.fontDegree;
        cell.label_text_color = shown.textColor;
        cell.label_text_color.setAlpha(qBound(0, shown.alphaPercent, 255));
    }
    return true;
}
