// The renderer's geometry: camera projection, lights, value colours, the
// outer faces of cell sets and the far-to-near drawing of primitives.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "ModelGroupObj.h"
#include "RenderScene.h"
#include "PictureThreads.h"
#include "Viewer.h"
#include "ktGrid.h"
#include "ktProperty.h"

namespace render {

namespace {

const double kPi = 3.14159265358979323846;

// Faces whose shorter diagonal reaches this many pixels show their edges.
const double kMeshPixels = 10.0;

// b / 255.0 for every byte b: the same values without a division each.
struct ByteShares {
    double share[256];
    ByteShares() {
        for (int b = 0; b < 256; ++b) share[b] = b / 255.0;
    }
    double operator[](uint8_t b) const { return share[b]; }
};
// Filled during static initialisation and const from then on, so the threads that paint faces
// share it without a lock.
const ByteShares kByteShare;

// Vertices or faces below this many are not worth another thread.
const long long kItemsPerPart = 20000;

// v in 0 .. 1 (clamped) to 0 .. 255, rounded half up as std::lround does
// for these values, without its call.
uint8_t ToByte(double v) {
    // The order of the arguments matters: std::max(0.0, v) yields 0.0 for a NaN, so the cast to
    // int below stays defined. For v = 0.5, y is 127.5, whole is 127 and the remainder of 0.5
    // rounds up to 128.
    const double y = std::min(1.0, std::max(0.0, v)) * 255.0;
    const int whole = static_cast<int>(y);
    // Exact: y less its integer part loses no bit.
    return static_cast<uint8_t>(whole + (y - whole >= 0.5 ? 1 : 0));
}

}  // namespace

// A zero vector, or one holding NaN, fails the test length > 0 and becomes (0, 0, 1), which in
// view space points at the eye. A collapsed face thus still gets a usable normal.
Vec3 Normalized(const Vec3& v) {
    const double length = std::sqrt(Dot(v, v));
    return length > 0 ? v * (1.0 / length) : Vec3(0, 0, 1);
}

// Red sits in bits 16 to 23, green in 8 to 15, blue in 0 to 7; higher bits are ignored. 0x808080
// gives 128 / 255, about 0.502, for each.
Rgb FromPacked(int color) {
    return {((color >> 16) & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0, (color & 0xFF) / 255.0};
}

// ---- camera ----

Camera::Camera(CViewer& viewer, const float box[2][3], int width, int height, const float (*fitBox)[3],
               const double* frame)
    : m_width(width), m_height(height) {
    const float* scale = viewer.Top().GetScale();
    double largest = 0;
    for (int a = 0; a < 3; ++a) {
        m_centre[a] = 0.5 * (double(box[0][a]) + box[1][a]);
        m_scale[a] = std::isfinite(scale[a]) ? scale[a] : 1.0;
        largest = std::max(largest, std::fabs(m_scale[a]) * (double(box[1][a]) - box[0][a]));
    }
    // Makes the longest scaled side 2 world units long. A box of 1000 x 500 x 50 at scale 1 gives
    // 0.002, hence sides of 2, 1 and 0.1. A box without extent keeps factor 1 rather than dividing
    // by zero.
    m_norm = largest > 0 ? 2.0 / largest : 1.0;
    // ToWorld mirrors z, so three positive scales give -1, and one negative scale turns it to 1.
    // AddFaceRange needs this sign to tell front faces from back faces.
    m_handedness = m_scale[0] * m_scale[1] * -m_scale[2] < 0 ? -1 : 1;

    const float* centre = viewer.RotateScaleEditor().GetCenter();
    // The centre gets the scale, mirror and norm of ToWorld but not the subtraction of m_centre:
    // it counts from the middle of the box, and (0, 0, 0) turns the model about that middle.
    m_pivot = Vec3(m_scale[0] * centre[0], m_scale[1] * centre[1], -m_scale[2] * centre[2]) * m_norm;
    // Rotation about z first (the model's vertical), then y, then x.
    const float* angles = viewer.RotateScaleEditor().GetRotation();
    double c[3], s[3];
    for (int a = 0; a < 3; ++a) {
        const double radians = (std::isfinite(angles[a]) ? angles[a] : 0.0) * kPi / 180.0;
        c[a] = std::cos(radians);
        s[a] = std::sin(radians);
    }
    const double rx[3][3] = {{1, 0, 0}, {0, c[0], -s[0]}, {0, s[0], c[0]}};
    const double ry[3][3] = {{c[1], 0, s[1]}, {0, 1, 0}, {-s[1], 0, c[1]}};
    const double rz[3][3] = {{c[2], -s[2], 0}, {s[2], c[2], 0}, {0, 0, 1}};
    // WorldToView multiplies the matrix by column vectors, so in rx * ry * rz the rightmost factor
    // meets the point first. Swapping factors would change the order of the turns.
    double rxy[3][3];
    for (int r = 0; r < 3; ++r)
        for (int q = 0; q < 3; ++q) {
            rxy[r][q] = 0;
            for (int t = 0; t < 3; ++t) rxy[r][q] += rx[r][t] * ry[t][q];
        }
    for (int r = 0; r < 3; ++r)
        for (int q = 0; q < 3; ++q) {
            m_rot[r][q] = 0;
            for (int t = 0; t < 3; ++t) m_rot[r][q] += rxy[r][t] * rz[t][q];
        }

    // The box's corners in view space fix the eye distance and the fit.
    Vec3 corners[8];
    double radius = 0;
    for (int n = 0; n < 8; ++n) {
        // Bits 0, 1 and 2 of n choose the low or high x, y and z: n = 5 is high x, low y, high z.
        // Both calls read m_scale, m_centre, m_norm, m_rot and m_pivot, so those must be set by
        // now.
        corners[n] = WorldToView(ToWorld(box[n & 1][0], box[(n >> 1) & 1][1], box[(n >> 2) & 1][2]));
        radius = std::max(radius, std::sqrt(Dot(corners[n], corners[n])));
    }
    CCamera& camera = viewer.Camera();
    // ProjectFactor reads m_perspective and m_eye, so both have to be set before the fit loop
    // below calls it.
    m_perspective = camera.IsPerspective();
    double fov = camera.GetFieldOfView();
    if (!std::isfinite(fov)) fov = 45.0;
    fov = std::min(170.0, std::max(1.0, fov));
    // Half the angle in radians is fov * pi / 360, and a sphere of this radius about the view
    // origin just touches the view cone at radius / sin(half). With a field of 45 degrees and
    // radius 1 that is 2.613, and 5 % more gives 2.744. The lower bound on the radius keeps the
    // distance positive for a box without extent.
    m_eye = std::max(radius, 1e-6) / std::sin(fov * kPi / 360.0) * 1.05;
    // The model's box, projected, fills 80 % of the window across its
    // binding direction, around the window's middle (where the view
    // origin stays, as the browser viewer draws it); a frame (what a legend
    // leaves free) narrows that. The camera's zoom and normalisation factor
    // magnify from there.
    const float (*fit)[3] = fitBox ? fitBox : box;
    double extentX = 0, extentY = 0;
    for (int n = 0; n < 8; ++n) {
        const Vec3 v = WorldToView(ToWorld(fit[n & 1][0], fit[(n >> 1) & 1][1], fit[(n >> 2) & 1][2]));
        const double f = ProjectFactor(v.z);
        // The absolute value is taken because the view origin stays in the middle of the window:
        // what counts is the farthest reach to either side, not the width of the projected box.
        extentX = std::max(extentX, std::fabs(v.x * f));
        extentY = std::max(extentY, std::fabs(v.y * f));
    }
    double halfWidth = 0.5 * width, halfHeight = 0.5 * height;
    if (frame) {
        // The smaller distance from the window's middle to a side of the frame counts, as the
        // picture is not shifted. A frame from 200 to 1000 in a window 1000 wide leaves min(300,
        // 500) = 300. A frame that does not contain the middle leaves 0, which leads to the
        // fallback scale below.
        halfWidth = std::max(0.0, std::min(0.5 * width - frame[0], frame[2] - 0.5 * width));
        halfHeight = std::max(0.0, std::min(0.5 * height - frame[1], frame[3] - 0.5 * height));
    }
    const double fitX = extentX > 0 ? 0.8 * halfWidth / extentX : std::numeric_limits<double>::infinity();
    const double fitY = extentY > 0 ? 0.8 * halfHeight / extentY : std::numeric_limits<double>::infinity();
    // The tighter direction wins. Both values are infinite when the box projects to a point, and
    // then the fallback takes over.
    m_pixels = std::min(fitX, fitY);
    if (!std::isfinite(m_pixels) || m_pixels <= 0) m_pixels = 0.4 * std::min(width, height);
    double factor = camera.GetNormalizeFactor();
    if (!std::isfinite(factor) || factor <= 0) factor = 1.0;
    double zoom = camera.zoom;
    if (!std::isfinite(zoom) || zoom <= 0) zoom = 1.0;
    m_pixels *= factor * zoom;
    // Sizes of lines and text grow with the tighter side and never shrink below 1: 2132 x 1600
    // gives 2, while 2132 x 800 gives 1. LegendFootprint repeats this formula and has to stay in
    // step with it.
    m_uiScale = std::max(1.0, std::min(width / 1066.0, height / 800.0));
}

// World space is centred on the box and has z upwards: a larger model z, which lies deeper, comes
// out lower.
Vec3 Camera::ToWorld(double x, double y, double z) const {
    return Vec3(m_scale[0] * (x - m_centre[0]), m_scale[1] * (y - m_centre[1]), -m_scale[2] * (z - m_centre[2])) *
           m_norm;
}

// Turns about the pivot: it is taken off before the rotation and put back afterwards, so the pivot
// itself stays where it is.
Vec3 Camera::WorldToView(const Vec3& w) const {
    const Vec3 p = w - m_pivot;
    return Vec3(m_rot[0][0] * p.x + m_rot[0][1] * p.y + m_rot[0][2] * p.z,
                m_rot[1][0] * p.x + m_rot[1][1] * p.y + m_rot[1][2] * p.z,
                m_rot[2][0] * p.x + m_rot[2][1] * p.y + m_rot[2][2] * p.z) +
           m_pivot;
}

// The magnification by distance, 1 at view z = 0. With the eye at 2.744 a point at z = 1 gets
// 2.744 / 1.744, about 1.57, and a point at or behind the eye gets 1000 at most. Larger z is
// nearer to the eye.
double Camera::ProjectFactor(double viewZ) const {
    if (!m_perspective) return 1.0;
    // Points at or behind the eye are pushed just in front of it.
    return m_eye / std::max(m_eye - viewZ, 1e-3 * m_eye);
}

// Takes a point in view space, not world or model space. Window y grows downwards, hence the minus
// sign.
void Camera::Project(const Vec3& v, double& sx, double& sy) const {
    const double f = ProjectFactor(v.z) * m_pixels;
    sx = 0.5 * m_width + v.x * f;
    sy = 0.5 * m_height - v.y * f;
}

Camera Camera::ForPicture(CViewer& viewer, const std::vector<CModelGroupObj*>& displays, const float box[2][3],
                          int width, int height, const std::vector<TextBox>& legends, const Surroundings& surroundings,
                          const std::vector<TextBox>& keepClear) {
    // Fitted to the active cells of the displays (shown or hidden alike, so
    // that hiding one, or cutting it to a box or by thresholds, does not
    // reframe the picture).
    float fit[2][3];
    bool anyFit = false;
    for (CModelGroupObj* display : displays) {
        float b[2][3];
        if (!VisibleBox(*display, b, true)) continue;
        for (int a = 0; a < 3; ++a) {
            fit[0][a] = anyFit ? std::min(fit[0][a], b[0][a]) : b[0][a];
            fit[1][a] = anyFit ? std::max(fit[1][a], b[1][a]) : b[1][a];
        }
        anyFit = true;
    }
    const float (*fitBox)[3] = anyFit ? fit : nullptr;
    const float (*f)[3] = fitBox ? fitBox : box;
    // The outline of the model's box on the window, and of the model with
    // what stands around it.
    auto modelOutline = [&](const Camera& camera) {
        TextBox model{1e300, 1e300, -1e300, -1e300};
        for (int n = 0; n < 8; ++n) {
            double x, y;
            camera.Project(camera.ToView(f[n & 1][0], f[(n >> 1) & 1][1], f[(n >> 2) & 1][2]), x, y);
            model.left = std::min(model.left, x), model.top = std::min(model.top, y);
            model.right = std::max(model.right, x), model.bottom = std::max(model.bottom, y);
        }
        return model;
    };
    auto outline = [&](const Camera& camera) {
        TextBox all = modelOutline(camera);
        if (!surroundings) return all;
        std::vector<TextBox> around;
        surroundings(camera, around);
        for (const TextBox& b : around) {
            if (!std::isfinite(b.left) || !std::isfinite(b.top) || !std::isfinite(b.right) || !std::isfinite(b.bottom))
                continue;
            all.left = std::min(all.left, b.left), all.top = std::min(all.top, b.top);
            all.right = std::max(all.right, b.right), all.bottom = std::max(all.bottom, b.bottom);
        }
        return all;
    };
    Camera first(viewer, box, width, height, fitBox);

    // Where a legend would lie over the model or its surroundings (from any
    // side), the model keeps clear of it: a tall legend beside it, a wide
    // one above or below it. Each legend's side is taken once.
    enum Side { Left, Top, Right, Bottom };
    struct Obstacle {
        TextBox box;
        Side side;
    };
    auto sideOf = [&](const TextBox& b) {
        const bool tall = b.bottom - b.top >= b.right - b.left;
        if (tall) return 0.5 * (b.left + b.right) < 0.5 * width ? Left : Right;
        return 0.5 * (b.top + b.bottom) < 0.5 * height ? Top : Bottom;
    };
    // A legend over the model's box frames the model beside it; one over
    // what stands around the model only shrinks the model as far as it must
    // (below).
    const TextBox start = outline(first), startModel = modelOutline(first);
    double frame[4] = {0, 0, double(width), double(height)};
    std::vector<Obstacle> obstacles;
    bool framed = false;
    for (const TextBox& b : legends) {
        if (!b.Overlaps(start)) continue;
        const Side side = sideOf(b);
        obstacles.push_back({b, side});
        if (!b.Overlaps(startModel)) continue;
        framed = true;
        if (side == Left) frame[0] = std::max(frame[0], b.right);
        if (side == Right) frame[2] = std::min(frame[2], b.left);
        if (side == Top) frame[1] = std::max(frame[1], b.bottom);
        if (side == Bottom) frame[3] = std::min(frame[3], b.top);
    }
    // A legend across most of the window leaves the picture as it is.
    if (frame[2] - frame[0] < 0.3 * width || frame[3] - frame[1] < 0.3 * height) return first;
    Camera camera = framed ? Camera(viewer, box, width, height, fitBox, frame) : first;
    // The title, kept clear of in the same way, but the model only shrinks
    // as much as it must (the title is narrow and stands apart).
    for (const TextBox& b : keepClear)
        if (b.Overlaps(start)) obstacles.push_back({b, sideOf(b)});

    // What stands around the model keeps its size while the model shrinks:
    // the model shrinks further until that too is clear of the obstacles
    // and, unless the model itself is larger than the window (zoomed in),
    // inside the window. Each round shrinks by the share the farthest side
    // needs; the sizes that stay make a few rounds necessary.
    const double gap = 6.0 * camera.UiScale();
    const double cx = 0.5 * width, cy = 0.5 * height;
    for (int round = 0; round < 8; ++round) {
        const TextBox model = modelOutline(camera), all = outline(camera);
        double limit[4] = {-1e300, -1e300, 1e300, 1e300};  // left, top, right, bottom
        if (model.left >= 0 && model.top >= 0 && model.right <= width && model.bottom <= height) {
            limit[0] = std::min(gap, model.left), limit[1] = std::min(gap, model.top);
            limit[2] = std::max(width - gap, model.right), limit[3] = std::max(height - gap, model.bottom);
        }
        for (const Obstacle& o : obstacles) {
            if (o.side == Left) limit[0] = std::max(limit[0], o.box.right + gap);
            if (o.side == Top) limit[1] = std::max(limit[1], o.box.bottom + gap);
            if (o.side == Right) limit[2] = std::min(limit[2], o.box.left - gap);
            if (o.side == Bottom) limit[3] = std::min(limit[3], o.box.top - gap);
        }
        // The share of its distance from the window's middle each side may
        // keep (the view's origin stays there).
        double share = 1;
        auto keep = [&](double reach, double allowed, double middle) {
            const double need = reach - middle, room = allowed - middle;
            if (need * room <= 0 || std::fabs(need) <= std::fabs(room)) return;
            share = std::min(share, room / need);
        };
        keep(all.left, limit[0], cx), keep(all.top, limit[1], cy);
        keep(all.right, limit[2], cx), keep(all.bottom, limit[3], cy);
        if (share >= 0.999) break;
        camera.m_pixels *= std::max(0.2, share);
    }
    return camera;
}

// This element is the cosine of the angle between the model's vertical and the line of sight, so
// 0.98 allows a tilt of about 11 degrees. The absolute value lets a view from below count too.
bool Camera::IsPlanView() const { return std::fabs(m_rot[2][2]) > 0.98; }

Vec3 Camera::WorldStepToModel(const Vec3& step) const {
    auto back = [&](double w, double scale) { return scale * m_norm != 0 ? w / (scale * m_norm) : 0.0; };
    return Vec3(back(step.x, m_scale[0]), back(step.y, m_scale[1]), back(-step.z, m_scale[2]));
}

// The inverse of the z factor in ToWorld, without its sign: scale 1 with a norm of 0.002 gives
// 500. A z scale of 0 gives 0 rather than infinity.
double Camera::ModelZPerWorld() const {
    const double perModel = std::fabs(m_scale[2]) * m_norm;
    return perModel > 0 ? 1.0 / perModel : 0.0;
}

// ---- lights ----

Lighting LightingOf(CViewer& viewer) {
    Lighting lights;
    lights.direction[0] = Normalized(Vec3(-0.35, 0.45, 1.0));  // key light, upper left
    lights.direction[1] = Normalized(Vec3(0.6, -0.1, 0.8));    // fill light, right
    for (int i = 0; i < 2; ++i) {
        lights.enabled[i] = viewer.Light().IsEnabled(i);
        // For a light of type 3, Shade takes the absolute cosine, so faces turned away from it are
        // lit as well.
        lights.bidirectional[i] = viewer.Light().GetType(i) == 3;
    }
    lights.on = lights.enabled[0] || lights.enabled[1];
    return lights;
}

// Expects a normal of unit length in view space, where the lights stand still while the model
// turns. A face straight at the eye with both lights on gets 0.25 + 0.55 * 0.869 + 0.2 * 0.796,
// about 0.89. Without lights colours stay as they are.
double Lighting::Shade(const Vec3& normal) const {
    if (!on) return 1.0;
    // A face turned to the eye is not at full brightness, so that the
    // relief of a surface seen from straight above still shows.
    static const double weight[2] = {0.55, 0.2};
    double shade = 0.25;
    for (int i = 0; i < 2; ++i) {
        if (!enabled[i]) continue;
        const double d = Dot(normal, direction[i]);
        shade += weight[i] * (bidirectional[i] ? std::fabs(d) : std::max(0.0, d));
    }
    return std::min(1.0, shade);
}

// ---- value colours ----

ValueColors::ValueColors(const COLORPALETTE& palette, float rangeMin, float rangeMax) : m_palette(palette) {
    // The two ends are fractions of the range, so a palette may span just a part of it.
    float left = palette.GetNormalDataLeft(), right = palette.GetNormalDataRight();
    if (!std::isfinite(left)) left = 0.0f;
    if (!std::isfinite(right)) right = 1.0f;
    // Logarithms need both ends above zero; otherwise the palette falls back to a linear scale.
    m_log = palette.IsLogarithmic() != 0 && rangeMin > 0 && rangeMax > 0;
    if (m_log) {
        // The fractions apply to the exponents: a range of 1 to 10000 with ends 0.25 and 0.75
        // gives 10 to 1000.
        const double lo = std::log10(rangeMin), hi = std::log10(rangeMax);
        m_dataMin = static_cast<float>(std::pow(10.0, lo + (hi - lo) * left));
        m_dataMax = static_cast<float>(std::pow(10.0, lo + (hi - lo) * right));
    } else {
        m_dataMin = COLORPALETTE::FromNormal(rangeMin, rangeMax, left);
        m_dataMax = COLORPALETTE::FromNormal(rangeMin, rangeMax, right);
    }
    // One table entry that is not fully opaque is enough to make the palette translucent, and
    // AddFaceRange then keeps back faces.
    const PALETTECOLOR* table = palette.GetColorTable();
    for (int k = 0; k < COLORPALETTE::nColorTableSize; ++k)
        if (table[k].a != 255) m_opaque = false;
}

// NaN passes through, so that callers can tell a missing value from a low one. Everything else is
// clamped to 0 .. 1.
double ValueColors::Normal(float value) const {
    if (std::isnan(value)) return std::numeric_limits<double>::quiet_NaN();
    double t;
    if (m_log) {
        // Zero and negative values have no logarithm and take the low end.
        if (value <= 0) return 0.0;
        const double lo = std::log10(m_dataMin), hi = std::log10(m_dataMax);
        t = hi != lo ? (std::log10(value) - lo) / (hi - lo) : 0.0;
    } else {
        t = COLORPALETTE::ToNormal(m_dataMin, m_dataMax, value);
    }
    // Written as a negation so that a NaN t also ends at 0.
    if (!(t > 0)) return 0.0;
    return std::min(1.0, t);
}

// The way back from Normal within 0 .. 1, used for the legend's tick values. On a logarithmic span
// of 10 to 1000 the middle is 100, not 505.
float ValueColors::ValueAt(double normal) const {
    if (m_log) {
        const double lo = std::log10(m_dataMin), hi = std::log10(m_dataMax);
        return static_cast<float>(std::pow(10.0, lo + (hi - lo) * normal));
    }
    return COLORPALETTE::FromNormal(m_dataMin, m_dataMax, static_cast<float>(normal));
}

// ---- the grid and its faces ----

bool GridView::Take(AUptr<ktGrid> grid) {
    if (grid.IsEmpty() || !grid->IsValid()) return false;
    m_gridHandle = grid;
    m_grid = grid.get();
    const AUptrArray<int> dims = grid->GetDims();
    m_nx = dims[0];
    m_ny = dims[1];
    m_nz = dims[2];
    if (!grid->IsCornerPoint()) {
        const long long nodes = (long long)(m_nx + 1) * (m_ny + 1) * (m_nz + 1);
        if (grid->GetCoordsSize() < 3 * nodes || !grid->GetCoords()) return false;
    }
    m_cells = grid->GetCells();
    m_natural2Position = grid->GetCellNaturalIndex2GBDESCIndexArray().get();
    return true;
}

GridView::GridView(AUptr<ktGrid> grid, std::vector<float> values, const Camera& camera) : m_camera(camera) {
    if (!Take(std::move(grid))) return;
    if (values.size() == static_cast<size_t>(m_cells)) {
        m_ownValues = std::move(values);
        m_values = m_ownValues.data();
    }
    m_usable = true;
}

GridView::GridView(CModelGroupObj& display, const Camera& camera) : m_camera(camera) {
    AUptr<ktGrid> grid = display.GetGrid();
    if (!Take(grid)) return;
    m_shape = display.GridShape();

    AUptr<ktProperty> property = display.GetActiveProp().GetActiveProperty();
    if (!property.IsEmpty() && property->GetDataCount() == m_cells && !property->GetData().IsEmpty()) {
        m_propertyData = property->GetData();
        if (property->GetDataType() == ktProperty::IntType) {
            m_ownValues.resize(static_cast<size_t>(m_cells));
            const int* v = m_propertyData.as<int>();
            ro3d::ForEachRange(m_cells, kItemsPerPart, [&](long long begin, long long end) {
                for (long long p = begin; p < end; ++p) m_ownValues[p] = static_cast<float>(v[p]);
            });
            m_values = m_ownValues.data();
        } else {
            m_values = m_propertyData.as<float>();
        }
    }
    m_usable = true;
}

// Undoes n = i + nx * (j + ny * k). With nx = 10 and ny = 5, n = 73 gives i = 3, j = 7 % 5 = 2 and
// k = 73 / 50 = 1.
void GridView::CellIJK(int position, int& i, int& j, int& k) const {
    const int n = m_grid->GetCellNaturalIndex(position);
    i = n % m_nx;
    j = (n / m_nx) % m_ny;
    k = n / (m_nx * m_ny);
}

// The mean of the eight corners. It takes grid indices rather than a position, so it also serves
// cells that have none; the indices must lie inside the grid.
Vec3 GridView::CellCentreIJK(int i, int j, int k) const {
    float c[8][3];
    m_grid->GetCellCorners(i + (j + k * m_ny) * m_nx, c);
    Vec3 sum;
    for (const auto& p : c) sum = sum + Vec3(p[0], p[1], p[2]);
    return sum * 0.125;
}

Vec3 GridView::CellCentre(int position) const {
    int i, j, k;
    CellIJK(position, i, j, k);
    return CellCentreIJK(i, j, k);
}

// Goes down the column to the first cell that has a position and some thickness, and returns the
// middle of its upper face. Corners q and q + 4 lie above each other, and a cell where all four
// such pairs coincide is skipped.
Vec3 GridView::ColumnTop(int i, int j) const {
    float c[8][3];
    for (int k = 0; k < m_nz; ++k) {
        if (PositionOf(i, j, k) < 0) continue;
        m_grid->GetCellCorners(i + (j + k * m_ny) * m_nx, c);
        bool collapsed = true;
        for (int q = 0; q < 4; ++q)
            if (c[q][0] != c[q + 4][0] || c[q][1] != c[q + 4][1] || c[q][2] != c[q + 4][2]) collapsed = false;
        if (!collapsed) return Vec3(0.25 * (double(c[0][0]) + c[1][0] + c[2][0] + c[3][0]),
                                    0.25 * (double(c[0][1]) + c[1][1] + c[2][1] + c[3][1]),
                                    0.25 * (double(c[0][2]) + c[1][2] + c[2][2] + c[3][2]));
    }
    // No such cell in the column: the upper face of the first layer stands in, so the caller still
    // gets a point.
    m_grid->GetCellCorners(i + j * m_nx, c);
    Vec3 sum;
    for (int q = 0; q < 4; ++q) sum = sum + Vec3(c[q][0], c[q][1], c[q][2]);
    return sum * 0.25;
}

void GridView::CellFootprint(int position, double out[4]) const {
    float c[8][3];
    m_grid->GetCellCorners(m_grid->GetCellNaturalIndex(position), c);
    out[0] = out[1] = std::numeric_limits<double>::infinity();
    out[2] = out[3] = -std::numeric_limits<double>::infinity();
    for (const auto& p : c) {
        out[0] = std::min(out[0], double(p[0]));
        out[1] = std::min(out[1], double(p[1]));
        out[2] = std::max(out[2], double(p[0]));
        out[3] = std::max(out[3], double(p[1]));
    }
}

// Gives -1 outside the grid. Callers take any negative result as no cell there, so they may ask
// for a neighbour without checking the bounds first.
int GridView::PositionOf(int i, int j, int k) const {
    if (i < 0 || j < 0 || k < 0 || i >= m_nx || j >= m_ny || k >= m_nz) return -1;
    return m_natural2Position[i + (j + k * m_ny) * m_nx];
}

void GridView::AddCells(scene::FlagsView flags, const CellStyle& style, const Lighting& lights,
                        SceneList& scene) const {
    if (!m_usable || static_cast<int>(flags.size()) < m_cells) return;
    std::vector<scene::VisibleFaces> pieces = scene::ExtractFacePieces(*m_grid, flags, m_shape.get());
    if (pieces.empty()) return;
    if (pieces.size() == 1) {
        AddFaces(pieces[0], style, lights, scene);
        return;
    }
    // Piece by piece as they were found, not joined first: each projects
    // its own vertices and makes a list of its own, the lists joined in
    // order (the faces, and so the primitives, in the order of one set).
    // The pieces of the most faces are taken first.
    size_t count = 0;
    for (const scene::VisibleFaces& piece : pieces) count += piece.FaceCount();
    const bool fresh = scene.primitives.empty() && scene.faces.empty() && scene.segments.empty() && scene.markers.empty();
    std::vector<int> order(pieces.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return pieces[a].FaceCount() > pieces[b].FaceCount(); });
    std::vector<SceneList> lists(pieces.size());
    ro3d::ForEachPiece(static_cast<long long>(pieces.size()), [&](int taken) {
        const int q = order[taken];
        const scene::VisibleFaces& faces = pieces[q];
        const size_t vertices = faces.VertexCount();
        ro3d::PictureVector<double> view(3 * vertices);
        ro3d::PictureVector<float> screenX(vertices), screenY(vertices);
        Project(faces, 0, static_cast<long long>(vertices), view.data(), screenX.data(), screenY.data());
        SceneList out;
        if (q == 0 && fresh) {
            // It becomes the scene: room for about all the faces.
            out.faces.reserve(count / 2);
            out.primitives.reserve(count / 2);
        }
        AddFaceRange(faces, 0, static_cast<long long>(faces.FaceCount()), style, lights, view.data(), screenX.data(),
                     screenY.data(), out);
        lists[q] = std::move(out);
    });
    if (fresh) {
        scene = std::move(lists[0]);
        lists.erase(lists.begin());
    }
    scene.AppendAll(lists);
}

void GridView::Project(const scene::VisibleFaces& faces, long long begin, long long end, double* view, float* screenX,
                       float* screenY) const {
    for (long long v = begin; v < end; ++v) {
        const float* p = &faces.positions[3 * v];
        const Vec3 at = m_camera.ToView(p[0], p[1], p[2]);
        view[3 * v] = at.x, view[3 * v + 1] = at.y, view[3 * v + 2] = at.z;
        double sx, sy;
        m_camera.Project(at, sx, sy);
        screenX[v] = static_cast<float>(sx);
        screenY[v] = static_cast<float>(sy);
    }
}

void GridView::AddFaces(const scene::VisibleFaces& faces, const CellStyle& style, const Lighting& lights,
                        SceneList& scene) const {
    if (!m_usable || faces.FaceCount() == 0) return;
    // Every vertex once: its place in view space and on the window.
    const size_t vertices = faces.VertexCount();
    ro3d::PictureVector<double> view(3 * vertices);
    ro3d::PictureVector<float> screenX(vertices), screenY(vertices);
    ro3d::ForEachRange(static_cast<long long>(vertices), kItemsPerPart, [&](long long begin, long long end) {
        Project(faces, begin, end, view.data(), screenX.data(), screenY.data());
    });

    // The faces in pieces, each into a list of its own, joined in order:
    // a few pieces per thread, as the faces that turn away from the eye
    // (most of a part of the model's faces, few of another's) cost little.
    const long long count = static_cast<long long>(faces.FaceCount());
    const int threads = ro3d::PictureThreads();
    if (threads == 1 || count < 2 * kItemsPerPart) {
        AddFaceRange(faces, 0, count, style, lights, view.data(), screenX.data(), screenY.data(), scene);
        return;
    }
    // A scene with nothing in it yet takes the first piece's list as it is.
    const bool fresh = scene.primitives.empty() && scene.faces.empty() && scene.segments.empty() && scene.markers.empty();
    const long long pieces = std::min<long long>(4LL * threads, count / kItemsPerPart);
    std::vector<SceneList> partLists(static_cast<size_t>(pieces));
    ro3d::ForEachPiece(pieces, [&](int piece) {
        long long begin, end;
        ro3d::PartRange(count, piece, static_cast<int>(pieces), begin, end);
        // Filled here and moved once: lists side by side would share cache
        // lines as their vectors grow.
        SceneList out;
        if (piece == 0 && fresh) {
            // It becomes the scene: room for about all the faces.
            out.faces.reserve(static_cast<size_t>(count / 2));
            out.primitives.reserve(static_cast<size_t>(count / 2));
        }
        AddFaceRange(faces, begin, end, style, lights, view.data(), screenX.data(), screenY.data(), out);
        partLists[piece] = std::move(out);
    });
    if (partLists.size() > 1) {
        if (fresh) {
            scene = std::move(partLists[0]);
            partLists.erase(partLists.begin());
        }
        scene.AppendAll(partLists);
    }
}

void GridView::AddFaceRange(const scene::VisibleFaces& faces, long long begin, long long end, const CellStyle& style,
                            const Lighting& lights, const double* view, const float* screenX,
                            const float* screenY, SceneList& scene) const {
    const bool wire = style.shading == 1, points = style.shading == 5;
    const bool lit = style.shading == 4 && lights.on;
    const bool fill = style.fill && !wire;
    // Only an opaque closed surface hides its own back faces.
    const bool opaque = style.opacity >= 1.0f && (!style.colors || style.colors->IsOpaque());
    const bool cull = (fill || points) && opaque;
    const Rgb plain = FromPacked(style.singleColor >= 0 ? style.singleColor : style.plainColor);
    const Rgb outline = FromPacked(style.outlineColor);
    const Rgb noValue = FromPacked(0x808080);
    const double uiScale = m_camera.UiScale();
    // Handedness of (i, j, k) in view space.
    const int orientation = faces.orientation * m_camera.Handedness();

    // A cell's faces come one after another: its colour is found once.
    int colouredCell = -1;
    double r = plain.r, g = plain.g, b = plain.b, a = 1.0;
    scene.faces.reserve(scene.faces.size() + (end - begin) / 2);
    scene.primitives.reserve(scene.primitives.size() + (end - begin) / 2);
    for (long long face = begin; face < end; ++face) {
        const int p = static_cast<int>(faces.cells[face]);
        if (p >= m_cells) continue;
        if (p != colouredCell) {
            // The cell's colour, before shading.
            colouredCell = p;
            r = plain.r, g = plain.g, b = plain.b, a = 1.0;
            if (style.singleColor < 0 && style.colors) {
                const float value = Value(p);
                if (std::isnan(value)) {
                    r = noValue.r, g = noValue.g, b = noValue.b;
                } else {
                    const PALETTECOLOR c = style.colors->Color(value);
                    r = kByteShare[c.r], g = kByteShare[c.g], b = kByteShare[c.b], a = kByteShare[c.a];
                }
            }
            a *= style.opacity;
        }
        if (a <= 0 && !style.outline) continue;

        const uint32_t* corner = &faces.quads[4 * face];
        double area = 0;
        for (int c = 0; c < 4; ++c) {
            const uint32_t n0 = corner[c], n1 = corner[(c + 1) & 3];
            area += double(screenX[n0]) * screenY[n1] - double(screenX[n1]) * screenY[n0];
        }
        // Vertices at NaN or infinite coordinates make no face.
        if (!std::isfinite(area)) continue;
        // Window y grows downwards: a face towards the eye turns
        // clockwise there.
        const bool front = area * orientation < 0;
        if (cull && !front) continue;
        if (std::fabs(area) < 1e-9 && !wire) continue;
        float depth = 0;
        for (int c = 0; c < 4; ++c) depth += static_cast<float>(view[3 * corner[c] + 2]);
        depth *= 0.25f;

        double shade = 1.0;
        if (lit) {
            auto at = [&](int c) {
                const double* v = view + 3 * static_cast<size_t>(corner[c]);
                return Vec3(v[0], v[1], v[2]);
            };
            const Vec3 v0 = at(0), v1 = at(1), v2 = at(2), v3 = at(3);
            Vec3 normal = Normalized(Cross(v2 - v0, v3 - v1) * orientation);
            // A back face seen through a translucent surface is lit
            // from its inner side.
            if (!front) normal = normal * -1.0;
            shade = lights.Shade(normal);
        }
        if (points) {
            MarkerItem m;
            m.x = m.y = 0;
            for (int c = 0; c < 4; ++c) {
                m.x += 0.25f * screenX[corner[c]];
                m.y += 0.25f * screenY[corner[c]];
            }
            m.size = static_cast<float>(2.0 * uiScale);
            m.rgb[0] = ToByte(r * shade), m.rgb[1] = ToByte(g * shade), m.rgb[2] = ToByte(b * shade);
            m.filled = true;
            scene.AddMarker(m, depth);
            continue;
        }
        FaceItem f;
        for (int c = 0; c < 4; ++c) {
            f.x[c] = screenX[corner[c]];
            f.y[c] = screenY[corner[c]];
            f.z[c] = static_cast<float>(view[3 * static_cast<size_t>(corner[c]) + 2]);
        }
        f.rgba[0] = ToByte(r * shade);
        f.rgba[1] = ToByte(g * shade);
        f.rgba[2] = ToByte(b * shade);
        f.rgba[3] = ToByte(a);
        f.fill = fill && a > 0;
        f.outline = wire || style.outline;
        Rgb line = wire ? Rgb{r * shade, g * shade, b * shade} : outline;
        f.outlineWidth = static_cast<float>(std::max(0.5, style.outlineWidth * uiScale));
        // Cells large enough on the window show their edges, a shade
        // darker than the face.
        if (!f.outline && f.fill && a >= 1.0 && style.mesh) {
            const double dx0 = double(f.x[2]) - f.x[0], dy0 = double(f.y[2]) - f.y[0];
            const double dx1 = double(f.x[3]) - f.x[1], dy1 = double(f.y[3]) - f.y[1];
            const double least = kMeshPixels * uiScale;
            if (std::min(dx0 * dx0 + dy0 * dy0, dx1 * dx1 + dy1 * dy1) >= least * least) {
                f.outline = true;
                line = Rgb{0.7 * r * shade, 0.7 * g * shade, 0.7 * b * shade};
                f.outlineWidth = static_cast<float>(0.8 * uiScale);
            }
        }
        f.outlineRgb[0] = ToByte(line.r), f.outlineRgb[1] = ToByte(line.g), f.outlineRgb[2] = ToByte(line.b);
        if (!f.fill && !f.outline) continue;
        scene.AddFace(f, depth);
    }
}

}  // namespace render
