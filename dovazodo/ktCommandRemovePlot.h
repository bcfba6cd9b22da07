// Removes a plot with its curves.
#pragma once

#include "ktCommand.h"

class ktCommandRemovePlot : public ktCommand {
    KT_DECLARE_COMMAND(ktCommandRemovePlot)
public:
    typedef ktCommand::ktListParam ktParam;
    explicit ktCommandRemovePlot(const ktParam& param) : m_Param(param) {}
    // False when the plot ID cannot be read or no such plot is found; nothing is destroyed then.
    bool ExecuteCmd() override;

    KT_DECLARE_PARAM_LISTS()
};
