/*
 * Applies font settings to one named object through its IFontSet interface. Each rule in kPairs
 * ties a pair name to a setter, and ApplyToTarget receives the ID pair, the property list and this
 * table, so another setting needs only another rule.
 */
#include "ktCommandFontSet.h"

#include "EngineInterfaces.h"

KT_IMPLEMENT_COMMAND(ktCommandFontSet)

namespace {

const ktPairDecl kIDs[] = {{"ObjectID", ktScalar(ktPairType::Text), "object that draws text: legend, title or axes"}};

using P = ktPairs<IFontSet>;
// Style bits combine, so 3 is bold italic.
const P::Rule kPairs[] = {
    P::Text("FontName", &IFontSet::SetFontName, "font family"),
    P::Integer("FontStyle", &IFontSet::SetFontStyle, "style bits: 1 bold, 2 italic"),
    P::Integer("FontSize", &IFontSet::SetFontSize, "size in points"),
    P::Integer("FontColor", &IFontSet::SetFontColor, "colour 0xRRGGBB"),
    P::Boolean("EnableUnderLine", &IFontSet::EnableUnderLine, "text underlined"),
    P::Boolean("EnableDropShadow", &IFontSet::EnableDropShadow, "text drawn with a shadow"),
};

}  // namespace

KT_DESCRIBE_COMMAND(ktCommandFontSet, Specs(kIDs), Specs(kPairs))

bool ktCommandFontSet::OnExecute(IViewer* viewer) {
    return ApplyToTarget(this, viewer, AfxGetLoger(viewer), kIDs, "IFontSet", m_Param.propList, kPairs);
}
