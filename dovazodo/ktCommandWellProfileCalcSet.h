// Whether the profiles of producers or of injectors divide one perforation
// value.
#pragma once

#include "ktCommandViewer.h"

class ktCommandWellProfileCalcSet : public ktCommandViewer {
    KT_DECLARE_COMMAND(ktCommandWellProfileCalcSet)
public:
    typedef ktCommandViewer::ktSettingsParam ktParam;
    explicit ktCommandWellProfileCalcSet(const ktParam& param) : ktCommandViewer(param), m_Param(param) {}
    bool OnExecute(IViewer* viewer) override;
    KT_DECLARE_PARAM_LISTS()
};
