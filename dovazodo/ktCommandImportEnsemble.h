// Reads the realisations of a study (a folder of realisation folders, or a
// pattern of their summary files) into the store as one ensemble, with each
// realisation's parameters from a table when one is given.
#pragma once

#include "ktCommand.h"

class ktCommandImportEnsemble : public ktCommand {
    KT_DECLARE_COMMAND(ktCommandImportEnsemble)
public:
    typedef ktCommand::ktListParam ktParam;
    explicit ktCommandImportEnsemble(const ktParam& param) : m_Param(param) {}
    bool ExecuteCmd() override;

    KT_DECLARE_PARAM_LISTS()
};
