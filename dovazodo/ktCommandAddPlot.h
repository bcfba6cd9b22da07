// Creates a plot over time beside the 3-D viewers, under its name.
#pragma once

#include "ktCommand.h"

class ktCommandAddPlot : public ktCommand {
    KT_DECLARE_COMMAND(ktCommandAddPlot)
public:
    typedef ktCommand::ktListParam ktParam;
    explicit ktCommandAddPlot(const ktParam& param) : m_Param(param) {}
    bool ExecuteCmd() override;

    KT_DECLARE_PARAM_LISTS()
};
