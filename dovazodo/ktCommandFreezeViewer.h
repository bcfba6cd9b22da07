// Suspends or resumes redrawing of a viewer; the state outlasts the command.
#pragma once

#include "ktCommand.h"

class ktCommandFreezeViewer : public ktCommand {
    KT_DECLARE_COMMAND(ktCommandFreezeViewer)
public:
    typedef ktCommand::ktListParam ktParam;
    explicit ktCommandFreezeViewer(const ktParam& param) : m_Param(param) {}
    bool ExecuteCmd() override;
    KT_DECLARE_PARAM_LISTS()
};
