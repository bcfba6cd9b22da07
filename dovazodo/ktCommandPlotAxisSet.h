// Settings of one value axis of a plot: logarithmic, range, title, unit.
#pragma once

#include "ktCommand.h"

class ktCommandPlotAxisSet : public ktCommand {
    KT_DECLARE_COMMAND(ktCommandPlotAxisSet)
public:
    typedef ktCommand::ktListParam ktParam;
    explicit ktCommandPlotAxisSet(const ktParam& param) : m_Param(param) {}
    bool ExecuteCmd() override;

    KT_DECLARE_PARAM_LISTS()
};
