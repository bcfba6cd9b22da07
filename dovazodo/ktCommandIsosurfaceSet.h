// The level of an isosurface.
#pragma once

#include "ktCommandViewer.h"

class ktCommandIsosurfaceSet : public ktCommandViewer {
    KT_DECLARE_COMMAND(ktCommandIsosurfaceSet)
public:
    typedef ktCommandViewer::ktSettingsParam ktParam;
    // The parameters go to the base class and also to m_Param, whose propList OnExecute reads.
    explicit ktCommandIsosurfaceSet(const ktParam& param) : ktCommandViewer(param), m_Param(param) {}
    bool OnExecute(IViewer* viewer) override;
    KT_DECLARE_PARAM_LISTS()
};
