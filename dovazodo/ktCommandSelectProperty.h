// The active property of a model-group object: the property it colours the
// model by, chosen by name and type.
#pragma once

#include "ktCommandViewer.h"

class ktCommandSelectProperty : public ktCommandViewer {
    KT_DECLARE_COMMAND(ktCommandSelectProperty)
public:
    // The frame's identification list, the command's own (the one GetID
    // returns; the derived member hides the base one) and the properties.
    struct ktParam : ktCommandViewer::ktParam {
        ktProp idList;
        ktProp propList;
        ktParam(const ktProp& id, const ktProp& prop) : ktCommandViewer::ktParam(id), idList(id), propList(prop) {}
    };
    explicit ktCommandSelectProperty(const ktParam& param) : ktCommandViewer(param), m_Param(param) {}
    bool OnExecute(IViewer* viewer) override;
    KT_DECLARE_PARAM_LISTS()
};
