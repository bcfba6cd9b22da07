// Fits the scene to the window ("Fit2Window") or resets normalisation and
// centre ("RNC"); only the presence of a pair counts.
#pragma once

#include "ktCommandViewer.h"

class ktCommandNormalizeCenter : public ktCommandViewer {
    KT_DECLARE_COMMAND(ktCommandNormalizeCenter)
public:
    typedef ktCommandViewer::ktSettingsParam ktParam;
    explicit ktCommandNormalizeCenter(const ktParam& param) : ktCommandViewer(param), m_Param(param) {}
    bool OnExecute(IViewer* viewer) override;
    KT_DECLARE_PARAM_LISTS()
};
