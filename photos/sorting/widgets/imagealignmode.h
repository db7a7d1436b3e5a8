// One standard-view template page: the cells of a sorting group laid out at the template's ratio (nine-grid
// modes, cross, one-row templates), with the face, occlusion and arch cell lists.
#pragma once

#include "photos/sorting/aligntemplate.h"
#include "photos/sorting/slidecomposer.h"
#include "shell/widgets/basewidget.h"

#include <QString>

#include <vector>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class imageAlignGroup;
class myLabelSplite;
struct align_file_info;
struct cell_template_info;

// Index of the first file whose class equals viewName exactly, -1 when none.
int findFileByClass(const QString &viewName, const std::vector<align_file_info> &files);

class imageAlignMode : public baseWidget
{
    Q_OBJECT
public:
    // Builds the page of a mould type as a child of group, taking the group's shared cells from its slots.
    // A type outside 0..11 builds the nine-grid mode 0 layout.
    imageAlignMode(int mouldType, imageAlignGroup *group);

    // Moves the shared cells of nine-grid mode 0, 1 or 2 into this page's grid; other modes do nothing.
    void showMode(int mode);
    // Sets the tool panel's brightness and contrast sliders from the group's selected cells.
    void syncToolSliders();
    // Places each cell's first file of its class and straightens it.
    void placeFiles(std::vector<myLabelSplite *> &cells, std::vector<align_file_info> &files);
    QString groupDirName() const;

    // Aligned view pictures: the cells of one list placed on a common canvas, each written as its view name
    // + "_full_align.jpg" with a crop rectangle of its shape. False (after a message) when the canvas cannot
    // be made or a picture not written; views without a straightened picture keep their state.
    bool alignFaceViews();
    bool alignOcclusionViews();
    bool alignArchViews();
    // Slide images: path when written; "" when no view was drawn or the write failed (failures with a message).
    QString makeHeadImage(const QString &path);
    QString makeToothImage(const QString &path);
    // What the slide images are drawn from: the face, arch and occlusion cells' pictures and values, the
    // reference widths of the text scales and the group's text cell.
    slide_page_info slidePage() const;
    // m_headImagePath and m_toothImagePath from pptDir and the time point's folder name.
    void makeSlideImages(const QString &pptDir, const QString &timePointName);
    // The cell in *slot, created there first (and listed in the group's cells for a photo cell) when empty.
    myLabelSplite *slotCell(myLabelSplite **slot, const cell_template_info &info, int cellType);

    // Width in pixels of a position aspectWidth wide in the grid: from the page's laid-out size, or from a
    // nominal page width while the page was never laid out.
    int cellWidth(double aspectWidth) const;
    // The grid's width over height for the page's mould type.
    double aspect() const { return m_aspect; }
    const align_template &layoutTemplate() const { return m_template; }

    std::vector<myLabelSplite *> m_faceCells;
    std::vector<myLabelSplite *> m_occlusionCells;
    std::vector<myLabelSplite *> m_archCells;
    QString m_headImagePath;
    QString m_toothImagePath;
    int m_mouldType = 0;
    double m_aspect = 10.2 / 8.2;
    QVBoxLayout *m_vLayout = nullptr;
    QHBoxLayout *m_hLayout = nullptr;
    QGridLayout *m_grid = nullptr;
    QLabel *m_rightSpacer = nullptr;
    QLabel *m_bottomSpacer = nullptr;
    imageAlignGroup *m_group = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildLayout();

    align_template m_template;
    bool m_laidOut = false;
};
