// Well profiles beside the well paths: per perforated layer a bar as long
// as the layer's share of the largest value (the simulated profile, from a
// perforation dynamic value of the active time step), and per layer section
// of the well's test near that step a bar on the other side (the test
// profile), with the test's date. Producers and injectors, simulated and
// tested, each have their own colour.
#include <algorithm>
#include <cmath>
#include <memory>

#include "FontSet.h"
#include "ModelGroupObj.h"
#include "RenderScene.h"
#include "SceneParts.h"
#include "WellGroupObj.h"
#include "ktGrid.h"
#include "ktTestWell.h"
#include "ktWell.h"
#include "ktWellManager.h"
#include "Messages.h"

namespace render {

namespace {

const double kPi = 3.14159265358979323846;
// Colours: [simulated, test][producer, injector].
const int kProfileColor[2][2] = {{0xE07020, 0x2060E0}, {0xF0D030, 0x40D0E0}};
// The longest bar, in world units (the scene's largest extent is 2), at
// width factor 1.
const double kLongest = 0.12;

// A bar between two depths, from the well outwards.
struct Bar {
    // Held at the smaller z of the layer, bottom at the larger; the date text relies on this when
    // it looks for the smallest top.
    Vec3 top, bottom;  // on the well, model coordinates
    // Signed. It holds the raw value, or the layer's share of its well when the profile is
    // divided; only the magnitude sets the bar's length.
    double value;
    int kind;  // 0 producer, 1 injector
    bool test;
};

// One entry per well view, at the same index. hasTest can be true while no test bar was added, so
// the drawing loop checks for a bar as well.
struct WellBars {
    std::vector<Bar> bars;
    bool hasTest = false;
    ktTime testDate{0, 0, 0};
};

// The well's x and y at a depth, along its path through the perforations.
Vec3 PathAt(const std::vector<Vec3>& path, double z) {
    // The path must be non-empty and sorted by z. Above its first point the well is taken as
    // vertical.
    if (path.size() == 1 || z <= path.front().z) return Vec3(path.front().x, path.front().y, z);
    for (size_t n = 0; n + 1 < path.size(); ++n) {
        const Vec3& a = path[n];
        const Vec3& b = path[n + 1];
        // Two perforations at the same depth would divide by zero below, so such a pair is passed
        // over.
        if (z >= a.z && z <= b.z && b.z > a.z) {
            // With a.z = 1000, b.z = 1010 and z = 1004, t is 0.4; x running from 200 to 210 then
            // gives 204.
            const double t = (z - a.z) / (b.z - a.z);
            return Vec3(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, z);
        }
    }
    return Vec3(path.back().x, path.back().y, z);
}

sceneparts::ProfileBar MakeBar(const Bar& bar, double length, const Vec3& direction, double opacity,
                               const Camera& camera) {
    sceneparts::ProfileBar out;
    out.colour = kProfileColor[bar.test ? 1 : 0][bar.kind];
    out.opacity = opacity;
    // Both ends take the same step, so the bar's outer edge stays parallel to the well piece. The
    // corners follow the outline round, from the top on the well and back to its bottom.
    const Vec3 step = camera.WorldStepToModel(direction * length);
    out.corners[0] = bar.top;
    out.corners[1] = bar.top + step;
    out.corners[2] = bar.bottom + step;
    out.corners[3] = bar.bottom;
    return out;
}

}  // namespace

}  // namespace render

namespace sceneparts {

using namespace render;

// Works in two passes, because a bar's length depends on the largest value over all shown wells.
// The first collects bars with their values and keeps the maxima; the second turns them into
// coloured quadrilaterals and adds the date texts. Missing data gives an empty part, or leaves out
// just the well or layer concerned.
ProfilesPart WellProfiles(CModelGroupObj& display, CWellGroupObj& wellObj, const GridView& grid,
                          const Camera& camera) {
    ProfilesPart part;
    const CWellGroupObj::DisplaySettings shown = wellObj.GetDisplaySettings();
    if (!shown.showProfile && !shown.showTestProfile) return part;
    const CWellGroupObj::ProfileSettings settings = wellObj.GetProfileSettings();
    AUptr<ktWellManager> manager = display.GetWellManager();
    if (manager.IsEmpty()) return part;
    AUptr<ktWellCollection> wells = manager->FindWellCollection(display.GetActiveTimeStep());
    const std::vector<CWellGroupObj::WellView> views = wellObj.GetWells();
    // Views and wells are read with the same index below, so differing counts would pair a view
    // with the wrong well or run past the end.
    if (wells.IsEmpty() || !wells->IsValid() || static_cast<int>(views.size()) != wells->GetTotalWells()) return part;
    AUptr<ktTestWellCollection> tests = manager->GetTestWellManager();
    const ktTime stepDate = display.GetTimeAnimate().GetActiveTime();
    const ktGrid& g = grid.Grid();

    std::vector<WellBars> all(views.size());
    // The largest value of each kind of profile: [simulated, test][producer, injector].
    double largest[2][2] = {{0, 0}, {0, 0}};
    for (int w = 0; w < wells->GetTotalWells(); ++w) {
        // A hidden well adds nothing to the maxima either, so hiding one can lengthen the bars of
        // the others.
        if (!views[w].shown) continue;
        const int kind = wells->IsProducingWell(w) ? 0 : 1;
        std::vector<Vec3> path;
        std::vector<Bar> layers;
        for (int s = 0; s < wells->GetTotalPerfs(w); ++s) {
            const int i = wells->GetCellNaturalIIndex(w, s), j = wells->GetCellNaturalJIndex(w, s),
                      k = wells->GetCellNaturalKIndex(w, s);
            if (i < 0 || j < 0 || k < 0 || i >= grid.Dim(0) || j >= grid.Dim(1) || k >= grid.Dim(2)) continue;
            float c[8][3];
            g.GetCellCorners(i + (j + k * grid.Dim(1)) * grid.Dim(0), c);
            const Vec3 centre = grid.CellCentreIJK(i, j, k);
            // Added whatever the layer's value turns out to be, since the test bars need the path
            // even where there is no simulated profile.
            path.push_back(centre);
            const double top = 0.25 * (double(c[0][2]) + c[1][2] + c[2][2] + c[3][2]);
            const double bottom = 0.25 * (double(c[4][2]) + c[5][2] + c[6][2] + c[7][2]);
            Bar bar{Vec3(centre.x, centre.y, std::min(top, bottom)), Vec3(centre.x, centre.y, std::max(top, bottom)),
                    0.0, kind, false};
            const int value = wells->FindPerfDyn(settings.perfName[kind]);
            // Not a number marks a layer without a value; it is left out of the sum and the bars
            // below.
            bar.value = value >= 0 ? wells->GetPerfDynValue(w, s, value) : std::nan("");
            layers.push_back(bar);
        }
        // PathAt reads the first point, so a well without a usable perforation must stop here.
        if (path.empty()) continue;
        std::sort(path.begin(), path.end(), [](const Vec3& a, const Vec3& b) { return a.z < b.z; });
        if (shown.showProfile && !settings.perfName[kind].IsEmpty()) {
            double sum = 0;
            // Magnitudes are summed so that layers of opposite sign do not cancel out.
            for (const Bar& bar : layers)
                if (std::isfinite(bar.value)) sum += std::fabs(bar.value);
            const bool divide = settings.Divides(kind, settings.perfName[kind]);
            for (Bar& bar : layers) {
                if (!std::isfinite(bar.value)) continue;
                // Values 30 and -10 sum to 40 and become 0.75 and -0.25; a well with only zeros
                // gets zeros.
                if (divide) bar.value = sum > 0 ? bar.value / sum : 0.0;
                largest[0][kind] = std::max(largest[0][kind], std::fabs(bar.value));
                all[w].bars.push_back(bar);
            }
        }
        if (!shown.showTestProfile || !views[w].hasTest || tests.IsEmpty() || settings.testPerfName[kind].IsEmpty())
            continue;
        AUptr<ktTestWell> test = tests->Find(views[w].testWellName);
        if (test.IsEmpty() || test->GetTotalTimeSteps() <= 0) continue;
        AUptr<ktTestWellTimeStep> step =
            test->FindNear(kind == 0 ? ktTestWellTimeStep::Producer : ktTestWellTimeStep::Injector, stepDate,
                           settings.testDateDelta * 86400.0);
        if (step.IsEmpty()) continue;
        const int datum = step->FindProfileDataName(settings.testPerfName[kind]);
        if (datum < 0) continue;
        all[w].hasTest = true;
        all[w].testDate = step->GetTime();
        for (int n = 0; n < step->GetLayerSectionCount(); ++n) {
            AUptr<ktTestWellLayerSection> section = step->GetLayerSectionAt(n);
            // The value count belongs to the section, so the index is checked against each one.
            if (section.IsEmpty() || !section->GetProfileData() || datum >= section->GetProfileDataCount()) continue;
            const double value = section->GetProfileData()[datum];
            const double top = std::min(section->GetTop(), section->GetBottom());
            const double bottom = std::max(section->GetTop(), section->GetBottom());
            if (!std::isfinite(value) || !std::isfinite(top) || !std::isfinite(bottom)) continue;
            all[w].bars.push_back(Bar{PathAt(path, top), PathAt(path, bottom), value, kind, true});
            // Kept apart from the simulated maximum, so each profile is scaled by its own largest
            // value.
            largest[1][kind] = std::max(largest[1][kind], std::fabs(value));
        }
    }

    double width = settings.widthFactor;
    width = std::isfinite(width) ? std::min(10.0, std::max(0.1, width)) : 1.0;
    const double angle = (std::isfinite(settings.angle) ? settings.angle : 0.0) * kPi / 180.0;
    // The simulated profile along the angle, the test profile opposite.
    const Vec3 along(std::cos(angle), std::sin(angle), 0.0);
    auto opacity = [](float o) { return std::isfinite(o) ? std::min(1.0, std::max(0.0, double(o))) : 1.0; };
    const double simOpacity = opacity(shown.simProfileSurfOpacity), testOpacity = opacity(shown.testProfileSurfOpacity);
    for (const WellBars& well : all) {
        Vec3 dateAt;
        bool dated = false;
        for (const Bar& bar : well.bars) {
            const double most = largest[bar.test ? 1 : 0][bar.kind];
            // With a largest value of 50, a value of -25 and width 2, the length is 0.12 * 2 * 25
            // / 50 = 0.12. If all values are zero the bar has no length.
            const double length = most > 0 ? kLongest * width * std::fabs(bar.value) / most : 0.0;
            const Vec3 direction = bar.test ? along * -1.0 : along;
            part.bars.push_back(MakeBar(bar, length, direction, bar.test ? testOpacity : simOpacity, camera));
            // Keeps the top with the smallest z, as the sections may come in any order.
            if (bar.test && (!dated || bar.top.z < dateAt.z)) {
                dateAt = bar.top;
                dated = true;
            }
        }
        if (!well.hasTest || !dated) continue;
        // The test's date above the top of its profile.
        part.texts.push_back({dateAt + camera.WorldStepToModel(along * (-0.5 * kLongest * width)),
                              FormatString(AfxTr("测试 %s"), well.testDate.ToString().GetString()).str(), kProfileColor[1][0]});
    }
    return part;
}

}  // namespace sceneparts
