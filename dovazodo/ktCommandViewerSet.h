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

private:
    void SetTransformMode(IViewer* viewer, IEditorTransform::mode mode);
    void PerspectiveOn(IViewer* viewer, bool on);
    void LightingBidirectionalOn(IViewer* viewer, bool on);
    void LightingOn(IViewer* viewer, bool on);
    KT_DECLARE_PARAM_LISTS()
};
