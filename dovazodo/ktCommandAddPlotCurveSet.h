// Adds to a plot a curve set: one vector of several cases (the
// realisations of an ensemble), coloured by a parameter, with statistics.
#pragma once

#include "ktCommand.h"

class ktCommandAddPlotCurveSet : public ktCommand {
    KT_DECLARE_COMMAND(ktCommandAddPlotCurveSet)
public:
    typedef ktCommand::ktListParam ktParam;
    explicit ktCommandAddPlotCurveSet(const ktParam& param) : m_Param(param) {}
    bool ExecuteCmd() override;

    KT_DECLARE_PARAM_LISTS()
};
