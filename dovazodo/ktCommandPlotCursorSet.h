// Moves a plot's time cursor to a date; when the plot follows a model
// display, that display's active step moves with it.
#pragma once

#include "ktCommand.h"

class ktCommandPlotCursorSet : public ktCommand {
    KT_DECLARE_COMMAND(ktCommandPlotCursorSet)
public:
    typedef ktCommand::ktListParam ktParam;
    explicit ktCommandPlotCursorSet(const ktParam& param) : m_Param(param) {}
    bool ExecuteCmd() override;

    KT_DECLARE_PARAM_LISTS()
};
