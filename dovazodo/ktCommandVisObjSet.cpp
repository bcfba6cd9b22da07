/*
 * Shows, hides or recolours one visual object of any kind, found by name. OnExecute leaves the ID
 * read, the lookup and the walk over the property list to ApplyToTarget, which stops with false if
 * the read or the lookup fails.
 */
#include "ktCommandVisObjSet.h"

#include "IColormap.h"
#include "EngineInterfaces.h"

KT_IMPLEMENT_COMMAND(ktCommandVisObjSet)

namespace {

const ktPairDecl kIDs[] = {{"VisObjID", ktScalar(ktPairType::Text), "the visual object"}};

using P = ktPairs<IVisObject>;
const P::Rule kPairs[] = {
    ktReadsBack(ktStateAt("VisObjID", "/visible"),
                P::Boolean("Visible", &IVisObject::SetVisible, "shown or hidden")),
    P::Text("Colorpalette",
            [](IVisObject& object, const CString& text) {
                // Built on a default palette: the fields the text does not carry
                // (logarithmic flag, data range) are the default ones.
                cfColormap colormap;
                if (!colormap.FromString(text)) return;
                // Selects the colour-map base of the object, so that SetColorPalette is looked up
                // in IColormapObj and not in IVisObject.
                IColormapObj& colormapSide = object;
                colormapSide.SetColorPalette(colormap.GetColorPalette());
            },
            "a palette in its text form; text that is not one is ignored"),
};

}  // namespace

KT_DESCRIBE_COMMAND(ktCommandVisObjSet, Specs(kIDs), Specs(kPairs))

bool ktCommandVisObjSet::OnExecute(IViewer* viewer) {
    return ApplyToTarget(this, viewer, AfxGetLoger(viewer), kIDs, "IVisObject", m_Param.propList, kPairs);
}
