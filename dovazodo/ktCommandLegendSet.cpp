#include "ktCommandLegendSet.h"

#include "DebugAssert.h"
#include "ro3d.h"

KT_IMPLEMENT_COMMAND(ktCommandLegendSet)

bool ktCommandLegendSet::OnExecute(IViewer* viewer) {
    AUptr<CLoger> loger = AfxGetLoger(viewer);
    CString legendName;
    if (!GetIDValue(this, "LegendID", legendName, loger)) return false;

    ITopObj* top = viewer->GetTopObj();
    ASSERT(top);
    ILegendObj* legend = dynamic_cast<ILegendObj*>(top->GetVisObjectTree()->FindVisObject(legendName, true));
    if (!legend) {
        LogObjectNotFound(loger, legendName);
        return false;
    }

    ForEachPair(m_Param.propList, [&](const ktPropPair& pair) {
        const CString name = pair.GetName();
        if (name == "Position") {
            CArray<float> values;
            pair.GetValue(values);
            // Two corners or nothing: another count is ignored.
            if (values.GetSize() != 4) return;
            const float first[2] = {values[0], values[1]};
            const float second[2] = {values[2], values[3]};
            legend->SetPosition(first, second);
        } else if (name == "TextColor") {
            int color = 0;
            pair.GetValue(color);
            legend->SetTextColor(color);
        } else if (name == "Direction") {
            int direction = 0;
            pair.GetValue(direction);
            legend->SetDirection(direction);
        }
    });
    return true;
}
