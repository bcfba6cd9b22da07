#include "ktCommandFontSet.h"

#include "DebugAssert.h"
#include "ro3d.h"

KT_IMPLEMENT_COMMAND(ktCommandFontSet)

bool ktCommandFontSet::OnExecute(IViewer* viewer) {
    AUptr<CLoger> loger = AfxGetLoger(viewer);
    CString objectName;
    if (!GetIDValue(this, "ObjectID", objectName, loger)) return false;

    IFontSet* font = FindObjectInterface<IFontSet>(viewer, objectName, "IFontSet", loger);
    if (!font) return false;

    ForEachPair(m_Param.propList, [&](const ktPropPair& pair) {
        const CString name = pair.GetName();
        int number = 0;
        bool on = false;
        if (name == "FontName") {
            font->SetFontName(pair.GetValue());
        } else if (name == "FontStyle") {
            pair.GetValue(number);
            font->SetFontStyle(number);
        } else if (name == "FontSize") {
            pair.GetValue(number);
            font->SetFontSize(number);
        } else if (name == "FontColor") {
            pair.GetValue(number);
            font->SetFontColor(number);
        } else if (name == "EnableUnderLine") {
            pair.GetValue(on);
            font->EnableUnderLine(on);
        } else if (name == "EnableDropShadow") {
            pair.GetValue(on);
            font->EnableDropShadow(on);
        }
    });
    return true;
}
