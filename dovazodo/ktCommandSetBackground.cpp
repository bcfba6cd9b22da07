/*
 * Sets a viewer's background by applying the property pairs directly to its top object: a switch
 * for single-colour mode, the single colour, and the four colours of the fade.
 */
#include "ktCommandSetBackground.h"

#include "DebugAssert.h"
#include "EngineInterfaces.h"

KT_IMPLEMENT_COMMAND(ktCommandSetBackground)

namespace {

using P = ktPairs<ITopObj>;
// Pairs with one value bind a member function of the top object directly; "FadeColor" needs a
// lambda to spread its array over four arguments, c[0] to c[3].
const P::Rule kPairs[] = {
    ktReadsBack(ktStateAt("viewer", "/topObject/singleColorMode"),
                P::Boolean("EnableSingleColorMode", &ITopObj::EnableSingleColorMode,
                           "one colour instead of the four-corner fade")),
    ktReadsBack(ktStateAt("viewer", "/topObject/singleColor"),
                P::Integer("SingleColor", &ITopObj::SetSingleColor, "the one colour 0xRRGGBB")),
    ktReadsBack(ktStateAt("viewer", "/topObject/fadeColors"),
                P::Fixed<int>("FadeColor", 4,
                              [](ITopObj& top, const CArray<int>& c) { top.SetFadeColor(c[0], c[1], c[2], c[3]); },
                              "the four corner colours of the fade")),
};

}  // namespace

KT_DESCRIBE_COMMAND(ktCommandSetBackground, {}, Specs(kPairs))

bool ktCommandSetBackground::OnExecute(IViewer* viewer) {
    ITopObj* top = viewer->GetTopObj();
    ASSERT(top);
    return ApplyPairs(m_Param.propList, *top, kPairs);
}
