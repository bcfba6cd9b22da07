// Gives wells of a model's well manager display names of the user's choice.
#pragma once

#include "ktCommand.h"

class ktCommandSetWellNickName : public ktCommand {
    KT_DECLARE_COMMAND(ktCommandSetWellNickName)
public:
    typedef ktCommand::ktListParam ktParam;
    explicit ktCommandSetWellNickName(const ktParam& param) : m_Param(param) {}
    bool ExecuteCmd() override;

    KT_DECLARE_PARAM_LISTS()
};
