// Creates a named IJK slice object on a model display.
#pragma once

#include "ktCommandViewer.h"

class ktCommandAddIJKSliceSC : public ktCommandViewer {
    KT_DECLARE_COMMAND(ktCommandAddIJKSliceSC)
public:
    typedef ktCommandViewer::ktSettingsParam ktParam;
    explicit ktCommandAddIJKSliceSC(const ktParam& param) : ktCommandViewer(param), m_Param(param) {}
    bool OnExecute(IViewer* viewer) override;
    KT_DECLARE_PARAM_LISTS()
};
