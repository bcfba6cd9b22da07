#include "ktCommandFreezeViewer.h"

#include "ktCommandViewer.h"
#include "EngineInterfaces.h"

KT_IMPLEMENT_COMMAND(ktCommandFreezeViewer)

namespace {

using P = ktPairs<IViewer>;
const P::Rule kPairs[] = {
    P::Boolean("Freeze", &IViewer::Freeze, "viewer stops redrawing until unfrozen"),
};

}  // namespace

// Not a viewer command, but it finds its viewer the same way.
KT_DESCRIBE_COMMAND(ktCommandFreezeViewer, Specs(ktCommandViewer::kViewerIDs), Specs(kPairs))

bool ktCommandFreezeViewer::ExecuteCmd() {
    // Same lookup as the viewer commands, but no freeze frame around it.
    IViewer* viewer = ktCommandViewer::ResolveViewer(this);
    if (!viewer) return false;
    return ApplyPairs(m_Param.propList, *viewer, kPairs);
}
