// The threshold of one property of a model-group object: added, removed,
// switched, made exclusive, given a range.
#pragma once

#include "ktCommandViewer.h"

class ktCommandThresholdSet : public ktCommandViewer {
    KT_DECLARE_COMMAND(ktCommandThresholdSet)
public:
    typedef ktCommandViewer::ktSettingsParam ktParam;
    explicit ktCommandThresholdSet(const ktParam& param) : ktCommandViewer(param), m_Param(param) {}
    bool OnExecute(IViewer* viewer) override;
    KT_DECLARE_PARAM_LISTS()
};
