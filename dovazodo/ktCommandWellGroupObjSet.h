// How a well-group object draws its wells: visibility, labels, status marks,
// connections, profiles, size factors, level of detail and the transparency
// of the profile surfaces.
#pragma once

#include "ktCommandViewer.h"

class ktCommandWellGroupObjSet : public ktCommandViewer {
    KT_DECLARE_COMMAND(ktCommandWellGroupObjSet)
public:
    typedef ktCommandViewer::ktSettingsParam ktParam;
    explicit ktCommandWellGroupObjSet(const ktParam& param) : ktCommandViewer(param), m_Param(param) {}
    bool OnExecute(IViewer* viewer) override;
    KT_DECLARE_PARAM_LISTS()
};
