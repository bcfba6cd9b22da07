// Takes a model out of every viewer (its model-group objects named with the
// model's ID) and then out of the model store.
#pragma once

#include "ktCommand.h"

class ktCommandRemoveModel : public ktCommand {
    KT_DECLARE_COMMAND(ktCommandRemoveModel)
public:
    typedef ktCommand::ktListParam ktParam;
    explicit ktCommandRemoveModel(const ktParam& param) : m_Param(param) {}
    bool ExecuteCmd() override;

    KT_DECLARE_PARAM_LISTS()
};
