// The two bounding levels of an isovolume (pair "IsosurfaceID").
#pragma once

#include "ktCommandViewer.h"

class ktCommandIsovolumeSet : public ktCommandViewer {
    KT_DECLARE_COMMAND(ktCommandIsovolumeSet)
public:
    typedef ktCommandViewer::ktSettingsParam ktParam;
    explicit ktCommandIsovolumeSet(const ktParam& param) : ktCommandViewer(param), m_Param(param) {}
    bool OnExecute(IViewer* viewer) override;
    KT_DECLARE_PARAM_LISTS()
};
