// Normalisation factor and automatic normalisation of a viewer's camera.
#pragma once

#include "ktCommandViewer.h"

class ktCommandNormalize : public ktCommandViewer {
    KT_DECLARE_COMMAND(ktCommandNormalize)
public:
    typedef ktCommandViewer::ktSettingsParam ktParam;
    explicit ktCommandNormalize(const ktParam& param) : ktCommandViewer(param), m_Param(param) {}
    bool OnExecute(IViewer* viewer) override;
    KT_DECLARE_PARAM_LISTS()
};
