// One cell of a standard-view template page: a photo cell showing one view of a time point with the user's
// adjustments, auxiliary lines, eye bar and watermark, or a text cell holding the group's mark text.
#pragma once

#include "photos/sorting/alignfile.h"
#include "photos/sorting/celladjustments.h"
#include "photos/sorting/cellviewbatch.h"
#include "photos/sorting/celltemplateinfo.h"
#include "photos/sorting/sortingsession.h"

#include <QColor>
#include <QLabel>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <array>
#include <functional>
#include <memory>

class QToolButton;
class baseTextEdit;
class fontTools;
class imageALignTools;
class imageAlignMode;
class myPushButton;
struct align_file_info;
struct align_group_info;

// The cell shows what the sorting session holds for it (sorting_view_cell: the adjustments, draw points,
// lines, picture, watermark and check mark; a text cell: its group's mark text) and repaints when the session
// says the record changed. It holds no copy that could be written: every edit goes to the session.
class myLabelSplite : public QLabel
{
    Q_OBJECT
public:
    enum { PhotoCell = 1, TextCell = 2 };
    enum { DragToolMode = 4 };

    // session holds the cell's record in group's page once that is opened there (imageAlignGroup does); the
    // cell shows it and hands it every edit. Neither is owned; both must outlive the cell. A cell without them
    // (a filler) shows the defaults and takes no edit.
    myLabelSplite(sortingSession *session, const align_group_info *group, const cell_template_info &info,
                  int cellType, QWidget *parent);
    ~myLabelSplite() override;

    // The group whose page holds the cell; null for a cell on no group page.
    const align_group_info *group() const { return m_groupRecord; }
    // The session's record of the cell, read-only; a default record while the session holds none.
    const sorting_view_cell &record() const;
    const align_cell_values &values() const { return record().values; }
    cellAdjustments adjustments() const { return record().values; }
    QString picturePath() const { return record().picturePath; }
    // The watermark the cell draws on its view.
    cellWatermark watermark() const { return record().mark; }
    // A text cell's mark text and font: its group's, as the session holds them.
    align_text_values markText() const;

    // Edits, each given to the session (sortingSession::editCell), which says when the cell is to repaint.
    // New adjustments (the tool panel's tone buttons and sliders).
    void setAdjustments(const cellAdjustments &adjust);
    // Any change of the values (lines, eye bar).
    void editValues(const std::function<void(align_cell_values &)> &change);
    // One zoom step (-0.05 zooms in by 5 % of the initial size, +0.05 out); refused silently beyond the limits.
    void zoom(double step);
    // One rotation step in degrees; negated when exactly one flip is on; refused beyond +-180.
    void rotate(int degrees);
    // Toggles the flips; the painted view is mirrored in place, not made again.
    void flip(bool horizontal, bool vertical);
    // One drag step from (x0, y0) to (x1, y1) in cell pixels, and the end of a drag. A drag that took no step
    // since its press changes nothing (after a zoom the rectangle of the last drag end is not the one shown);
    // commitDrag is true when the drag moved the view.
    void dragTo(int x0, int y0, int x1, int y1);
    bool commitDrag();

    // The session's record of the cell changed: the painted views that no longer match are dropped and the
    // cell repaints. The group page calls it on sortingSession::cellChanged.
    void showRecord();
    // The session's mark text of the group changed: a text cell's box and font panel show it.
    void showMarkText();

    // Selected exactly while the check mark shows; the check mark follows the session's record.
    bool isSelected() const;
    void setSelected(bool selected);

    // Whether the next paint at width builds the view: none yet, or the one held shows other values.
    bool needsView(int width) const;
    // Shows view, made at width from a decode of pictureSize of the cell's picture (of fullSize); null when the
    // picture could not be read.
    void showMadeView(QImage view, const QSize &pictureSize, const QSize &fullSize, int width);

    // Schedules a repaint; with rebuild the cached pictures are made again from the values on that paint
    // (the picture file is read again only when the rectangle, rotation, flips, cell width or file changed).
    void refresh(bool rebuild);

    // The picture turned by rotateDegree and cut to bbox1 at picture resolution; null when it cannot be read.
    QPixmap buildViewPixmap();
    // Fills m_adjustedPixmap from a painted view (gray, or brightness and contrast), or drops it.
    void applyPaintAdjustments(const QPixmap &view);

    // Links a classified photograph to the cell and takes its reference points by class.
    void placePhoto(align_file_info &info);
    // Turns and cuts the placed photograph upright and writes it as m_viewName + "_rot.jpg" beside the time
    // point. Nothing changes when the photograph cannot be read or the file cannot be written.
    void straighten();
    // Writes image as the view's picture in the time-point folder (patientLayout::viewPictureFile) and places
    // it as the cell's picture with the view rectangle rect and the draw points draw (a new picture: the zoom
    // factors stay); false for a null image or a failed write (the cell then stays as it was).
    bool savePicture(const QImage &image, const QRectF &rect, const std::array<QPointF, 5> &draw);
    // An imported picture: written as m_viewName + "_full_align.jpg" in timePointDir and checked, recorded in
    // the group's state, then made the cell's picture with the view rectangle box (an edit). False (nothing
    // changed) when the write fails.
    bool storeImportedPicture(const QString &timePointDir, const QString &srcPath, const QPixmap &picture,
                              const QRectF &box);
    // Imports the picture at path (the file dialog's choice) into the cell; false when nothing changed.
    bool importPicture(const QString &path);
    // The folder "打开目录" opens: the cell's time-point folder as the program names it, never a stored path.
    QString alignDirToOpen() const;

    // The view rectangle of the picture with the watermark, as JPEG at path (saveCellView with the cell's values). Rotation, flips and tone are not
    // applied. False when the picture cannot be read or the file cannot be written. preparedCut, when given, is
    // the view rectangle already read off the file (cellPictureCache::readCut); it is used instead of the
    // picture and drawn on in place.
    bool saveView(const QString &path, QImage *preparedCut = nullptr);
    // What saveView saves: the picture, the view rectangle, the watermark and the width on screen.
    cellViewSource viewSource() const;
    // The view for a slide image: the painted (flipped, adjusted, cell-width) view when there is one, else one
    // built at picture resolution. Null when the picture cannot be read.
    QPixmap renderedPixmap();
    // The painted view (its tone brought up to date) while it matches the values; false when there is none, so
    // a slide renders the view from the picture.
    bool paintedView(QPixmap &view);
    // view with the cell's gray or brightness and contrast and its flips.
    QPixmap adjustPixmap(const QPixmap &view) const;
    // Watermark text in the rectangle (x1, y1)-(x2, y2), both included, at scale times the font size.
    void drawWatermark(QPainter *painter, int x1, int y1, int x2, int y2, double scale) const;
    void drawMarkText(QPainter *painter, const QRect &rect, double scale) const;
    void drawPicture(QPainter *painter, int x1, int y1, int x2, int y2) const;
    void applyTextFormat();
    // A text cell's font panel shows the mark's family, size, opacity and colour (a size or opacity its boxes
    // do not offer falls back, and the fallback becomes the mark's, as stored); showing values is no edit.
    void showFontValues();

    // Width the cell has on screen; for a cell never laid out, its share of its page's laid-out or nominal
    // width. Never 0.
    int viewWidth() const;

    imageAlignMode *m_alignMode = nullptr;      // owning template page; not owned
    imageALignTools *m_alignTools = nullptr;    // the sorting tool panel; not owned, may be null
    int m_cellType = PhotoCell;
    QString m_viewName;
    QString m_timePointDir;
    QString m_photoPath;
    std::array<QPointF, 6> m_refPoints {};
    double m_aspectWidth = 0.0;
    double m_aspectHeight = 0.0;
    std::array<QPointF, 5> m_alignedPoints {};  // A', C', (unset), B', D'
    QString m_straightPath;
    std::unique_ptr<QPixmap> m_viewPixmap;      // painted view; null = build on the next paint
    std::unique_ptr<QPixmap> m_adjustedPixmap;  // painted view with gray or brightness/contrast
    double m_viewScale = 1.0;                   // cell pixels per picture pixel of the painted view
    QToolButton *m_checkMark = nullptr;
    myPushButton *m_btnImport = nullptr;
    myPushButton *m_btnOpenDir = nullptr;
    myPushButton *m_btnDelete = nullptr;
    fontTools *m_fontTools = nullptr;           // a text cell's font panel
    baseTextEdit *m_textEdit = nullptr;         // a text cell's text box
    double m_pictureScale = 1.0;
    int m_toolMode = 0;                         // DragToolMode while the drag tool is on for the cell
    int m_pressPos[2] = {0, 0};                 // where the drag under way began, in cell pixels
    bool m_pressed = false;                     // a drag is under way

public slots:
    void slot_import_align_picture();
    void slot_import_mark_picture();
    void slot_open_align_dir();
    void slot_delete_align_picture();
    void slot_delete_mark_picture();
    void slot_text_font_type(const QString &family);
    void slot_text_font_size(const QString &size);
    void slot_text_font_alpha(const QString &alpha);
    void slot_text_font_color();
    void slot_mark_text_changed();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct viewKey
    {
        cellAdjustments geometry;
        int width = 0;
        QString path;
        qint64 stamp = 0;
        qint64 size = 0;
        bool operator==(const viewKey &o) const
        {
            return geometry.sameGeometry(o.geometry) && width == o.width && path == o.path && stamp == o.stamp
                && size == o.size;
        }
    };
    viewKey currentViewKey(int width) const;
    void ensurePaintedView(int width);
    bool hasPicture() const;
    bool textOrDragToolChecked() const;
    void dropCaches();
    void paintOverlays(QPainter &painter, int w, int h) const;
    // The cell buttons and the text box frame show while the pointer is over the cell.
    void showHoverControls(bool hovered);
    // Mirrors both cached pictures in place, so the view stays right until its next rebuild.
    void flipPixmaps(bool horizontal, bool vertical);
    // The picture's size is known now: the session's record takes it (zoom and drag are limited by it).
    void notePictureSize(const QSize &size);
    // An edit of the record (sortingSession::editCell); nothing without a group.
    void edit(const std::function<void(sorting_view_cell &)> &change);
    // A user's edit of the mark text or its font reaches the sorting session.
    void editMark(const std::function<void(align_text_values &)> &change);

    sortingSession *m_session = nullptr;
    const align_group_info *m_groupRecord = nullptr;
    viewKey m_viewKey;
    cellAdjustments m_shownTone;   // the tone m_adjustedPixmap was made with
    QImage m_toneImage;            // pixels of m_adjustedPixmap, reused by the next tone step
    bool m_viewStale = false;
    bool m_laidOut = false;
    bool m_showingValues = false;  // the font panel or text box is being given values: no edit
    bool m_editingMark = false;    // the mark text or font is being edited from this cell
    bool m_dragMoved = false;      // the drag under way took a step
};
