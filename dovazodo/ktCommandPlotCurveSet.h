// Style of a curve, observed set or curve set of a plot.
#pragma once

#include "ktCommand.h"

class ktCommandPlotCurveSet : public ktCommand {
    KT_DECLARE_COMMAND(ktCommandPlotCurveSet)
public:
    typedef ktCommand::ktListParam ktParam;
    explicit ktCommandPlotCurveSet(const ktParam& param) : m_Param(param) {}
    bool ExecuteCmd() override;

    KT_DECLARE_PARAM_LISTS()
};
