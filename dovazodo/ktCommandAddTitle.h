// Adds the title object to a model display.
#pragma once

#include "ktCommandViewer.h"

class ktCommandAddTitle : public ktCommandViewer {
    KT_DECLARE_COMMAND(ktCommandAddTitle)
public:
    typedef ktCommandViewer::ktSettingsParam ktParam;
    explicit ktCommandAddTitle(const ktParam& param) : ktCommandViewer(param), m_Param(param) {}
    bool OnExecute(IViewer* viewer) override;
    KT_DECLARE_PARAM_LISTS()
};
