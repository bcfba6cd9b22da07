// Profile settings of a well-group object: the perforation and test values
// drawn for producers and injectors, angle, width and the date tolerance.
#pragma once

#include "ktCommandViewer.h"

class ktCommandWellProfileSet : public ktCommandViewer {
    KT_DECLARE_COMMAND(ktCommandWellProfileSet)
public:
    typedef ktCommandViewer::ktSettingsParam ktParam;
    explicit ktCommandWellProfileSet(const ktParam& param) : ktCommandViewer(param), m_Param(param) {}
    bool OnExecute(IViewer* viewer) override;
    KT_DECLARE_PARAM_LISTS()
};
