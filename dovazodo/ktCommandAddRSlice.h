// Creates a named arbitrary slice object on a model display.
#pragma once

#include "ktCommandViewer.h"

class ktCommandAddRSlice : public ktCommandViewer {
    KT_DECLARE_COMMAND(ktCommandAddRSlice)
public:
    typedef ktCommandViewer::ktSettingsParam ktParam;
    explicit ktCommandAddRSlice(const ktParam& param) : ktCommandViewer(param), m_Param(param) {}
    bool OnExecute(IViewer* viewer) override;
    KT_DECLARE_PARAM_LISTS()
};
