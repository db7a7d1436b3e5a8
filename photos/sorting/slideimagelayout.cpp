/*
 * Computes where each view of a slide image goes, in pixels and without any state. The composer
 * first asks for the canvas size and then passes the same tooth layout back in for each rectangle,
 * so that canvas and rows agree. Row heights are fractions and are cut to whole pixels as late as
 * possible.
 */
#include "photos/sorting/slideimagelayout.h"

#include <algorithm>
#include <cmath>

namespace {

int truncated(double v)
{
    return int(std::trunc(v));
}

} // namespace

int slideImageLayout::rowWidth(int n)
{
    // Three views take 3 * 2000 + 2 * 20 = 6040 pixels.
    return n <= 0 ? 0 : n * kViewWidth + (n - 1) * kGap;
}

QSize slideImageLayout::headSize(int faceCount)
{
    return faceCount <= 0 ? QSize() : QSize(rowWidth(faceCount), kHeadHeight);
}

int slideImageLayout::headViewX(const QString &viewName, int index)
{
    // Named views have fixed columns whatever their place in the list; other names go by index.
    if (viewName == QStringLiteral("正面"))
        return 0;
    if (viewName == QStringLiteral("正面微笑"))
        return kStep;
    if (viewName == QStringLiteral("侧面"))
        return 2 * kStep;
    return index * kStep;
}

bool slideImageLayout::showsEyeBar(const QString &viewName)
{
    return viewName == QStringLiteral("正面") || viewName == QStringLiteral("正面微笑")
        || viewName == QStringLiteral("侧面45") || viewName == QStringLiteral("侧面");
}

QRect slideImageLayout::eyeBar(int viewX, double bboxWidth, double eyeY)
{
    // Written as a negated comparison so that a width that is not a number is refused as well.
    if (!(bboxWidth > 0) || !std::isfinite(eyeY))
        return QRect();
    // The bar is 250 high and centred on the eye line: width 1000 and eyeY 400 give 2000 / 1000 *
    // 400 - 125 = 675. A bar partly outside the view is kept.
    const double top = kViewWidth / bboxWidth * eyeY - 125;
    if (top + 250 <= 0 || top >= kHeadHeight)
        return QRect();
    return QRect(viewX + 10, truncated(top), 1980, 250);
}

double slideImageLayout::textScale(int cellWidth)
{
    if (cellWidth <= 0)
        return 3.0;
    // A cell 500 wide gives 4; one 100 wide would give 20 and is held at 8.
    return std::min(8.0, double(kViewWidth) / cellWidth);
}

slideImageLayout::tooth slideImageLayout::toothLayout(int mouldType, int n)
{
    tooth t;
    if (n <= 0)
        return t;
    int height = 0;
    if (mouldType >= 7 && mouldType <= 9) {
        height = 1117;
        t.occlusionHeight = kOcclusionHeight;
    } else if (mouldType == 10 || mouldType == 11) {
        height = 1411;
        t.archHeight = kArchHeight;
    } else if (mouldType >= 0 && mouldType <= 2) {
        height = 2549;
        t.archHeight = kArchHeight;
        t.occlusionHeight = kOcclusionHeight;
    } else {
        // Two arch rows, one occlusion row and two gaps: 2 * 1411.76 + 1117.65 + 40 = 3981.18.
        // Types outside the ranges above land here too.
        height = 3981;
        t.archHeight = kArchHeight;
        t.occlusionHeight = kOcclusionHeight;
    }
    t.size = QSize(rowWidth(n), height);
    return t;
}

QRect slideImageLayout::archRect(int mouldType, const QString &viewName, int index, const tooth &t)
{
    const int a = truncated(t.archHeight);
    if (mouldType == 3) {
        if (viewName == QStringLiteral("上颌牙列"))
            return QRect(kStep, 0, kViewWidth, a);
        // The lower arch goes under the occlusion row. The sum is cut once, giving 2569; cutting
        // each part first would give 2568.
        if (viewName == QStringLiteral("下颌牙列"))
            return QRect(kStep, truncated(t.archHeight + kGap + t.occlusionHeight + kGap), kViewWidth, a);
        return QRect(index * kStep, 0, kViewWidth, a);
    }
    int x = index * kStep;
    if (viewName == QStringLiteral("上颌牙列"))
        x = 0;
    else if (viewName == QStringLiteral("下颌牙列"))
        x = 2 * kStep;
    return QRect(x, 0, kViewWidth, a);
}

QRect slideImageLayout::occlusionRect(const QString &viewName, int index, const tooth &t)
{
    int x = index * kStep;
    if (viewName == QStringLiteral("右侧咬合"))
        x = 0;
    else if (viewName == QStringLiteral("正面咬合"))
        x = kStep;
    else if (viewName == QStringLiteral("左侧咬合"))
        x = 2 * kStep;
    // Below an arch row the top is int(1431.76) = 1431; without one the row starts at the upper
    // edge.
    const int top = t.archHeight > 0 ? truncated(t.archHeight + kGap) : 0;
    return QRect(x, top, kViewWidth, truncated(t.occlusionHeight));
}
