// Removes a curve, observed set or curve set from a plot.
#pragma once

#include "ktCommand.h"

class ktCommandRemovePlotCurve : public ktCommand {
    KT_DECLARE_COMMAND(ktCommandRemovePlotCurve)
public:
    typedef ktCommand::ktListParam ktParam;
    explicit ktCommandRemovePlotCurve(const ktParam& param) : m_Param(param) {}
    bool ExecuteCmd() override;

    KT_DECLARE_PARAM_LISTS()
};
