/*
 * Stacks the group's template pages in a grid without margins: mould type 0, also used for a null
 * group, gives modes 0 to 2, while another type gives one page of that mode.
 */
#include "photos/sorting/imagealigngroup.h"

#include "photos/sorting/aligninfo.h"
#include "photos/sorting/imagealignmode.h"
#include "photos/sorting/mylabelsplite.h"

#include <QGridLayout>

imageAlignGroup::imageAlignGroup(align_group_info *group, QWidget *parent)
    : QWidget(parent)
    , m_group(group)
{
    setStyleSheet(QStringLiteral("QWidget{font:55 25px;color:#000000;border:1px solid #AAAAAA;background:#F0F0F0;}"));
    const int mouldType = group ? group->mould_type : 0;
    if (mouldType == 0) {
        for (int mode = 0; mode < 3; ++mode)
            m_pageStack.addWidget(new imageAlignMode(mode, this));
    } else {
        m_pageStack.addWidget(new imageAlignMode(mouldType, this));
    }
    auto *layout = new QGridLayout;
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(&m_pageStack, 0, 0);
    setLayout(layout);
}

imageAlignGroup::~imageAlignGroup()
{
    for (myLabelSplite *&cell : m_slotCells) {
        delete cell;
        cell = nullptr;
    }
    m_cells.clear();
    // removeWidget takes a page off the stack without deleting it, hence the delete; counting down
    // keeps the remaining indexes valid as the stack shrinks.
    for (int i = m_pageStack.count() - 1; i >= 0; --i) {
        QWidget *page = m_pageStack.widget(i);
        m_pageStack.removeWidget(page);
        delete page;
    }
    m_markCell = nullptr;
}
