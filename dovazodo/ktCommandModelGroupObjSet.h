// Settings of a model-group object: the active property manager, the IJK
// box the display is cut to, thresholding as a whole and the time animation.
#pragma once

#include "ktCommandViewer.h"

class ktCommandModelGroupObjSet : public ktCommandViewer {
    KT_DECLARE_COMMAND(ktCommandModelGroupObjSet)
public:
    typedef ktCommandViewer::ktSettingsParam ktParam;
    explicit ktCommandModelGroupObjSet(const ktParam& param) : ktCommandViewer(param), m_Param(param) {}
    bool OnExecute(IViewer* viewer) override;
    KT_DECLARE_PARAM_LISTS()
};
