// Font of any visual object that draws text (IFontSet).
#pragma once

#include "ktCommandViewer.h"

class ktCommandFontSet : public ktCommandViewer {
    KT_DECLARE_COMMAND(ktCommandFontSet)
public:
    // The frame's identification list, the command's own (the one GetID
    // returns; the derived member hides the base one) and the properties.
    struct ktParam : ktCommandViewer::ktParam {
        ktProp idList;
        ktProp propList;
        ktParam(const ktProp& id, const ktProp& prop) : ktCommandViewer::ktParam(id), idList(id), propList(prop) {}
    };
    explicit ktCommandFontSet(const ktParam& param) : ktCommandViewer(param), m_Param(param) {}
    bool OnExecute(IViewer* viewer) override;
    KT_DECLARE_PARAM_LISTS()
};
