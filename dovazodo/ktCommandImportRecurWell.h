// Imports a simulator recurrent file into a model made by the grid import:
// per time step one property collection and one well collection.
#pragma once

#include "ktCommand.h"

class ktCommandImportRecurWell : public ktCommand {
    KT_DECLARE_COMMAND(ktCommandImportRecurWell)
public:
    typedef ktCommand::ktListParam ktParam;
    explicit ktCommandImportRecurWell(const ktParam& param) : m_Param(param) {}
    bool ExecuteCmd() override;

    KT_DECLARE_PARAM_LISTS()
};
