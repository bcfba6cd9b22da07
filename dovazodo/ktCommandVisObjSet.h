// Shows or hides any named visual object and replaces its colour palette.
#pragma once

#include "ktCommandViewer.h"

class ktCommandVisObjSet : public ktCommandViewer {
    KT_DECLARE_COMMAND(ktCommandVisObjSet)
public:
    typedef ktCommandViewer::ktSettingsParam ktParam;
    explicit ktCommandVisObjSet(const ktParam& param) : ktCommandViewer(param), m_Param(param) {}
    bool OnExecute(IViewer* viewer) override;
    KT_DECLARE_PARAM_LISTS()
};
