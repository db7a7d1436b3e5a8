// The page of one sorting group (a time point): its template pages and the cells they share.
#pragma once

#include <QStackedWidget>
#include <QString>
#include <QWidget>

#include <vector>

class myLabelSplite;
struct align_group_info;

class imageAlignGroup : public QWidget
{
    Q_OBJECT
public:
    // Builds the template pages of the group's mould type: the three nine-grid modes for type 0, else one.
    // A group without a stored mark format gets the mark cell's defaults.
    imageAlignGroup(align_group_info *group, QWidget *parent = nullptr);
    ~imageAlignGroup() override;

    // Gives the cells the states stored in group (the last entry of a view wins) and links group's
    // photographs to the cells showing them; the mark cell takes the group's mark text and format.
    void restoreCells(QString imageAlignDir, align_group_info *group);
    // Places a freshly classified group's photographs on the first template page, straightens them and writes
    // the aligned view pictures. Runs pending events in between.
    void placeClassifiedPhotos();

    align_group_info *m_group = nullptr;        // not owned
    QStackedWidget m_pageStack;
    myLabelSplite *m_slotCells[8] = {};         // shared photo cells, owned
    std::vector<myLabelSplite *> m_cells;       // every photo cell in creation order; not owning
    myLabelSplite *m_markCell = nullptr;        // owned by the template page that laid it out

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
};
