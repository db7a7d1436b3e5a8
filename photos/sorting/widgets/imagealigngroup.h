// The page of one sorting group (a time point): its template pages and the cells they share.
#pragma once

#include <QStackedWidget>
#include <QString>
#include <QWidget>

#include <vector>

class myLabelSplite;
class sortingSession;
struct align_group_info;

class imageAlignGroup : public QWidget
{
    Q_OBJECT
public:
    // Builds the template pages of the group's mould type (the three nine-grid modes for type 0, else one) and
    // opens the page in session, which holds what its cells show from then on; the mark text is the group's
    // stored one, else its day with the default font. session is not owned and must outlive the page.
    imageAlignGroup(sortingSession &session, align_group_info *group, QWidget *parent = nullptr);
    ~imageAlignGroup() override;

    // Places the cell states stored in group in the session (the last entry of a view wins) and links group's
    // photographs to the cells showing them; the mark text box takes the group's mark text and format.
    void restoreCells(QString imageAlignDir, align_group_info *group);
    // Places a freshly classified group's photographs on the first template page, straightens them and writes
    // the aligned view pictures. Runs pending events in between.
    void placeClassifiedPhotos();

    sortingSession &m_session;                  // holds what the cells show; not owned
    align_group_info *m_group = nullptr;        // not owned
    QStackedWidget m_pageStack;
    myLabelSplite *m_slotCells[8] = {};         // shared photo cells, owned
    std::vector<myLabelSplite *> m_cells;       // every photo cell in creation order; not owning
    myLabelSplite *m_markCell = nullptr;        // owned by the template page that laid it out

private:
    // The cell of the page showing viewName; null when none.
    myLabelSplite *cellNamed(const QString &viewName) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
};
