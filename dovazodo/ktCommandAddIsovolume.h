// Creates a named isovolume object on a model display; the new name is
// the pair "IsosurfaceID", as command files carry it.
#pragma once

#include "ktCommandViewer.h"

class ktCommandAddIsovolume : public ktCommandViewer {
    KT_DECLARE_COMMAND(ktCommandAddIsovolume)
public:
    typedef ktCommandViewer::ktSettingsParam ktParam;
    explicit ktCommandAddIsovolume(const ktParam& param) : ktCommandViewer(param), m_Param(param) {}
    bool OnExecute(IViewer* viewer) override;
    KT_DECLARE_PARAM_LISTS()
};
