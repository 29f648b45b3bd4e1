/*
 * Sets up parameter bar items: the base constructor runs initialize for geometry and visibility,
 * and the label adds nothing further.
 */
#include "tabulex/template/HBaseReportParam.h"

HBaseReportParam::HBaseReportParam(HReportParams *owner)
    : m_owner(owner)
{
    initialize();
}

HBaseReportParam::~HBaseReportParam() = default;

void HBaseReportParam::initialize()
{
    m_x = 100;
    m_y = 100;
    m_width = 120;
    m_height = 24;
    m_isVisible = true;
}

HReportParamLabel::HReportParamLabel(HReportParams *owner)
    : HBaseReportParam(owner)
{
}
