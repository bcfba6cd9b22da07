// Place, direction and text colour of a legend.
#pragma once

#include "ktCommandViewer.h"

class ktCommandLegendSet : public ktCommandViewer {
    KT_DECLARE_COMMAND(ktCommandLegendSet)
public:
    typedef ktCommandViewer::ktSettingsParam ktParam;
    explicit ktCommandLegendSet(const ktParam& param) : ktCommandViewer(param), m_Param(param) {}
    bool OnExecute(IViewer* viewer) override;
    KT_DECLARE_PARAM_LISTS()
};
