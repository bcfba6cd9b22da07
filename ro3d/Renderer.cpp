#include "Renderer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <cairo.h>

#include "ModelGroupObj.h"
#include "RenderScene.h"
#include "Viewer.h"
#include "ktGrid.h"

// ---- image ----

RenderImage::RenderImage(int width, int height)
    : m_width(std::max(width, 0)), m_height(std::max(height, 0)),
      m_pixels(static_cast<size_t>(m_width) * static_cast<size_t>(m_height), 0xFF000000u) {}

int RenderImage::GetPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
    return static_cast<int>(m_pixels[static_cast<size_t>(y) * m_width + x] & 0xFFFFFFu);
}

namespace {

// A Cairo surface over an image's words; `opaque` reads them without alpha.
cairo_surface_t* SurfaceOver(const RenderImage& image, bool opaque) {
    return cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(image.GetData())),
        opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, image.GetWidth(), image.GetHeight(),
        image.GetWidth() * 4);
}

}  // namespace

bool RenderImage::WritePng(const std::string& path, std::string& error) const {
    if (IsEmpty()) {
        error = "no picture to write";
        return false;
    }
    cairo_surface_t* surface = SurfaceOver(*this, true);
    cairo_status_t status = cairo_surface_status(surface);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        error = "cannot write " + path + ": " + cairo_status_to_string(status);
        return false;
    }
    return true;
}

RenderImage RenderImage::Resized(int width, int height) const {
    RenderImage out(width, height);
    if (IsEmpty() || out.IsEmpty()) return out;
    cairo_surface_t* source = SurfaceOver(*this, true);
    cairo_surface_t* target = SurfaceOver(out, false);
    cairo_t* cr = cairo_create(target);
    cairo_scale(cr, double(width) / m_width, double(height) / m_height);
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(target);
    cairo_surface_destroy(target);
    cairo_surface_destroy(source);
    return out;
}

// ---- drawing ----

namespace {

void DrawBackground(cairo_t* cr, CTopObj& top, int width, int height) {
    if (top.IsSingleColorMode()) {
        const render::Rgb c = render::FromPacked(top.GetSingleColor());
        cairo_set_source_rgb(cr, c.r, c.g, c.b);
        cairo_paint(cr);
        return;
    }
    // The fade's four colours at the corners, clockwise from the top left.
    const int* fade = top.GetFadeColors();
    cairo_pattern_t* mesh = cairo_pattern_create_mesh();
    cairo_mesh_pattern_begin_patch(mesh);
    cairo_mesh_pattern_move_to(mesh, 0, 0);
    cairo_mesh_pattern_line_to(mesh, width, 0);
    cairo_mesh_pattern_line_to(mesh, width, height);
    cairo_mesh_pattern_line_to(mesh, 0, height);
    for (int corner = 0; corner < 4; ++corner) {
        const render::Rgb c = render::FromPacked(fade[corner]);
        cairo_mesh_pattern_set_corner_color_rgb(mesh, corner, c.r, c.g, c.b);
    }
    cairo_mesh_pattern_end_patch(mesh);
    cairo_set_source(cr, mesh);
    cairo_paint(cr);
    cairo_pattern_destroy(mesh);
}

void CollectDisplays(CVisObject& object, std::vector<CModelGroupObj*>& out) {
    for (const auto& child : object.GetChildren()) {
        if (auto* display = dynamic_cast<CModelGroupObj*>(child.get())) out.push_back(display);
        CollectDisplays(*child, out);
    }
}

// The box of every model display of the viewer, shown or not, so that
// hiding an object does not move the others.
bool SceneBox(const std::vector<CModelGroupObj*>& displays, float box[2][3]) {
    bool any = false;
    for (CModelGroupObj* display : displays) {
        AUptr<ktGrid> grid = display->GetGrid();
        if (grid.IsEmpty() || !grid->IsValid()) continue;
        float b[2][3];
        grid->GetCoordsMinMax(b);
        bool finite = true;
        for (int a = 0; a < 3; ++a) finite = finite && std::isfinite(b[0][a]) && std::isfinite(b[1][a]);
        if (!finite) continue;
        for (int a = 0; a < 3; ++a) {
            box[0][a] = any ? std::min(box[0][a], b[0][a]) : b[0][a];
            box[1][a] = any ? std::max(box[1][a], b[1][a]) : b[1][a];
        }
        any = true;
    }
    return any;
}

void DrawScene(CViewer& viewer, RenderImage& image) {
    cairo_surface_t* surface = SurfaceOver(image, false);
    cairo_t* cr = cairo_create(surface);
    DrawBackground(cr, viewer.Top(), image.GetWidth(), image.GetHeight());

    std::vector<CModelGroupObj*> displays;
    CollectDisplays(viewer.Top().Tree(), displays);
    float box[2][3];
    if (SceneBox(displays, box)) {
        render::Camera camera(viewer, box, image.GetWidth(), image.GetHeight());
        render::SceneList scene;
        render::OverlayList overlays;
        for (CModelGroupObj* display : displays) render::AddModelDisplay(viewer, *display, camera, scene, overlays);
        scene.Draw(cr);
        for (const auto& overlay : overlays) overlay(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
}

}  // namespace

bool CViewerRenderer::Render(IViewer* viewer, int width, int height, RenderImage& image, std::string& error) {
    auto* engineViewer = dynamic_cast<CViewer*>(viewer);
    if (!engineViewer) {
        error = "no viewer to draw";
        return false;
    }
    if (width < 1 || height < 1 || width > kMaxSize || height > kMaxSize) {
        error = "picture size must be 1 to " + std::to_string(kMaxSize) + " pixels each way";
        return false;
    }
    if (engineViewer->IsFrozen()) {
        auto last = m_last.find(viewer);
        if (last != m_last.end()) {
            const RenderImage& kept = last->second;
            image = kept.GetWidth() == width && kept.GetHeight() == height ? kept : kept.Resized(width, height);
            return true;
        }
    }
    RenderImage drawn(width, height);
    DrawScene(*engineViewer, drawn);
    m_last[viewer] = drawn;
    image = std::move(drawn);
    return true;
}

bool CViewerRenderer::RenderToPng(IViewer* viewer, const std::string& path, int width, int height,
                                  std::string& error) {
    RenderImage image;
    return Render(viewer, width, height, image, error) && image.WritePng(path, error);
}

void CViewerRenderer::Forget(IViewer* viewer) { m_last.erase(viewer); }

CViewerRenderer& AfxGetViewerRenderer() {
    static CViewerRenderer renderer;
    return renderer;
}

bool RenderViewerToPng(IViewer* viewer, const std::string& path, int width, int height, std::string& error) {
    return AfxGetViewerRenderer().RenderToPng(viewer, path, width, height, error);
}
