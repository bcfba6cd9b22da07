// Background of a viewer: one colour, or a fade between four colours.
#pragma once

#include "ktCommandViewer.h"

class ktCommandSetBackground : public ktCommandViewer {
    KT_DECLARE_COMMAND(ktCommandSetBackground)
public:
    typedef ktCommandViewer::ktSettingsParam ktParam;
    explicit ktCommandSetBackground(const ktParam& param) : ktCommandViewer(param), m_Param(param) {}
    bool OnExecute(IViewer* viewer) override;
    KT_DECLARE_PARAM_LISTS()
};
