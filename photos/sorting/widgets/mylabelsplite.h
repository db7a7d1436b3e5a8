// One cell of a standard-view template page: a photo cell showing one view of a time point with the user's
// adjustments, auxiliary lines, eye bar and watermark, or a text cell holding the group's mark text.
#pragma once

#include "photos/sorting/alignfile.h"
#include "photos/sorting/celladjustments.h"
#include "photos/sorting/cellviewbatch.h"
#include "photos/sorting/celltemplateinfo.h"

#include <QColor>
#include <QLabel>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <array>
#include <memory>

class QToolButton;
class baseTextEdit;
class fontTools;
class imageALignTools;
class imageAlignMode;
class myPushButton;
struct align_file_info;

// The cell's values are the align_cell_values base: the adjustments (view rectangle bbox1, rotateDegree,
// flipHor, flipVer, brightness, contrast, gray), which adjustments() hands over as one value for every
// rendering through renderCellView, and the draw points and lines the state file keeps with them.
class myLabelSplite : public QLabel, public align_cell_values
{
    Q_OBJECT
public:
    enum { PhotoCell = 1, TextCell = 2 };
    enum { DragToolMode = 4 };

    myLabelSplite(const cell_template_info &info, int cellType, QWidget *parent);
    ~myLabelSplite() override;

    cellAdjustments adjustments() const { return *this; }
    // Stores new adjustments and repaints: a tone change (gray, brightness, contrast) reuses the painted view,
    // other changes rebuild it. The tool panel's sliders and buttons edit the cell through this.
    void setAdjustments(const cellAdjustments &adjust);

    // Shows values the sorting session holds for the cell: the adjustments through setAdjustments, the draw
    // points and lines as given. Nothing when the cell holds them already.
    void showValues(const align_cell_values &values);

    // Shows the watermark the sorting session holds for the cell.
    void showWatermark(const cellWatermark &mark);

    // Selected exactly while the check mark shows; the session's record of the cell follows.
    bool isSelected() const;
    void setSelected(bool selected);

    // Whether the next paint at width builds the view: none yet, or the one held shows other values.
    bool needsView(int width) const;
    // Shows view, made at width from a decode of pictureSize of the cell's picture (of fullSize); null when the
    // picture could not be read.
    void showMadeView(QImage view, const QSize &pictureSize, const QSize &fullSize, int width);

    // A new picture's view rectangle: bbox1, the initial, anchor and drag-base rectangles become rect and both
    // copies of the draw points the current draw points. resetZoom sets the zoom factors to 1 (a restored
    // state); otherwise they keep their values (a new picture).
    void setViewRect(const QRectF &rect, bool resetZoom);

    // One zoom step (-0.05 zooms in by 5 % of the initial size, +0.05 out); refused silently beyond the limits.
    void zoom(double step);
    // One rotation step in degrees; negated when exactly one flip is on; refused beyond +-180.
    void rotate(int degrees);
    // Mirrors both cached pictures in place, so the view stays right until its next rebuild.
    void flipPixmaps(bool horizontal, bool vertical);
    // Schedules a repaint; with rebuild the cached pictures are made again from the adjustments on that paint
    // (the picture file is read again only when the rectangle, rotation, flips, cell width or file changed).
    void refresh(bool rebuild);
    // One drag step from (x0, y0) to (x1, y1) in cell pixels, and the end of a drag. A drag that took no step
    // since its press changes nothing (after a zoom the rectangle of the last drag end is not the one shown);
    // commitDrag is true when the drag moved the view.
    void dragTo(int x0, int y0, int x1, int y1);
    bool commitDrag();

    // The picture turned by rotateDegree and cut to bbox1 at picture resolution; null when it cannot be read.
    QPixmap buildViewPixmap();
    // Fills m_adjustedPixmap from a painted view (gray, or brightness and contrast), or drops it.
    void applyPaintAdjustments(const QPixmap &view);

    // Links a classified photograph to the cell and takes its reference points by class.
    void placePhoto(align_file_info &info);
    // Turns and cuts the placed photograph upright and writes it as m_viewName + "_rot.jpg" beside the time
    // point. Nothing changes when the photograph cannot be read or the file cannot be written.
    void straighten();
    // Writes image as m_viewName + suffix in the time-point folder and makes it the cell's picture; false for a
    // null image or a failed write (the cell's picture then stays as it was).
    bool savePicture(const QImage &image, const QString &suffix);
    // An imported picture: written as m_viewName + "_full_align.jpg" in timePointDir and checked, recorded in
    // the group's state, then made the cell's picture. False (nothing changed) when the write fails.
    bool storeImportedPicture(const QString &timePointDir, const QString &srcPath, const QPixmap &picture);
    // Imports the picture at path (the file dialog's choice) into the cell; false when nothing changed.
    bool importPicture(const QString &path);
    // The folder "打开目录" opens: the cell's time-point folder as the program names it, never a stored path.
    QString alignDirToOpen() const;

    // The view rectangle of the picture with the watermark, as JPEG at path (saveCellView with the cell's values). Rotation, flips and tone are not
    // applied. False when the picture cannot be read or the file cannot be written. preparedCut, when given, is
    // the view rectangle already read off the file (cellPictureCache::readCut); it is used instead of the
    // picture and drawn on in place.
    bool saveView(const QString &path, QImage *preparedCut = nullptr);
    // The watermark the cell draws on its view.
    cellWatermark watermark() const;
    // What saveView saves: the picture, the view rectangle, the watermark and the width on screen.
    cellViewSource viewSource() const;
    // The view for a slide image: the painted (flipped, adjusted, cell-width) view when there is one, else one
    // built at picture resolution. Null when the picture cannot be read.
    QPixmap renderedPixmap();
    // The painted view (its tone brought up to date) while it matches the adjustments; false when there is
    // none, so a slide renders the view from the picture.
    bool paintedView(QPixmap &view);
    // view with the cell's gray or brightness and contrast and its flips.
    QPixmap adjustPixmap(const QPixmap &view) const;
    // Watermark text in the rectangle (x1, y1)-(x2, y2), both included, at scale times the font size.
    void drawWatermark(QPainter *painter, int x1, int y1, int x2, int y2, double scale) const;
    void drawMarkText(QPainter *painter, const QRect &rect, double scale) const;
    void drawPicture(QPainter *painter, int x1, int y1, int x2, int y2) const;
    void applyTextFormat();
    // A text cell's font panel shows fontFamily, fontSize, m_textAlpha and textColor (taking back the size and
    // opacity it falls back to); showing values is no edit of the mark.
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
    QString m_picturePath;
    int m_pictureWidth = 0;
    int m_pictureHeight = 0;
    QRectF m_initialRect;
    std::unique_ptr<QPixmap> m_viewPixmap;      // painted view; null = build on the next paint
    std::unique_ptr<QPixmap> m_adjustedPixmap;  // painted view with gray or brightness/contrast
    double m_viewScale = 1.0;                   // cell pixels per picture pixel of the painted view
    QToolButton *m_checkMark = nullptr;
    myPushButton *m_btnImport = nullptr;
    myPushButton *m_btnOpenDir = nullptr;
    myPushButton *m_btnDelete = nullptr;
    QString fontFamily = QStringLiteral("黑体");
    int fontSize = 24;                          // watermark pixel size at cell scale
    QColor textColor = QColor(255, 0, 0, 100);
    int m_textAlpha = 60;                       // percent
    int fontDegree = 30;                        // degrees, counter-clockwise
    QString textIn;
    fontTools *m_fontTools = nullptr;           // a text cell's font panel
    baseTextEdit *m_textEdit = nullptr;         // a text cell's text box
    double m_pictureScale = 1.0;
    int m_toolMode = 0;                         // DragToolMode while the drag tool is on for the cell
    double m_zoom = 1.0;
    QRectF m_dragBaseRect;
    std::array<QPointF, 5> m_dragBaseDraw {};
    double m_anchorZoom = 1.0;
    int m_pressPos[2] = {0, 0};
    bool m_pressed = false;
    bool m_dragMoved = false;                   // the drag under way took a step
    QRectF m_anchorRect;
    std::array<QPointF, 5> m_anchorDraw {};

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
    std::array<QPointF *, 5> drawPoints();
    void setDrawPoints(const std::array<QPointF, 5> &points);
    std::array<QPointF, 5> drawPointValues() const;
    bool hasPicture() const;
    bool textOrDragToolChecked() const;
    void dropCaches();
    void paintOverlays(QPainter &painter, int w, int h) const;
    // The cell buttons and the text box frame show while the pointer is over the cell.
    void showHoverControls(bool hovered);

    viewKey m_viewKey;
    QImage m_toneImage;   // pixels of m_adjustedPixmap, reused by the next tone step
    bool m_viewStale = false;
    bool m_laidOut = false;
    bool m_showingValues = false;   // the font panel or text box is being given values: no edit
    // A user's edit of the mark text or its font reaches the sorting session.
    void markTextEdited();
};
