// Slices, their enable flags and combine types, surface and outline look
// and rendering options of an IJK slice object.
#pragma once

#include "ktCommandViewer.h"

class ktCommandSetIJKSliceSC : public ktCommandViewer {
    KT_DECLARE_COMMAND(ktCommandSetIJKSliceSC)
public:
    typedef ktCommandViewer::ktSettingsParam ktParam;
    explicit ktCommandSetIJKSliceSC(const ktParam& param) : ktCommandViewer(param), m_Param(param) {}
    bool OnExecute(IViewer* viewer) override;
    KT_DECLARE_PARAM_LISTS()
};
