// Per-well profile settings for a list of wells: nickname, visibility and
// the test well whose profiles each well shows.
#pragma once

#include "ktCommandViewer.h"

class ktCommandSingleWellProfileSet : public ktCommandViewer {
    KT_DECLARE_COMMAND(ktCommandSingleWellProfileSet)
public:
    typedef ktCommandViewer::ktSettingsParam ktParam;
    explicit ktCommandSingleWellProfileSet(const ktParam& param) : ktCommandViewer(param), m_Param(param) {}
    bool OnExecute(IViewer* viewer) override;
    KT_DECLARE_PARAM_LISTS()
};
