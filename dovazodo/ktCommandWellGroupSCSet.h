// The selection conditions of a well-group object: all wells, or those that
// pass the cell-selection, status, type and name conditions switched on.
#pragma once

#include "ktCommandViewer.h"

class ktCommandWellGroupSCSet : public ktCommandViewer {
    KT_DECLARE_COMMAND(ktCommandWellGroupSCSet)
public:
    typedef ktCommandViewer::ktSettingsParam ktParam;
    explicit ktCommandWellGroupSCSet(const ktParam& param) : ktCommandViewer(param), m_Param(param) {}
    bool OnExecute(IViewer* viewer) override;
    KT_DECLARE_PARAM_LISTS()
};
