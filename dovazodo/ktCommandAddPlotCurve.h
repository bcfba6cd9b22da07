// Adds to a plot the curve of one summary vector of one case.
#pragma once

#include "ktCommand.h"

class ktCommandAddPlotCurve : public ktCommand {
    KT_DECLARE_COMMAND(ktCommandAddPlotCurve)
public:
    typedef ktCommand::ktListParam ktParam;
    explicit ktCommandAddPlotCurve(const ktParam& param) : m_Param(param) {}
    bool ExecuteCmd() override;

    KT_DECLARE_PARAM_LISTS()
};
