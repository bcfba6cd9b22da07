#include "ktCommandSetBackground.h"

#include "DebugAssert.h"
#include "ro3d.h"

KT_IMPLEMENT_COMMAND(ktCommandSetBackground)

bool ktCommandSetBackground::OnExecute(IViewer* viewer) {
    ITopObj* top = viewer->GetTopObj();
    ASSERT(top);
    ForEachPair(m_Param.propList, [&](const ktPropPair& pair) {
        const CString name = pair.GetName();
        if (name == "EnableSingleColorMode") {
            bool on = false;
            pair.GetValue(on);
            top->EnableSingleColorMode(on);
        } else if (name == "SingleColor") {
            int color = 0;
            pair.GetValue(color);
            top->SetSingleColor(color);
        } else if (name == "FadeColor") {
            CArray<int> colors;
            pair.GetValue(colors);
            // Another length is ignored, as settings commands do.
            if (colors.GetSize() == 4) top->SetFadeColor(colors[0], colors[1], colors[2], colors[3]);
        }
    });
    return true;
}
