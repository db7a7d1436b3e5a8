// The guide page: numbered steps with small sketches of the screens they describe.
#include "guidepage.h"

#include "drawing.h"
#include "glyphs.h"
#include "pictures.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>

#include <cmath>
#include <vector>

namespace genimages {

namespace {

// Draws into body, the inside of a step's window sketch; inner is the sketch's padding.
using Sketch = void (*)(QPainter &p, const QRectF &body, qreal inner);

// Sizes the dialog from the body's height (0.9 of it wide) and centres it, so its shape does not
// change with the page's proportions.
void sketchLogin(QPainter &p, const QRectF &body, qreal inner)
{
    Q_UNUSED(inner)
    const QRectF dlg(body.center().x() - body.height() * 0.45, body.top(), body.height() * 0.9, body.height());
    p.setBrush(Qt::white);
    p.setPen(QPen(kLine, 2));
    p.drawRoundedRect(dlg, 8, 8);
    // Drops the dialog's outline pen; the field lines and the button are plain fills.
    p.setPen(Qt::NoPen);
    drawLogoMark(p, QRectF(dlg.center().x() - dlg.height() * 0.12, dlg.top() + dlg.height() * 0.08, dlg.height() * 0.24, dlg.height() * 0.24));
    p.setBrush(QColor(215, 222, 235));
    p.drawRect(QRectF(dlg.left() + dlg.width() * 0.15, dlg.top() + dlg.height() * 0.45, dlg.width() * 0.7, 3));
    p.drawRect(QRectF(dlg.left() + dlg.width() * 0.15, dlg.top() + dlg.height() * 0.6, dlg.width() * 0.7, 3));
    p.setBrush(kBlue);
    p.drawRoundedRect(QRectF(dlg.left() + dlg.width() * 0.15, dlg.top() + dlg.height() * 0.72, dlg.width() * 0.7, dlg.height() * 0.12), 5, 5);
}

// Splits the body into a list of 22 percent and a page that takes the rest after a gap of inner.
// It sets no pen and relies on drawSketchFrame having left Qt::NoPen.
void sketchNewPatient(QPainter &p, const QRectF &body, qreal inner)
{
    const QRectF list(body.left(), body.top(), body.width() * 0.22, body.height());
    p.setBrush(Qt::white);
    p.drawRect(list);
    for (int i = 0; i < 4; ++i) {
        // The second row is tinted as the selected patient.
        p.setBrush(i == 1 ? QColor(230, 239, 254) : QColor(240, 243, 248));
        p.drawRect(QRectF(list.left() + 4, list.top() + 4 + i * list.height() * 0.17, list.width() - 8, list.height() * 0.14));
    }
    p.setBrush(kBlue);
    // The four rows end at about 65 percent of the height and the button starts at 84, so they do
    // not collide.
    p.drawRoundedRect(QRectF(list.left() + 4, list.bottom() - list.height() * 0.16, list.width() - 8, list.height() * 0.13), 4, 4);
    const QRectF page(list.right() + inner, body.top(), body.right() - list.right() - inner, body.height());
    p.setBrush(Qt::white);
    p.drawRect(page);
    p.setBrush(QColor(215, 222, 235));
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            p.drawRect(QRectF(page.left() + 12 + k * page.width() * 0.32, page.top() + 14 + r * page.height() * 0.22, page.width() * 0.24, 4));
}

void sketchImport(QPainter &p, const QRectF &body, qreal inner)
{
    Q_UNUSED(inner)
    for (int r = 0; r < 2; ++r) {
        // A row uses 0.48 of the height: a 0.12 header, a 0.04 gap and 0.32 of thumbnails. The
        // second starts at 0.52 and so ends exactly at the bottom.
        const qreal rowY = body.top() + r * body.height() * 0.52;
        p.setBrush(kPale);
        p.drawRect(QRectF(body.left(), rowY, body.width(), body.height() * 0.12));
        for (int k = 0; k < 6; ++k) {
            const QRectF t(body.left() + k * body.width() / 6.0 + 6, rowY + body.height() * 0.16, body.width() / 6.0 - 12, body.height() * 0.32);
            p.setBrush(QColor(200, 214, 238));
            p.drawRect(t);
            // The icon is a square of 0.7 times the thumbnail's height, placed on its centre, so a
            // wide thumbnail does not stretch it. drawGlyph restores the painter, so the next
            // thumbnail is again filled without an outline.
            drawGlyph(p, QRectF(t.center().x() - t.height() * 0.35, t.center().y() - t.height() * 0.35, t.height() * 0.7, t.height() * 0.7), gPicture, Qt::white);
        }
    }
}

void sketchSorting(QPainter &p, const QRectF &body, qreal inner)
{
    const QRectF grid(body.left(), body.top(), body.width() * 0.82, body.height());
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) {
            const QRectF cell(grid.left() + k * grid.width() / 3 + 3, grid.top() + r * grid.height() / 3 + 3, grid.width() / 3 - 6, grid.height() / 3 - 6);
            // Leaves the middle cell white and the eight around it tinted.
            p.setBrush(r == 1 && k == 1 ? QColor(255, 255, 255) : QColor(200, 214, 238));
            p.drawRect(cell);
        }
    const QRectF tools(grid.right() + inner, body.top(), body.right() - grid.right() - inner, body.height());
    p.setBrush(Qt::white);
    p.drawRect(tools);
    const Glyph gs[6] = {gRotateLeft, gRotateRight, gZoomIn, gZoomOut, gSun, gSave};
    // The largest square that fits two across and three down. For tools of 122 x 128 that is
    // min(61, 42.7) = 42.7, so the height decides.
    const qreal cell = qMin(tools.width() / 2, tools.height() / 3);
    for (int i = 0; i < 6; ++i)
        drawGlyph(p, QRectF(tools.left() + (i % 2) * cell + cell * 0.15, tools.top() + (i / 2) * cell + cell * 0.15, cell * 0.7, cell * 0.7), gs[i], kBlue);
}

void sketchSlides(QPainter &p, const QRectF &body, qreal inner)
{
    const QRectF list(body.left(), body.top(), body.width() * 0.2, body.height());
    for (int i = 0; i < 3; ++i) {
        p.setBrush(i == 0 ? QColor(230, 239, 254) : QColor(240, 243, 248));
        p.drawRect(QRectF(list.left(), list.top() + i * list.height() / 3 + 3, list.width(), list.height() / 3 - 6));
    }
    const QRectF big(list.right() + inner, body.top(), body.right() - list.right() - inner, body.height());
    p.setBrush(QColor(200, 214, 238));
    p.drawRect(big);
    drawGlyph(p, QRectF(big.center().x() - big.height() * 0.3, big.center().y() - big.height() * 0.3, big.height() * 0.6, big.height() * 0.6), gSlides, Qt::white);
    // The scribble needs a real pen and no brush, because drawPath would otherwise fill the open
    // curve.
    p.setPen(QPen(kRed, 3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath scribble;
    scribble.moveTo(big.left() + big.width() * 0.1, big.bottom() - big.height() * 0.2);
    scribble.cubicTo(big.left() + big.width() * 0.2, big.bottom() - big.height() * 0.5,
                     big.left() + big.width() * 0.25, big.bottom() - big.height() * 0.05,
                     big.left() + big.width() * 0.34, big.bottom() - big.height() * 0.35);
    p.drawPath(scribble);
    // Hands the painter back without a pen, as drawSketchFrame supplied it.
    p.setPen(Qt::NoPen);
}

void sketchPackages(QPainter &p, const QRectF &body, qreal inner)
{
    Q_UNUSED(inner)
    const QRectF list(body.left(), body.top(), body.width() * 0.3, body.height());
    p.setBrush(Qt::white);
    p.drawRect(list);
    for (int i = 0; i < 4; ++i) {
        const QRectF row(list.left() + 6, list.top() + 6 + i * list.height() * 0.22, list.width() - 12, list.height() * 0.18);
        p.setBrush(QColor(240, 243, 248));
        p.drawRect(row);
        // Even rows get a green tick and odd rows a grey one, showing some patients as chosen and
        // others not.
        drawGlyph(p, QRectF(row.right() - row.height(), row.top(), row.height(), row.height()), gCheck, i % 2 ? kGreyText : kGreen);
    }
    const QRectF pkg(list.right() + body.width() * 0.2, body.top() + body.height() * 0.1, body.height() * 0.8, body.height() * 0.8);
    drawGlyph(p, pkg, gFolder, kBlue);
    p.setPen(QPen(kBlue, 4, Qt::SolidLine, Qt::RoundCap));
    // The connecting line keeps clear of the list by 4 percent of the body's width and of the
    // folder by 3, which leaves 13 of the 20 percent between them.
    p.drawLine(QPointF(list.right() + body.width() * 0.04, body.center().y()), QPointF(pkg.left() - body.width() * 0.03, body.center().y()));
    p.setPen(Qt::NoPen);
}

// The sketch pointer must be set, since guidePage calls it without a check. An entry in lines is
// drawn as one unwrapped line, so it has to fit the text width.
struct Step {
    QString title;
    QStringList lines;
    Sketch sketch;
};

// Built on the first call and kept for the rest of the program, so the returned reference stays
// valid. Both loops in guidePage read this list, so a new step enlarges the page by itself; the
// numbers in the titles are typed by hand.
const std::vector<Step> &guideSteps()
{
    static const std::vector<Step> steps = {
        {QStringLiteral("1. 登录"),
         {QStringLiteral("启动程序后在登录窗口输入手机号码和密码，点击“登录”。"),
          QStringLiteral("勾选“记住密码”后，下次启动时自动填写密码。"),
          QStringLiteral("没有账号时点击“注册”，忘记密码时点击“忘记密码?”。")},
         sketchLogin},
        {QStringLiteral("2. 新建患者"),
         {QStringLiteral("在左侧患者列表下方点击“新建患者”，填写患者名字和主治医生（必填）。"),
          QStringLiteral("诊断信息和治疗方式可从下拉列表中选择，点击“确定”保存。"),
          QStringLiteral("在列表中单击患者即可载入，基本信息页显示患者资料和治疗记录。")},
         sketchNewPatient},
        {QStringLiteral("3. 导入图片"),
         {QStringLiteral("切换到“图片库”页面，点击导入按钮选择照片所在的文件夹。"),
          QStringLiteral("照片按拍摄日期归入时间点，每个时间点显示为一行缩略图。"),
          QStringLiteral("双击缩略图可全屏查看，支持前后翻页和删除。")},
         sketchImport},
        {QStringLiteral("4. 图片整理"),
         {QStringLiteral("切换到“图片整理”页面，程序自动把照片分到标准视图中。"),
          QStringLiteral("使用右侧工具调整旋转、翻转、缩放、亮度、对比度和辅助线。"),
          QStringLiteral("点击“保存全部”生成整理结果图片。")},
         sketchSorting},
        {QStringLiteral("5. 幻灯演示"),
         {QStringLiteral("在图片整理页点击“生成幻灯”，然后切换到“幻灯演示”页面。"),
          QStringLiteral("普通模式和预览模式可调整顺序，全屏演示时可用画笔标注。")},
         sketchSlides},
        {QStringLiteral("6. 患者导出与导入"),
         {QStringLiteral("在患者列表中勾选患者，点击“导出患者”保存为患者包文件。"),
          QStringLiteral("点击“导入患者”选择患者包文件，即可合并到当前患者目录。")},
         sketchPackages},
    };
    return steps;
}

// The window frame of a step's sketch at box; returns its inside, where the sketch draws.
QRectF drawSketchFrame(QPainter &p, const QRectF &box)
{
    const qreal sketchH = box.height();
    p.setPen(QPen(kLine, 2));
    p.setBrush(QColor(247, 249, 253));
    p.drawRoundedRect(box, 10, 10);
    const QRectF bar(box.left(), box.top(), box.width(), sketchH * 0.16);
    // The sketches start from this pen state, and several of them draw plain fills without setting
    // it again.
    p.setPen(Qt::NoPen);
    p.setBrush(kPale);
    p.drawRoundedRect(bar, 10, 10);
    // The same tenth of the height that guidePage passes to the sketch as inner; change the two
    // together.
    const qreal inner = sketchH * 0.1;
    // A box of 832 x 200 has a bar of 32 and padding of 20, which leaves a body of 792 x 128.
    const QRectF body = box.adjusted(inner, bar.height() + inner, -inner, -inner);
    p.setBrush(QColor(220, 230, 248));
    return body;
}

} // namespace

// Works in two passes over the steps: the first adds up the height, the second draws at a running
// y. The spacing factors appear in both, so a change to one must be made in the other or the page
// is cut short or left with blank space.
QImage guidePage(int w)
{
    const qreal margin = w * 0.06;
    const QFont titleFont = cjkFont(w * 0.045, true);
    const QFont headFont = cjkFont(w * 0.026, true);
    const QFont bodyFont = cjkFont(w * 0.019);
    const qreal sketchH = w * 0.2;
    // The 2.2 title heights match the 1.3 and 0.9 that the drawing pass adds before and after the
    // rule.
    qreal height = margin + QFontMetricsF(titleFont).height() * 2.2;
    for (const Step &s : guideSteps())
        height += QFontMetricsF(headFont).height() * 1.6 + s.lines.size() * QFontMetricsF(bodyFont).height() * 1.5
                  + sketchH + margin * 0.8;
    height += margin;

    // Rounds up, so a fractional height does not cost the last row of pixels.
    QImage img = blank(w, int(std::ceil(height)), Qt::white);
    QPainter p;
    beginPainter(p, img);
    qreal y = margin;
    p.setFont(titleFont);
    p.setPen(kBlueDark);
    const qreal titleH = QFontMetricsF(titleFont).height();
    p.drawText(QRectF(margin, y, w - 2 * margin, titleH), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Vexilo 操作指南"));
    y += titleH * 1.3;
    p.fillRect(QRectF(margin, y, w - 2 * margin, 3), kBlue);
    y += titleH * 0.9;

    for (const Step &s : guideSteps()) {
        // Font and pen are set again for each step because the sketch before it leaves Qt::NoPen,
        // with which drawText draws nothing.
        p.setFont(headFont);
        p.setPen(kBlue);
        const qreal hh = QFontMetricsF(headFont).height();
        p.drawText(QRectF(margin, y, w - 2 * margin, hh), Qt::AlignLeft | Qt::AlignVCenter, s.title);
        y += hh * 1.6;
        p.setFont(bodyFont);
        p.setPen(QColor(70, 74, 80));
        const qreal bh = QFontMetricsF(bodyFont).height();
        for (const QString &line : s.lines) {
            p.drawText(QRectF(margin * 1.4, y, w - 2.8 * margin, bh), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += bh * 1.5;
        }
        // Sketch of the window area the step uses.
        const QRectF box(margin * 1.4, y, w - 2.8 * margin, sketchH);
        const QRectF body = drawSketchFrame(p, box);
        // The sketch gets the inside of the frame, not the box, so its proportions do not depend
        // on the title bar.
        s.sketch(p, body, sketchH * 0.1);
        y += sketchH + margin * 0.8;
    }
    // Finishes painting before the image is handed to the caller.
    p.end();
    return img;
}

} // namespace genimages
