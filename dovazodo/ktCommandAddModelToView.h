// Shows a model of the store in a viewer: creates the engine's model-group
// object for it under a caller-chosen name and puts it into the viewer.
#pragma once

#include "ktCommandViewer.h"

class ktCommandAddModelToView : public ktCommandViewer {
    KT_DECLARE_COMMAND(ktCommandAddModelToView)
public:
    typedef ktCommandViewer::ktSettingsParam ktParam;
    explicit ktCommandAddModelToView(const ktParam& param) : ktCommandViewer(param), m_Param(param) {}
    bool OnExecute(IViewer* viewer) override;

    KT_DECLARE_PARAM_LISTS()
};
