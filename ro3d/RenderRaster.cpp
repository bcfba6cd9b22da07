// The scene's primitives painted straight into the picture's pixels through
// a depth buffer: what is nearer the eye hides what lies behind it at every
// pixel, whatever the size and order of the faces (a sort of whole faces
// cannot decide between a large face and a small one that crosses it).
// Translucent faces are blended afterwards, far to near, over what the
// depth buffer holds. Texts are drawn by Cairo after this.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "RenderScene.h"
#include "PictureThreads.h"

namespace render {

namespace {

// Lines and marks lie on faces: they win against the face under them.
const float kLineBias = 2e-3f;

// Paints the rows [top, bottom) of the picture; the depth buffer holds a
// value per pixel of the whole picture, of which only these rows are used.
class Raster {
public:
    Raster(uint32_t* pixels, int width, int stride, float* depth, int top, int bottom)
        : m_pixels(pixels), m_width(width), m_stride(stride), m_top(top), m_bottom(bottom), m_depth(depth),
          m_tilesAcross((width + kTile - 1) / kTile),
          m_tileFarthest(static_cast<size_t>(m_tilesAcross) * ((bottom - top + kTile - 1) / kTile),
                         -std::numeric_limits<float>::infinity()),
          m_tileWritten(m_tileFarthest.size(), 0) {
        std::fill(m_depth + static_cast<size_t>(top) * width, m_depth + static_cast<size_t>(bottom) * width,
                  -std::numeric_limits<float>::infinity());
    }

    // Fills a triangle given in window coordinates with view depths; pixels
    // whose centre lies inside (edges included) and that are not behind the
    // depth buffer take the colour. `write` false leaves the depth buffer.
    void Triangle(const float x[3], const float y[3], const float z[3], const uint8_t rgba[4], float bias, bool write) {
        // Outside this part's rows first: most triangles are, when the
        // picture is painted in parts.
        const double minY = std::min({y[0], y[1], y[2]}), maxY = std::max({y[0], y[1], y[2]});
        if (!(maxY - 0.5 >= m_top && minY - 0.5 <= m_bottom - 1)) return;
        const double area = (double(x[1]) - x[0]) * (double(y[2]) - y[0]) - (double(x[2]) - x[0]) * (double(y[1]) - y[0]);
        if (!(std::fabs(area) > 1e-12)) return;
        const double minX = std::min({x[0], x[1], x[2]}), maxX = std::max({x[0], x[1], x[2]});
        const int x0 = std::max(0, static_cast<int>(std::ceil(minX - 0.5)));
        const int x1 = std::min(m_width - 1, static_cast<int>(std::floor(maxX - 0.5)));
        const int y0 = std::max(m_top, static_cast<int>(std::ceil(minY - 0.5)));
        const int y1 = std::min(m_bottom - 1, static_cast<int>(std::floor(maxY - 0.5)));
        if (x0 > x1 || y0 > y1) return;
        // Edge functions, scaled so that inside is positive whichever way
        // the triangle turns; their sum is 1, so they weigh the depths.
        const double inv = 1.0 / area;
        double A[3], B[3], C[3];
        for (int e = 0; e < 3; ++e) {
            const int a = (e + 1) % 3, b = (e + 2) % 3;
            A[e] = (double(y[a]) - y[b]) * inv;
            B[e] = (double(x[b]) - x[a]) * inv;
            C[e] = (double(x[a]) * y[b] - double(x[b]) * y[a]) * inv;
        }
        // Per row each edge bounds the span at (eps - w) / A: the
        // reciprocals are taken once.
        double invA[3];
        for (int e = 0; e < 3; ++e) invA[e] = A[e] != 0 ? 1.0 / A[e] : 0.0;
        const double dz = A[0] * z[0] + A[1] * z[1] + A[2] * z[2];
        const bool opaque = rgba[3] == 255;
        const uint32_t packed = 0xFF000000u | uint32_t(rgba[0]) << 16 | uint32_t(rgba[1]) << 8 | rgba[2];
        const double eps = -1e-9;
        for (int py = y0; py <= y1; ++py) {
            const double cy = py + 0.5;
            double w[3];
            const double cx0 = x0 + 0.5;
            for (int e = 0; e < 3; ++e) w[e] = A[e] * cx0 + B[e] * cy + C[e];
            // The span of the row inside all three edges.
            double from = x0, to = x1;
            bool empty = false;
            for (int e = 0; e < 3 && !empty; ++e) {
                if (A[e] > 0) from = std::max(from, x0 + std::ceil((eps - w[e]) * invA[e]));
                else if (A[e] < 0) to = std::min(to, x0 + std::floor((eps - w[e]) * invA[e]));
                else if (w[e] < eps) empty = true;
            }
            if (empty || from > to) continue;
            const int start = static_cast<int>(from), end = static_cast<int>(to);
            double depth = z[0] * (w[0] + A[0] * (start - x0)) + z[1] * (w[1] + A[1] * (start - x0)) +
                           z[2] * (w[2] + A[2] * (start - x0));
            uint32_t* row = m_pixels + static_cast<size_t>(py) * m_stride;
            float* depthRow = m_depth + static_cast<size_t>(py) * m_width;
            if (write) {
                uint8_t* written = m_tileWritten.data() + static_cast<size_t>((py - m_top) / kTile) * m_tilesAcross;
                for (int t = start / kTile; t <= end / kTile; ++t) written[t] = 1;
            }
            for (int px = start; px <= end; ++px, depth += dz) {
                const float d = static_cast<float>(depth) + bias;
                if (d < depthRow[px]) continue;
                if (write) depthRow[px] = d;
                if (opaque)
                    row[px] = packed;
                else
                    Blend(row[px], rgba);
            }
        }
    }

    // A line piece of the given width (butt ends).
    void Line(float ax, float ay, float az, float bx, float by, float bz, double width, const uint8_t rgb[3],
              float bias) {
        const double dx = double(bx) - ax, dy = double(by) - ay, length = std::sqrt(dx * dx + dy * dy);
        const double half = 0.5 * std::max(1.0, width);
        const uint8_t rgba[4] = {rgb[0], rgb[1], rgb[2], 255};
        if (!(length >= 1e-6)) {
            // A point: a square of the width.
            const float x[4] = {float(ax - half), float(ax + half), float(ax + half), float(ax - half)};
            const float y[4] = {float(ay - half), float(ay - half), float(ay + half), float(ay + half)};
            const float z[4] = {az, az, az, az};
            Quad(x, y, z, rgba, bias, true);
            return;
        }
        const double nx = -dy / length * half, ny = dx / length * half;
        const float qx[4] = {float(ax + nx), float(bx + nx), float(bx - nx), float(ax - nx)};
        const float qy[4] = {float(ay + ny), float(by + ny), float(by - ny), float(ay - ny)};
        const float qz[4] = {az, bz, bz, az};
        Quad(qx, qy, qz, rgba, bias, true);
    }

    void Quad(const float x[4], const float y[4], const float z[4], const uint8_t rgba[4], float bias, bool write) {
        if (Hidden(x, y, z, bias)) return;
        const float tx[3] = {x[0], x[1], x[2]}, ty[3] = {y[0], y[1], y[2]}, tz[3] = {z[0], z[1], z[2]};
        Triangle(tx, ty, tz, rgba, bias, write);
        const float ux[3] = {x[0], x[2], x[3]}, uy[3] = {y[0], y[2], y[3]}, uz[3] = {z[0], z[2], z[3]};
        Triangle(ux, uy, uz, rgba, bias, write);
    }

    // The edges of a face.
    void Outline(const FaceItem& f) {
        for (int c = 0; c < 4; ++c) {
            const int n = (c + 1) & 3;
            if (f.x[c] == f.x[n] && f.y[c] == f.y[n]) continue;
            Line(f.x[c], f.y[c], f.z[c], f.x[n], f.y[n], f.z[n], f.outlineWidth, f.outlineRgb, kLineBias);
        }
    }

    void Marker(const MarkerItem& m, float depth) {
        const uint8_t rgba[4] = {m.rgb[0], m.rgb[1], m.rgb[2], 255};
        const float h = 0.5f * std::max(1.0f, m.size);
        auto box = [&](float left, float top, float right, float bottom) {
            const float x[4] = {left, right, right, left}, y[4] = {top, top, bottom, bottom};
            const float z[4] = {depth, depth, depth, depth};
            Quad(x, y, z, rgba, kLineBias, true);
        };
        if (m.filled) {
            box(m.x - h, m.y - h, m.x + h, m.y + h);
            return;
        }
        const float w = std::max(1.0f, 0.2f * m.size);
        box(m.x - h, m.y - h, m.x + h, m.y - h + w);
        box(m.x - h, m.y + h - w, m.x + h, m.y + h);
        box(m.x - h, m.y - h, m.x - h + w, m.y + h);
        box(m.x + h - w, m.y - h, m.x + h, m.y + h);
    }

private:
    // Whether every pixel the quadrilateral can reach lies in front of all
    // its depths already: then it would paint nothing, and is passed over
    // without its triangles being set up. Each tile of the depth buffer
    // keeps a depth that none of its pixels is behind (depths only grow,
    // so a value found earlier stays true; it is found again when the
    // tile has been written since).
    bool Hidden(const float x[4], const float y[4], const float z[4], float bias) {
        const double minX = std::min({x[0], x[1], x[2], x[3]}), maxX = std::max({x[0], x[1], x[2], x[3]});
        const double minY = std::min({y[0], y[1], y[2], y[3]}), maxY = std::max({y[0], y[1], y[2], y[3]});
        const double nearest = std::max({z[0], z[1], z[2], z[3]});
        if (!(minX == minX && maxX == maxX && minY == minY && maxY == maxY && nearest == nearest)) return false;
        const int x0 = static_cast<int>(std::max(0.0, std::ceil(minX - 0.5)));
        const int x1 = static_cast<int>(std::min(m_width - 1.0, std::floor(maxX - 0.5)));
        const int y0 = static_cast<int>(std::max<double>(m_top, std::ceil(minY - 0.5)));
        const int y1 = static_cast<int>(std::min<double>(m_bottom - 1.0, std::floor(maxY - 0.5)));
        if (x0 > x1 || y0 > y1) return true;
        // The depths painted lie within the corners' (interpolated, then
        // rounded to float): a margin keeps the test on the safe side.
        const double reach = nearest + bias + 1e-5 * (1.0 + std::fabs(nearest));
        for (int ty = (y0 - m_top) / kTile; ty <= (y1 - m_top) / kTile; ++ty)
            for (int tx = x0 / kTile; tx <= x1 / kTile; ++tx) {
                const size_t t = static_cast<size_t>(ty) * m_tilesAcross + tx;
                if (m_tileWritten[t]) {
                    m_tileFarthest[t] = TileFarthest(tx, ty);
                    m_tileWritten[t] = 0;
                }
                if (!(m_tileFarthest[t] > reach)) return false;
            }
        return true;
    }

    // The farthest depth of a tile's pixels (-infinity for one not a number).
    float TileFarthest(int tx, int ty) const {
        float farthest = std::numeric_limits<float>::infinity();
        const int rowFrom = m_top + ty * kTile, rowTo = std::min(m_bottom, rowFrom + kTile);
        const int colFrom = tx * kTile, colTo = std::min(m_width, colFrom + kTile);
        for (int py = rowFrom; py < rowTo; ++py) {
            const float* d = m_depth + static_cast<size_t>(py) * m_width;
            for (int px = colFrom; px < colTo; ++px) {
                if (std::isnan(d[px])) return -std::numeric_limits<float>::infinity();
                farthest = std::min(farthest, d[px]);
            }
        }
        return farthest;
    }

    static void Blend(uint32_t& pixel, const uint8_t rgba[4]) {
        const uint32_t a = rgba[3], keep = 255 - a;
        const uint32_t r = ((pixel >> 16) & 0xFF) * keep + rgba[0] * a;
        const uint32_t g = ((pixel >> 8) & 0xFF) * keep + rgba[1] * a;
        const uint32_t b = (pixel & 0xFF) * keep + rgba[2] * a;
        pixel = 0xFF000000u | ((r + 127) / 255) << 16 | ((g + 127) / 255) << 8 | ((b + 127) / 255);
    }

    static const int kTile = 8;

    uint32_t* m_pixels;
    int m_width, m_stride;
    int m_top, m_bottom;
    float* m_depth;
    int m_tilesAcross;
    std::vector<float> m_tileFarthest;
    std::vector<uint8_t> m_tileWritten;
};

// For each band (rows bandTops[b] .. bandTops[b + 1]), the primitives q
// with reachBottom[q] >= its top and reachTop[q] <= its bottom, in order:
// counted and placed in parts of the primitives at once.
std::vector<std::vector<uint32_t>> PrimitivesOfBands(const ro3d::PictureVector<float>& reachTop,
                                                     const ro3d::PictureVector<float>& reachBottom,
                                                     const std::vector<float>& bandTops) {
    const int bands = static_cast<int>(bandTops.size()) - 1;
    std::vector<std::vector<uint32_t>> out(static_cast<size_t>(bands));
    const long long count = static_cast<long long>(reachTop.size());
    if (bands == 1) {
        for (long long q = 0; q < count; ++q)
            if (reachBottom[q] >= bandTops[0] && reachTop[q] <= bandTops[1]) out[0].push_back(static_cast<uint32_t>(q));
        return out;
    }
    // The bands of a primitive: from the first whose bottom it reaches down
    // to, to the last whose top it reaches up to.
    // The band tops are whole rows: per row, the first band whose bottom
    // is at or below it and the last band whose top is at or above it.
    const int rows = static_cast<int>(bandTops.back());
    std::vector<int> firstFrom(static_cast<size_t>(rows) + 1), lastTo(static_cast<size_t>(rows) + 1);
    for (int y = 0, b = 0; y <= rows; ++y) {
        while (bandTops[b + 1] < y) ++b;
        firstFrom[y] = b;
    }
    for (int y = 0, b = 0; y <= rows; ++y) {
        while (b + 1 < bands && bandTops[b + 1] <= y) ++b;
        lastTo[y] = b;
    }
    auto range = [&](long long q, int& first, int& last) {
        const float top = reachTop[q], bottom = reachBottom[q];
        if (!(top <= bottom) || top > rows || bottom < 0) {
            first = 1, last = 0;
            return;
        }
        first = top <= 0 ? 0 : firstFrom[static_cast<int>(std::ceil(top))];
        last = bottom >= rows ? bands - 1 : lastTo[static_cast<int>(std::floor(bottom))];
    };
    const int parts = static_cast<int>(std::min<long long>(4LL * ro3d::PictureThreads(), count / 20000 + 1));
    std::vector<std::vector<uint32_t>> counts(static_cast<size_t>(parts), std::vector<uint32_t>(bands, 0));
    ro3d::ForEachPiece(parts, [&](int part) {
        long long begin, end;
        ro3d::PartRange(count, part, parts, begin, end);
        std::vector<uint32_t>& mine = counts[part];
        for (long long q = begin; q < end; ++q) {
            int first, last;
            range(q, first, last);
            for (int b = first; b <= last; ++b) ++mine[b];
        }
    });
    // Where each part's primitives of a band start in the band's list.
    std::vector<std::vector<uint32_t>> at(static_cast<size_t>(parts), std::vector<uint32_t>(bands, 0));
    for (int b = 0; b < bands; ++b) {
        uint32_t sum = 0;
        for (int part = 0; part < parts; ++part) {
            at[part][b] = sum;
            sum += counts[part][b];
        }
        out[b].resize(sum);
    }
    ro3d::ForEachPiece(parts, [&](int part) {
        long long begin, end;
        ro3d::PartRange(count, part, parts, begin, end);
        std::vector<uint32_t>& next = at[part];
        for (long long q = begin; q < end; ++q) {
            int first, last;
            range(q, first, last);
            for (int b = first; b <= last; ++b) out[b][next[b]++] = static_cast<uint32_t>(q);
        }
    });
    return out;
}

bool Finite(const float* v, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

}  // namespace

void SceneList::AddFace(const FaceItem& face, float depth) {
    primitives.push_back({depth, Primitive::Face, static_cast<uint32_t>(faces.size())});
    faces.push_back(face);
}

void SceneList::AddSegment(const SegmentItem& segment, float depth) {
    primitives.push_back({depth, Primitive::Segment, static_cast<uint32_t>(segments.size())});
    segments.push_back(segment);
}

void SceneList::AddMarker(const MarkerItem& marker, float depth) {
    primitives.push_back({depth, Primitive::Marker, static_cast<uint32_t>(markers.size())});
    markers.push_back(marker);
}

void SceneList::Append(const SceneList& other) {
    primitives.reserve(primitives.size() + other.primitives.size());
    faces.reserve(faces.size() + other.faces.size());
    const uint32_t faceBase = static_cast<uint32_t>(faces.size()), segmentBase = static_cast<uint32_t>(segments.size()),
                   markerBase = static_cast<uint32_t>(markers.size());
    for (Primitive p : other.primitives) {
        p.index += p.kind == Primitive::Face ? faceBase : p.kind == Primitive::Segment ? segmentBase : markerBase;
        primitives.push_back(p);
    }
    faces.insert(faces.end(), other.faces.begin(), other.faces.end());
    segments.insert(segments.end(), other.segments.begin(), other.segments.end());
    markers.insert(markers.end(), other.markers.begin(), other.markers.end());
}

void SceneList::AppendAll(const std::vector<SceneList>& others) {
    struct Offsets {
        size_t primitives, faces, segments, markers;
    };
    std::vector<Offsets> at(others.size() + 1);
    at[0] = {primitives.size(), faces.size(), segments.size(), markers.size()};
    for (size_t q = 0; q < others.size(); ++q) {
        const SceneList& o = others[q];
        at[q + 1] = {at[q].primitives + o.primitives.size(), at[q].faces + o.faces.size(),
                     at[q].segments + o.segments.size(), at[q].markers + o.markers.size()};
    }
    primitives.resize(at.back().primitives);
    faces.resize(at.back().faces);
    segments.resize(at.back().segments);
    markers.resize(at.back().markers);
    ro3d::ForEachPiece(static_cast<long long>(others.size()), [&](int piece) {
        const size_t q = static_cast<size_t>(piece);
        const SceneList& o = others[q];
        const Offsets& base = at[q];
        for (size_t p = 0; p < o.primitives.size(); ++p) {
            Primitive primitive = o.primitives[p];
            primitive.index += static_cast<uint32_t>(primitive.kind == Primitive::Face      ? base.faces
                                                     : primitive.kind == Primitive::Segment ? base.segments
                                                                                            : base.markers);
            primitives[base.primitives + p] = primitive;
        }
        std::copy(o.faces.begin(), o.faces.end(), faces.begin() + base.faces);
        std::copy(o.segments.begin(), o.segments.end(), segments.begin() + base.segments);
        std::copy(o.markers.begin(), o.markers.end(), markers.begin() + base.markers);
    });
}

void SceneList::Draw(cairo_t* cr) {
    cairo_surface_t* surface = cairo_get_target(cr);
    if (cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return;
    cairo_surface_flush(surface);
    auto* pixels = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface));
    const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    if (!pixels || width <= 0 || height <= 0) return;
    const int stride = cairo_image_surface_get_stride(surface) / 4;

    auto usable = [](const FaceItem& f) { return Finite(f.x, 4) && Finite(f.y, 4) && Finite(f.z, 4); };
    // Each part paints a band of rows with everything in the same order,
    // so every pixel is painted as if by one thread.
    // The rows each primitive may reach (its lines' and marks' widths
    // included), found once: a band passes over those outside its rows
    // without reading them. One that is not a number paints nothing.
    // The translucent faces are found in the same pass, in order.
    const size_t count = primitives.size();
    ro3d::PictureVector<float> reachTop(count), reachBottom(count);
    const int reachParts = static_cast<int>(std::min<long long>(4LL * ro3d::PictureThreads(), count / 20000 + 1));
    std::vector<std::vector<const Primitive*>> translucentOfPart(static_cast<size_t>(reachParts));
    ro3d::ForEachPiece(reachParts, [&](int part) {
        long long begin, end;
        ro3d::PartRange(static_cast<long long>(count), part, reachParts, begin, end);
        std::vector<const Primitive*> seeThrough;
        for (long long q = begin; q < end; ++q) {
            const Primitive& p = primitives[q];
            float low, high, margin;
            if (p.kind == Primitive::Face) {
                const FaceItem& f = faces[p.index];
                if (f.fill && f.rgba[3] != 255 && usable(f)) seeThrough.push_back(&p);
                low = std::min({f.y[0], f.y[1], f.y[2], f.y[3]});
                high = std::max({f.y[0], f.y[1], f.y[2], f.y[3]});
                margin = 2.0f + (f.outline ? f.outlineWidth : 0.0f);
            } else if (p.kind == Primitive::Segment) {
                const SegmentItem& g = segments[p.index];
                low = std::min(g.y[0], g.y[1]);
                high = std::max(g.y[0], g.y[1]);
                margin = 4.0f + g.width;
            } else {
                const MarkerItem& m = markers[p.index];
                low = high = m.y;
                margin = 2.0f + m.size;
            }
            reachTop[q] = low - margin;
            reachBottom[q] = high + margin;
        }
        translucentOfPart[part] = std::move(seeThrough);
    });
    std::vector<const Primitive*> translucent;
    for (const auto& part : translucentOfPart) translucent.insert(translucent.end(), part.begin(), part.end());
    // Far to near; ties keep the order added.
    std::stable_sort(translucent.begin(), translucent.end(),
                     [](const Primitive* a, const Primitive* b) { return a->depth < b->depth; });
    // Each band sets its own rows of the depth buffer. A few bands per
    // thread, taken by whichever thread is free: the model covers some
    // rows more densely than others.
    ro3d::PictureVector<float> depth(static_cast<size_t>(width) * height);
    const long long work = static_cast<long long>(primitives.size()) / 4096 + 1;
    const long long threads = ro3d::PictureThreads();
    const int bands = static_cast<int>(threads == 1 ? 1 : std::min({work, height / 16 + 1LL, 4 * threads}));
    std::vector<float> bandTops(static_cast<size_t>(bands) + 1);
    for (int b = 0; b <= bands; ++b) {
        long long top, bottom;
        ro3d::PartRange(height, std::min(b, bands - 1), bands, top, bottom);
        bandTops[b] = static_cast<float>(b == bands ? bottom : top);
    }
    // The primitives of each band, in their order: those that may reach its
    // rows, [top, bottom] (one that is not a number reaches none).
    const std::vector<std::vector<uint32_t>> bandPrimitives = PrimitivesOfBands(reachTop, reachBottom, bandTops);
    ro3d::ForEachPiece(bands, [&](int band) {
        const float bandTop = bandTops[band], bandBottom = bandTops[band + 1];
        Raster raster(pixels, width, stride, depth.data(), static_cast<int>(bandTop), static_cast<int>(bandBottom));
        auto outside = [&](size_t q) { return !(reachBottom[q] >= bandTop && reachTop[q] <= bandBottom); };
        const std::vector<uint32_t>& mine = bandPrimitives[band];
        // Opaque faces first, then what lies on them, then what shows through.
        for (uint32_t q : mine) {
            const Primitive& p = primitives[q];
            if (p.kind != Primitive::Face) continue;
            const FaceItem& f = faces[p.index];
            if (f.fill && f.rgba[3] == 255 && usable(f)) raster.Quad(f.x, f.y, f.z, f.rgba, 0.0f, true);
        }
        for (uint32_t q : mine) {
            const Primitive& p = primitives[q];
            if (p.kind == Primitive::Face) {
                const FaceItem& f = faces[p.index];
                if (f.outline && usable(f) && (!f.fill || f.rgba[3] == 255)) raster.Outline(f);
            } else if (p.kind == Primitive::Segment) {
                const SegmentItem& s = segments[p.index];
                if (!Finite(s.x, 2) || !Finite(s.y, 2) || !Finite(s.z, 2)) continue;
                if (s.cased) {
                    static const uint8_t casing[3] = {20, 20, 20};
                    raster.Line(s.x[0], s.y[0], s.z[0], s.x[1], s.y[1], s.z[1], s.width + 2.0, casing, kLineBias);
                }
                raster.Line(s.x[0], s.y[0], s.z[0], s.x[1], s.y[1], s.z[1], s.width, s.rgb, 2 * kLineBias);
            } else {
                const MarkerItem& m = markers[p.index];
                if (std::isfinite(m.x) && std::isfinite(m.y) && std::isfinite(p.depth)) raster.Marker(m, p.depth);
            }
        }
        for (const Primitive* p : translucent) {
            if (outside(static_cast<size_t>(p - primitives.data()))) continue;
            const FaceItem& f = faces[p->index];
            raster.Quad(f.x, f.y, f.z, f.rgba, 0.0f, false);
            if (f.outline) raster.Outline(f);
        }
    });
    cairo_surface_mark_dirty(surface);
}

}  // namespace render
