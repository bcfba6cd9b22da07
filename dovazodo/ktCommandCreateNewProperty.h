// Adds a new, empty cell property (values zero) to a property manager of a
// model in the model store: a static property, or a recurrent property with
// one array at every recurrent time step. The calculator fills the values.
#pragma once

#include "ktCommand.h"

class ktCommandCreateNewProperty : public ktCommand {
    KT_DECLARE_COMMAND(ktCommandCreateNewProperty)
public:
    typedef ktCommand::ktListParam ktParam;
    explicit ktCommandCreateNewProperty(const ktParam& param) : m_Param(param) {}
    bool ExecuteCmd() override;
    KT_DECLARE_PARAM_LISTS()
};
