// Removes a named visual object (with its children) from its viewer.
#pragma once

#include "ktCommandViewer.h"

class ktCommandDeleteVisObject : public ktCommandViewer {
    KT_DECLARE_COMMAND(ktCommandDeleteVisObject)
public:
    typedef ktCommandViewer::ktSettingsParam ktParam;
    explicit ktCommandDeleteVisObject(const ktParam& param) : ktCommandViewer(param), m_Param(param) {}
    bool OnExecute(IViewer* viewer) override;
    KT_DECLARE_PARAM_LISTS()
};
