// Triangles of the engine's cell surfaces (isosurfaces, isovolumes,
// sections) projected and added to a picture's scene.
#include <algorithm>
#include <cmath>

#include "RenderScene.h"

namespace render {

namespace {

// Clamping comes before the rounding, so 1.2 gives 255 instead of wrapping, and 0.5 gives 128
// (127.5 rounded away from zero).
uint8_t Byte(double v) { return static_cast<uint8_t>(std::lround(std::min(1.0, std::max(0.0, v)) * 255.0)); }

}  // namespace

void AddTriangles(const cellsurface::Triangles& triangles, const CellStyle& style, const Lighting& lights,
                  const Camera& camera, SceneList& scene) {
    // Shading 1 draws outlines only, 5 one marker per triangle, and 4 is lit while the lights are
    // on. Other codes fall through to filled faces in their unshaded colour.
    const bool wire = style.shading == 1, points = style.shading == 5;
    const bool lit = style.shading == 4 && lights.on;
    const Rgb plain = FromPacked(style.singleColor >= 0 ? style.singleColor : style.plainColor);
    const Rgb noValue = FromPacked(0x808080);
    const double uiScale = camera.UiScale();
    for (size_t n = 0; n < triangles.Count(); ++n) {
        Vec3 v[3];
        double sx[3], sy[3];
        bool finite = true;
        for (int c = 0; c < 3; ++c) {
            const float* p = &triangles.xyz[9 * n + 3 * c];
            v[c] = camera.ToView(p[0], p[1], p[2]);
            camera.Project(v[c], sx[c], sy[c]);
            finite = finite && std::isfinite(sx[c]) && std::isfinite(sy[c]);
        }
        // One corner that projects to infinity or NaN drops the whole triangle, so no such
        // coordinate reaches the scene.
        if (!finite) continue;
        double r = plain.r, g = plain.g, b = plain.b, a = 1.0;
        // A negative singleColor asks for colouring by value. Without a colour table the plain
        // colour set above stays.
        if (style.singleColor < 0 && style.colors) {
            const float value = triangles.value[n];
            if (std::isnan(value)) {
                r = noValue.r, g = noValue.g, b = noValue.b;
            } else {
                const PALETTECOLOR c = style.colors->Color(value);
                r = c.r / 255.0, g = c.g / 255.0, b = c.b / 255.0, a = c.a / 255.0;
            }
        }
        // The table's alpha and the style's opacity multiply: 0.5 and 0.5 give 0.25. A triangle
        // that comes to nothing is left out before any shading is worked out.
        a *= style.opacity;
        if (a <= 0) continue;
        double shade = 1.0;
        if (lit) {
            // A surface is seen from either side: lit on the side towards the eye.
            Vec3 normal = Normalized(Cross(v[1] - v[0], v[2] - v[0]));
            // The flip makes the result independent of the order in which the corners are listed.
            if (normal.z < 0) normal = normal * -1.0;
            shade = lights.Shade(normal);
        }
        const float depth = static_cast<float>((v[0].z + v[1].z + v[2].z) / 3.0);
        if (points) {
            MarkerItem m;
            m.x = static_cast<float>((sx[0] + sx[1] + sx[2]) / 3.0);
            m.y = static_cast<float>((sy[0] + sy[1] + sy[2]) / 3.0);
            m.size = static_cast<float>(2.0 * uiScale);
            m.rgb[0] = Byte(r * shade), m.rgb[1] = Byte(g * shade), m.rgb[2] = Byte(b * shade);
            m.filled = true;
            scene.AddMarker(m, depth);
            continue;
        }
        FaceItem f;
        // A FaceItem has four corners, so the triangle's last one is repeated: the indices run 0,
        // 1, 2, 2.
        for (int c = 0; c < 4; ++c) {
            f.x[c] = static_cast<float>(sx[std::min(c, 2)]);
            f.y[c] = static_cast<float>(sy[std::min(c, 2)]);
            f.z[c] = static_cast<float>(v[std::min(c, 2)].z);
        }
        f.rgba[0] = Byte(r * shade), f.rgba[1] = Byte(g * shade), f.rgba[2] = Byte(b * shade), f.rgba[3] = Byte(a);
        f.fill = !wire;
        f.outline = wire;
        f.outlineRgb[0] = f.rgba[0], f.outlineRgb[1] = f.rgba[1], f.outlineRgb[2] = f.rgba[2];
        // The width grows with the picture but stays at 0.5 or more: 0.2 at scale 1 becomes 0.5,
        // at scale 4 it becomes 0.8.
        f.outlineWidth = static_cast<float>(std::max(0.5, style.outlineWidth * uiScale));
        scene.AddFace(f, depth);
    }
}

}  // namespace render
