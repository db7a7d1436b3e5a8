/*
 * Reads the pictures, lets alignViewLayout place them, then draws each view that takes part on a
 * canvas of its own and passes it to store. All pictures are read before the first is drawn,
 * because the layout needs every size. The index i means the same view in views, inputs, pictures
 * and layout.views.
 */
#include "photos/sorting/alignedviews.h"

#include "shell/picturebounds.h"

#include <QImageReader>
#include <QPainter>

bool composeAlignedViews(alignViewLayout::Kind kind, const std::vector<aligned_view_source> &views,
                         const AlignedViewStore &store)
{
    std::vector<align_view_input> inputs(views.size());
    std::vector<QImage> pictures(views.size());
    for (size_t i = 0; i < views.size(); ++i) {
        const aligned_view_source &view = views[i];
        if (!view.straightPath.isEmpty()) {
            QImageReader reader(view.straightPath);
            // The file's content decides the format, whatever its extension says.
            reader.setDecideFormatFromContent(true);
            // The bounds are tested before decoding. A refused picture stays null and enters the
            // layout with size 0 x 0.
            if (pictureWithinBounds(reader))
                pictures[i] = reader.read();
        }
        inputs[i].viewName = view.viewName;
        inputs[i].pictureSize = pictures[i].size();
        inputs[i].aligned = view.aligned;
        inputs[i].aspectWidth = view.aspectWidth;
        inputs[i].aspectHeight = view.aspectHeight;
    }
    const alignViewLayout layout = alignViewLayout::compute(kind, inputs);
    if (!layout.ok)
        return false;
    bool ok = true;
    for (size_t i = 0; i < views.size(); ++i) {
        const align_view_result &r = layout.views[i];
        if (!r.taken)
            continue;
        QImage canvas(layout.size, QImage::Format_RGB32);
        if (canvas.isNull()) {
            ok = false;
            break;
        }
        canvas.fill(Qt::white);
        {
            // The inner block ends the painter before store receives the canvas.
            QPainter painter(&canvas);
            painter.setRenderHint(QPainter::Antialiasing);
            const QImage &picture = pictures[i];
            // A picture already at its target size is drawn without resampling.
            if (r.pictureRect.size() == picture.size())
                painter.drawImage(r.pictureRect.topLeft(), picture);
            else
                painter.drawImage(r.pictureRect, picture.scaledToWidth(r.pictureRect.width(), Qt::SmoothTransformation));
        }
        // Only one canvas and one picture besides the rest are held at a time.
        pictures[i] = QImage();
        if (!store(i, canvas, r))
            ok = false;
    }
    return ok;
}
