// Settings of a plot: title, legend, time range and the model display
// whose active step the time cursor follows.
#pragma once

#include "ktCommand.h"

class ktCommandPlotSet : public ktCommand {
    KT_DECLARE_COMMAND(ktCommandPlotSet)
public:
    typedef ktCommand::ktListParam ktParam;
    explicit ktCommandPlotSet(const ktParam& param) : m_Param(param) {}
    bool ExecuteCmd() override;

    KT_DECLARE_PARAM_LISTS()
};
