// Shows one sorted time point in the nine-grid: synthetic photographs drawn here, classified by hand, placed
// and straightened by the template page, with a few cells adjusted. Run by hand (Xvfb screenshots):
//   sortingdemo [--shot file.png]
#include "photos/sorting/aligninfo.h"
#include "photos/sorting/widgets/basetextedit.h"
#include "photos/sorting/sortingsession.h"
#include "photos/sorting/widgets/imagealigngroup.h"
#include "photos/sorting/widgets/imagealignmode.h"
#include "photos/sorting/widgets/mylabelsplite.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>

namespace {

// The drawing functions below use fixed coordinates laid out around 600, 450, the middle of this
// size. Another size needs those numbers changed as well.
const int kW = 1200;
const int kH = 900;

// A photograph whose content is drawn level by draw() and then tilted by tilt degrees about the centre; the
// level points a and c come back tilted.
QImage tiltedPhoto(double tilt, const QColor &background, const std::function<void(QPainter &)> &draw, QPointF &a,
                   QPointF &c)
{
    QImage image(kW, kH, QImage::Format_RGB32);
    image.fill(background);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The call written last acts on a point first: the centre moves to the origin, the picture
    // turns, the centre moves back. With a tilt of 90, the point 700, 450 becomes 100, 0, then 0,
    // 100, and ends at 600, 550.
    QTransform t;
    t.translate(kW / 2.0, kH / 2.0);
    t.rotate(tilt);
    t.translate(-kW / 2.0, -kH / 2.0);
    p.setTransform(t);
    draw(p);
    // a and c go through the same transform as the drawing, so they still lie on the features they
    // mark. The caller's points are changed in place.
    a = t.map(a);
    c = t.map(c);
    return image;
}

void drawFace(QPainter &p, bool smile, bool profile)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 40, 30));
    p.drawEllipse(QPointF(600, 330), 300, 260);           // hair
    // This skin colour serves both the profile path and the oval of the front view; the brush
    // changes only after the head is drawn.
    p.setBrush(QColor(238, 200, 170));
    if (profile) {
        QPainterPath head;
        head.moveTo(420, 250);
        head.cubicTo(560, 120, 780, 160, 800, 330);
        head.lineTo(850, 450);
        head.lineTo(800, 470);
        head.cubicTo(820, 560, 780, 700, 600, 720);
        head.cubicTo(450, 700, 400, 500, 420, 250);
        p.drawPath(head);
        p.setBrush(QColor(40, 30, 30));
        p.drawEllipse(QPointF(700, 360), 16, 10);
        p.setPen(QPen(QColor(170, 70, 70), 8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(760, 580), QPointF(800, 575));
        return;
    }
    p.drawEllipse(QPointF(600, 470), 230, 300);
    p.setBrush(Qt::white);
    // The eye centres, 510, 400 and 690, 400, are repeated in main() as the reference points of
    // the front views. Move both together, or the picture is straightened by points beside the
    // eyes.
    p.drawEllipse(QPointF(510, 400), 40, 22);
    p.drawEllipse(QPointF(690, 400), 40, 22);
    p.setBrush(QColor(50, 90, 60));
    p.drawEllipse(QPointF(510, 400), 16, 16);
    p.drawEllipse(QPointF(690, 400), 16, 16);
    p.setPen(QPen(QColor(200, 150, 120), 6));
    p.drawLine(QPointF(600, 430), QPointF(590, 520));
    p.setPen(QPen(QColor(170, 70, 70), 10, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock. From 200
    // over 140 degrees is the lower part of the ellipse, which reads as a smile.
    if (smile)
        p.drawArc(QRectF(520, 520, 160, 90), 200 * 16, 140 * 16);
    else
        p.drawLine(QPointF(540, 600), QPointF(660, 600));
}

void drawArch(QPainter &p, bool upper)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 90, 100));
    p.drawEllipse(QPointF(600, 450), 420, 380);
    for (int i = 0; i < 14; ++i) {
        // Spreads 14 teeth evenly from 0.08 to 0.92 of a half turn. The upper arch has its ends
        // near y = 518 and its middle near 272; the lower one is its mirror image about y = 450.
        const double a = M_PI * (0.08 + 0.84 * i / 13.0);
        const double x = 600 + 330 * std::cos(a);
        const double y = upper ? 600 - 330 * std::sin(a) : 300 + 330 * std::sin(a);
        p.setBrush(QColor(245, 243, 230));
        p.drawRoundedRect(QRectF(x - 30, y - 30, 60, 60), 18, 18);
    }
}

void drawBite(QPainter &p, int view)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(190, 80, 90));
    p.drawRoundedRect(QRectF(150, 250, 900, 400), 160, 160);
    p.setBrush(QColor(245, 243, 230));
    const int n = view == 0 ? 8 : 6;
    for (int i = 0; i < n; ++i) {
        // The row is 700 wide whatever the number of teeth: eight take 87.5 each and six about
        // 116.7, with 8 of that left as a gap. In view 1 the lower row is shifted by 20 against
        // the upper one.
        const double w = 700.0 / n;
        p.drawRoundedRect(QRectF(250 + i * w, 330, w - 8, 115), 14, 14);
        p.drawRoundedRect(QRectF(250 + i * w + (view == 1 ? 20 : 0), 455, w - 8, 110), 14, 14);
    }
}

// Sets the predicted points that the class's reference formula turns into a and c.
std::vector<double> predicted(const QString &cls, const QPointF &a, const QPointF &c)
{
    // 46 numbers are 23 points, x before y. All of them start 200 below the middle of a and c, so
    // the points that a class does not set still have a plausible place in the picture.
    std::vector<double> p(46, 0.0);
    for (size_t i = 0; i < p.size(); i += 2) {
        p[i] = (a.x() + c.x()) / 2;
        p[i + 1] = (a.y() + c.y()) / 2 + 200;
    }
    // Point k lies at 2k and 2k + 1, so set(22, a) fills p[44] and p[45]. Where a bite class sets
    // two points to the same position, their middle is that position too.
    auto set = [&p](int k, const QPointF &v) { p[size_t(2 * k)] = v.x(); p[size_t(2 * k + 1)] = v.y(); };
    if (cls == QStringLiteral("正面") || cls == QStringLiteral("正面微笑")) {
        set(1, a); set(2, c);
    } else if (cls == QStringLiteral("侧面")) {
        set(22, a); set(9, c);    // E, F: the profile line
    } else if (cls == QStringLiteral("上颌牙列")) {
        // For the arches x and y are taken from different points, so set() does not fit: a gets
        // its x from point 19 and its y from point 22, c its x from point 0 and its y from point
        // 3.
        p[38] = a.x(); p[45] = a.y(); p[0] = c.x(); p[7] = c.y();
    } else if (cls == QStringLiteral("下颌牙列")) {
        p[32] = a.x(); p[39] = a.y(); p[0] = c.x(); p[7] = c.y();
    } else if (cls == QStringLiteral("右侧咬合")) {
        set(1, a); set(3, a); set(7, c); set(8, c);
    } else if (cls == QStringLiteral("左侧咬合")) {
        set(7, a); set(8, a); set(1, c); set(3, c);
    } else if (cls == QStringLiteral("正面咬合")) {
        set(0, a); set(2, a); set(18, c); set(20, c);
    }
    return p;
}

// The view rectangle of the cell's aspect, centred on the straightened picture.
QRectF centredView(const QSize &picture, double aspectWidth, double aspectHeight)
{
    // Starts with the full width and falls back to the full height when the result is too tall. A
    // 1200 x 900 picture with a square cell would need a height of 1200, so the view becomes 900 x
    // 900 with its left edge at 150. All four values are cut to whole pixels.
    double w = picture.width();
    double h = w * aspectHeight / aspectWidth;
    if (h > picture.height()) {
        h = picture.height();
        w = h * aspectWidth / aspectHeight;
    }
    return QRectF(std::trunc((picture.width() - w) / 2), std::trunc((picture.height() - h) / 2), std::trunc(w),
                  std::trunc(h));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QString shot;
    // Stops one short of the end, so that "--shot" as the last word, without a file name, is
    // passed over.
    for (int i = 1; i + 1 < argc; ++i)
        if (QString::fromLocal8Bit(argv[i]) == QStringLiteral("--shot"))
            shot = QString::fromLocal8Bit(argv[i + 1]);

    QTemporaryDir dir;
    const QString timeDir = QDir(dir.path()).filePath(QStringLiteral("2026-12-15"));
    // Made before the loop, since QImage::save() does not create folders. The whole tree goes with
    // the temporary folder when the program ends.
    QDir().mkpath(QDir(timeDir).filePath(QStringLiteral("image_zoo")));

    // Declared before the page, which is given this session and a pointer to its group. Locals are
    // destroyed in reverse order, so the page goes first.
    sortingSession session;
    align_group_info &group = *session.addGroup(std::make_unique<align_group_info>());
    group.time_name = QStringLiteral("2026-12-15");
    struct samplePhoto { QString cls; double tilt; };
    const samplePhoto samples[] = {{QStringLiteral("正面"), -6}, {QStringLiteral("正面微笑"), 4}, {QStringLiteral("侧面"), 2},
                               {QStringLiteral("上颌牙列"), 5}, {QStringLiteral("下颌牙列"), -4},
                               {QStringLiteral("右侧咬合"), 3}, {QStringLiteral("正面咬合"), -5},
                               {QStringLiteral("左侧咬合"), 6}};
    int number = 0;
    for (const samplePhoto &sample : samples) {
        QPointF a(400, 450), c(800, 450);
        std::function<void(QPainter &)> draw;
        QColor background(225, 228, 232);
        if (sample.cls == QStringLiteral("正面") || sample.cls == QStringLiteral("正面微笑")) {
            a = QPointF(510, 400);
            c = QPointF(690, 400);
            const bool smile = sample.cls == QStringLiteral("正面微笑");
            draw = [smile](QPainter &p) { drawFace(p, smile, false); };
        } else if (sample.cls == QStringLiteral("侧面")) {
            a = QPointF(600, 300);
            c = QPointF(600 + 300 * std::cos(9 * M_PI / 180), 300 + 300 * std::sin(9 * M_PI / 180));
            draw = [](QPainter &p) { drawFace(p, false, true); };
        } else if (sample.cls.contains(QStringLiteral("牙列"))) {
            const bool upper = sample.cls == QStringLiteral("上颌牙列");
            a = QPointF(300, 450);
            c = QPointF(900, 450);
            background = QColor(40, 40, 45);
            draw = [upper](QPainter &p) { drawArch(p, upper); };
        } else {
            const int view = sample.cls == QStringLiteral("正面咬合") ? 0 : 1;
            a = QPointF(250, 450);
            c = QPointF(950, 450);
            background = QColor(35, 35, 40);
            draw = [view](QPainter &p) { drawBite(p, view); };
        }
        // Has to come before predicted(): the call turns a and c along with the picture. With the
        // level points the prediction would not match the tilted photograph.
        const QImage photo = tiltedPhoto(sample.tilt, background, draw, a, c);
        align_file_info info;
        info.time_dir = timeDir;
        info.file_path = QDir(timeDir).filePath(QStringLiteral("image_zoo/%1.jpg").arg(++number));
        info.class_name = sample.cls;
        info.predict_pts = predicted(sample.cls, a, c);
        photo.save(info.file_path, "JPG");
        group.file_list.push_back(info);
    }

    imageAlignGroup page(session, &group);
    auto *mode0 = qobject_cast<imageAlignMode *>(page.m_pageStack.widget(0));
    // The files must be written and listed by now. The same full list is offered to the face, bite
    // and arch cells in turn.
    mode0->placeFiles(mode0->m_faceCells, group.file_list);
    mode0->placeFiles(mode0->m_occlusionCells, group.file_list);
    mode0->placeFiles(mode0->m_archCells, group.file_list);
    mode0->showMode(0);

    // Until the composites exist, each cell shows its straightened photograph cut to the cell's aspect.
    for (myLabelSplite *cell : page.m_cells) {
        const QImage straight(cell->m_straightPath);
        // A cell without a straightened picture is passed over, and so gets neither a view nor a
        // mark.
        if (straight.isNull())
            continue;
        const QRectF view = centredView(straight.size(), cell->m_aspectWidth, cell->m_aspectHeight);
        // The aligned point is given in the whole picture, the drawing points within the view, so
        // the view's top is taken off: 400 in a view that starts at 50 becomes 350.
        const double eyes = cell->m_alignedPoints[0].y() - view.y();
        const std::array<QPointF, 5> draw = {QPointF(0, eyes), QPointF(), QPointF(), QPointF(), QPointF(0, eyes + 260)};
        cell->savePicture(straight, view, draw);
        session.placeCell(&group, cell->m_viewName, [](sorting_view_cell &r) {
            r.mark.text = QStringLiteral("VEXILO");
            r.mark.fontFamily = QStringLiteral("WenQuanYi Micro Hei");
            r.mark.fontSize = 28;
        });
    }
    myLabelSplite *front = page.m_slotCells[0];
    front->editValues([](align_cell_values &v) {
        v.eyeLine = true;
        v.aixsLine = true;
    });
    page.m_slotCells[1]->rotate(12);                                                      // 正面微笑 turned 12 degrees
    page.m_slotCells[3]->editValues([](align_cell_values &v) { v.gray = true; });        // 上颌牙列 gray
    for (int i = 0; i < 6; ++i)
        page.m_slotCells[5]->zoom(-0.05);                                                 // 右侧咬合 zoomed in by 30 %
    page.m_slotCells[6]->editValues([](align_cell_values &v) { v.aixsLine = true; });    // 正面咬合 with its cross
    page.m_slotCells[7]->editValues([](align_cell_values &v) {                           // 左侧咬合 brighter
        v.brightness = 40;
        v.contrast = 120;
    });
    page.m_slotCells[2]->setSelected(true);
    if (page.m_markCell && page.m_markCell->m_textEdit)
        page.m_markCell->m_textEdit->setPlainText(group.time_name);
    // Comes after all the edits, so that the cells show their final values when the window opens.
    for (myLabelSplite *cell : page.m_cells)
        cell->refresh(true);

    page.setWindowTitle(QStringLiteral("Vexilo sorting cells"));
    page.resize(1500, 960);
    page.show();
    if (!shot.isEmpty()) {
        // The half second lets the window be laid out and painted before it is grabbed, and the
        // program then ends by itself. Without "--shot" it stays open until the window is closed.
        QTimer::singleShot(500, &page, [&page, shot]() {
            page.grab().save(shot);
            QApplication::quit();
        });
    }
    return app.exec();
}
