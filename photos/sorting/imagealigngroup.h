// The page of one sorting group (a time point): its template pages and the cells they share.
#pragma once

#include <QStackedWidget>
#include <QWidget>

#include <vector>

class myLabelSplite;
struct align_group_info;

class imageAlignGroup : public QWidget
{
    Q_OBJECT
public:
    // Builds the template pages of the group's mould type: the three nine-grid modes for type 0, else one.
    imageAlignGroup(align_group_info *group, QWidget *parent = nullptr);
    ~imageAlignGroup() override;

    align_group_info *m_group = nullptr;        // not owned
    QStackedWidget m_pageStack;
    myLabelSplite *m_slotCells[8] = {};         // shared photo cells, owned
    std::vector<myLabelSplite *> m_cells;       // every photo cell in creation order; not owning
    myLabelSplite *m_markCell = nullptr;        // owned by the template page that laid it out
};
