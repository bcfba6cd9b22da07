// Scale, rotation and the centre of rotation and scaling of a viewer's scene.
#pragma once

#include "ktCommandViewer.h"

class ktCommandRotateScale : public ktCommandViewer {
    KT_DECLARE_COMMAND(ktCommandRotateScale)
public:
    typedef ktCommandViewer::ktSettingsParam ktParam;
    explicit ktCommandRotateScale(const ktParam& param) : ktCommandViewer(param), m_Param(param) {}
    bool OnExecute(IViewer* viewer) override;
    KT_DECLARE_PARAM_LISTS()
};
