// Transform mode, lighting, bidirectional lighting and perspective of a viewer.
#pragma once

#include "Interfaces.h"
#include "ktCommandViewer.h"

class ktCommandViewerSet : public ktCommandViewer {
    KT_DECLARE_COMMAND(ktCommandViewerSet)
public:
    typedef ktCommandViewer::ktSettingsParam ktParam;
    explicit ktCommandViewerSet(const ktParam& param) : ktCommandViewer(param), m_Param(param) {}
    bool OnExecute(IViewer* viewer) override;

    KT_DECLARE_PARAM_LISTS()
};
