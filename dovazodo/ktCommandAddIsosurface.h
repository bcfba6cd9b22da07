// Creates a named isosurface object on a model display.
#pragma once

#include "ktCommandViewer.h"

class ktCommandAddIsosurface : public ktCommandViewer {
    KT_DECLARE_COMMAND(ktCommandAddIsosurface)
public:
    typedef ktCommandViewer::ktSettingsParam ktParam;
    explicit ktCommandAddIsosurface(const ktParam& param) : ktCommandViewer(param), m_Param(param) {}
    bool OnExecute(IViewer* viewer) override;
    KT_DECLARE_PARAM_LISTS()
};
