// Makes a viewer the one of the active view: the viewer that commands on the
// active master view act on, that pictures after playback show, and whose
// view's command log records what follows.
#pragma once

#include "ktCommand.h"

class ktCommandSetActiveViewer : public ktCommand {
    KT_DECLARE_COMMAND(ktCommandSetActiveViewer)
public:
    typedef ktCommand::ktListParam ktParam;
    explicit ktCommandSetActiveViewer(const ktParam& param) : m_Param(param) {}
    bool ExecuteCmd() override;

    KT_DECLARE_PARAM_LISTS()
};
