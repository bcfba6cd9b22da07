// Shows or hides the legend of a model display.
#pragma once

#include "ktCommandViewer.h"

class ktCommandShowLegend : public ktCommandViewer {
    KT_DECLARE_COMMAND(ktCommandShowLegend)
public:
    typedef ktCommandViewer::ktSettingsParam ktParam;
    explicit ktCommandShowLegend(const ktParam& param) : ktCommandViewer(param), m_Param(param) {}
    bool OnExecute(IViewer* viewer) override;
    KT_DECLARE_PARAM_LISTS()
};
