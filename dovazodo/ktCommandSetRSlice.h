// Polyline and thickness of an arbitrary slice.
#pragma once

#include "ktCommandViewer.h"

class ktCommandSetRSlice : public ktCommandViewer {
    KT_DECLARE_COMMAND(ktCommandSetRSlice)
public:
    typedef ktCommandViewer::ktSettingsParam ktParam;
    // The base takes only the identification list from param; OnExecute reads the property list
    // from m_Param.
    explicit ktCommandSetRSlice(const ktParam& param) : ktCommandViewer(param), m_Param(param) {}
    bool OnExecute(IViewer* viewer) override;
    KT_DECLARE_PARAM_LISTS()
};
