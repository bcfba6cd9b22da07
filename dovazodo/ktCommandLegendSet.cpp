/*
 * Applies placement, colour and direction pairs to the legend named by LegendID, each through one
 * setter of ILegendObj that ApplyToTarget reaches by the rule table.
 */
#include "ktCommandLegendSet.h"

#include "EngineInterfaces.h"

KT_IMPLEMENT_COMMAND(ktCommandLegendSet)

namespace {

const ktPairDecl kIDs[] = {{"LegendID", ktScalar(ktPairType::Text), "legend (<display>_Legend)"}};

using P = ktPairs<ILegendObj>;
const P::Rule kPairs[] = {
    P::Fixed<float>("Position", 4,
                    [](ILegendObj& legend, const CArray<float>& v) {
                        // SetPosition wants two points, so the flat list is split: 0.1, 0.2, 0.3,
                        // 0.8 becomes (0.1, 0.2) and (0.3, 0.8).
                        const float first[2] = {v[0], v[1]};
                        const float second[2] = {v[2], v[3]};
                        legend.SetPosition(first, second);
                    },
                    "two corners x0, y0, x1, y1 as fractions of the viewer"),
    P::Integer("TextColor", &ILegendObj::SetTextColor, "colour 0xRRGGBB of the numbers"),
    P::Integer("Direction", &ILegendObj::SetDirection, "0 vertical, 1 horizontal"),
};

}  // namespace

KT_DESCRIBE_COMMAND(ktCommandLegendSet, Specs(kIDs), Specs(kPairs))

bool ktCommandLegendSet::OnExecute(IViewer* viewer) {
    return ApplyToTarget(this, viewer, AfxGetLoger(viewer), kIDs, "ILegendObj", m_Param.propList, kPairs);
}
