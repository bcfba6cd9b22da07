// Makes a recurrent property of one case minus the same property of another
// case on the same grid, step by step at the dates both cases have: a
// property of the first case's manager, shown like any other.
#pragma once

#include "ktCommand.h"

class ktCommandCreateDifferenceProperty : public ktCommand {
    KT_DECLARE_COMMAND(ktCommandCreateDifferenceProperty)
public:
    typedef ktCommand::ktListParam ktParam;
    explicit ktCommandCreateDifferenceProperty(const ktParam& param) : m_Param(param) {}
    bool ExecuteCmd() override;

    KT_DECLARE_PARAM_LISTS()
};
