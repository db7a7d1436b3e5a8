// The record a template page hands to a new sorting cell.
#pragma once

#include <QPointF>
#include <QString>

#include <array>

struct cell_template_info
{
    QString m_viewName;                      // view name, e.g. "正面微笑"; empty for a blank filler
    QString m_timePointDir;
    QString m_photoPath;
    std::array<QPointF, 6> m_refPoints {};   // A..F in photograph pixels
    double m_aspectWidth = 0.0;              // proportions of the view, not pixels
    double m_aspectHeight = 0.0;
};
