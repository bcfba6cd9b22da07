#include "ktCommandFreezeViewer.h"

#include "ktCommandViewer.h"
#include "ro3d.h"

KT_IMPLEMENT_COMMAND(ktCommandFreezeViewer)

bool ktCommandFreezeViewer::ExecuteCmd() {
    // Same lookup as the viewer commands, but no freeze frame around it.
    IViewer* viewer = ktCommandViewer::ResolveViewer(this);
    if (!viewer) return false;
    ForEachPair(m_Param.propList, [&](const ktPropPair& pair) {
        if (pair.GetName() == "Freeze") {
            bool freeze = false;
            pair.GetValue(freeze);
            viewer->Freeze(freeze);
        }
    });
    return true;
}
