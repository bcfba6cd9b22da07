// Creates the well-group object of a model-group object, for a model with
// recurrent time steps.
#pragma once

#include "ktCommandViewer.h"

class ktCommandAddWellSC : public ktCommandViewer {
    KT_DECLARE_COMMAND(ktCommandAddWellSC)
public:
    typedef ktCommandViewer::ktSettingsParam ktParam;
    explicit ktCommandAddWellSC(const ktParam& param) : ktCommandViewer(param), m_Param(param) {}
    bool OnExecute(IViewer* viewer) override;
    KT_DECLARE_PARAM_LISTS()
};
