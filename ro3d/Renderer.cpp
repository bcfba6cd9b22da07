#include "Renderer.h"
#include "SceneParts.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <cairo.h>
#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "ModelGroupObj.h"
#include "PictureThreads.h"
#include "RenderScene.h"
#include "Viewer.h"
#include "ktGrid.h"

// ---- image ----

RenderImage::RenderImage(int width, int height)
    : m_width(std::max(width, 0)), m_height(std::max(height, 0)),
      m_pixels(static_cast<size_t>(m_width) * static_cast<size_t>(m_height), 0xFF000000u) {}

RenderImage::RenderImage(int width, int height, Unset)
    : m_width(std::max(width, 0)), m_height(std::max(height, 0)),
      m_pixels(static_cast<size_t>(m_width) * static_cast<size_t>(m_height)) {}

void RenderImage::CopyFrom(const RenderImage& other) {
    m_width = other.m_width;
    m_height = other.m_height;
    m_pixels.resize(other.m_pixels.size());
    ro3d::ForEachRange(m_height, 16, [&](long long top, long long bottom) {
        std::copy(other.m_pixels.begin() + top * m_width, other.m_pixels.begin() + bottom * m_width,
                  m_pixels.begin() + top * m_width);
    });
}

// A black pixel also gives 0, so a caller who must tell it from a point outside has to check the
// bounds itself.
int RenderImage::GetPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
    return static_cast<int>(m_pixels[static_cast<size_t>(y) * m_width + x] & 0xFFFFFFu);
}

namespace {

// A Cairo surface over an image's words; `opaque` reads them without alpha.
cairo_surface_t* SurfaceOver(const RenderImage& image, bool opaque) {
    // The surface borrows the image's words: the image must outlive it and must not be resized or
    // moved meanwhile. The stride of four bytes a pixel says that rows follow each other without
    // padding.
    return cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(image.GetData())),
        opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, image.GetWidth(), image.GetHeight(),
        image.GetWidth() * 4);
}

}  // namespace

namespace {

// libpng reports a fault by a long jump out of its call.
void PngFault(png_structp png, png_const_charp message) {
    // The error pointer is the string WritePngRows passed in. It is filled before the jump, and
    // this function must not return, since libpng does not expect to continue after a fault.
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    if (error) *error = message ? message : "PNG error";
    png_longjmp(png, 1);
}

// Does nothing on purpose: without a handler of its own libpng prints warnings to stderr.
void PngWarning(png_structp, png_const_charp) {}

// The picture's rows are compressed in blocks of a fixed number of rows, at
// once on the picture threads, each block primed with the 32 KiB of rows
// before it (as one stream would see them) and ended on a byte boundary, so
// that the blocks joined are one zlib stream, the same bytes on any number
// of threads. zlib's fastest level, rows unfiltered: pictures of flat faces
// over a smooth background compress as well that way as with the Sub
// filter (measured: smaller and quicker).
const int kRowsPerBlock = 32;
const size_t kWindow = 32768;

// The zlib stream of the picture (0xAARRGGBB words) as PNG rows of 3 bytes
// a pixel, each after its filter byte 0; empty when zlib fails.
std::vector<unsigned char> CompressRows(int width, int height, const uint32_t* pixels) {
    const size_t rowBytes = 1 + 3 * static_cast<size_t>(width);
    const int blocks = (height + kRowsPerBlock - 1) / kRowsPerBlock;
    std::vector<std::vector<unsigned char>> packed(static_cast<size_t>(blocks));
    std::vector<uLong> checks(packed.size());
    std::vector<uint8_t> failed(packed.size(), 0);
    // The raw rows of a block and, before them, the rows that prime it.
    auto rawRows = [&](int fromRow, int toRow, std::vector<unsigned char>& raw) {
        raw.resize(static_cast<size_t>(toRow - fromRow) * rowBytes);
        for (int y = fromRow; y < toRow; ++y) {
            unsigned char* line = raw.data() + static_cast<size_t>(y - fromRow) * rowBytes;
            const uint32_t* in = pixels + static_cast<size_t>(y) * width;
            line[0] = 0;
            for (int x = 0; x < width; ++x) {
                line[1 + 3 * x] = static_cast<unsigned char>(in[x] >> 16);
                line[2 + 3 * x] = static_cast<unsigned char>(in[x] >> 8);
                line[3 + 3 * x] = static_cast<unsigned char>(in[x]);
            }
        }
    };
    // Block by block, each taken by whichever thread is free.
    ro3d::ForEachPiece(blocks, [&](int b) {
        thread_local std::vector<unsigned char> raw, before;
        const int fromRow = static_cast<int>(b) * kRowsPerBlock;
        const int toRow = std::min(height, fromRow + kRowsPerBlock);
        rawRows(fromRow, toRow, raw);
        z_stream z{};
        if (deflateInit2(&z, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            failed[b] = 1;
            return;
        }
        bool ok = true;
        if (b > 0) {
            const int primeRows = static_cast<int>(std::min<size_t>(fromRow, kWindow / rowBytes + 1));
            rawRows(fromRow - primeRows, fromRow, before);
            const size_t take = std::min(kWindow, before.size());
            ok = deflateSetDictionary(&z, before.data() + before.size() - take, static_cast<uInt>(take)) == Z_OK;
        }
        std::vector<unsigned char>& out = packed[b];
        out.resize(deflateBound(&z, raw.size()) + 16);
        z.next_in = raw.data();
        z.avail_in = static_cast<uInt>(raw.size());
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        const bool lastBlock = b == blocks - 1;
        const int result = ok ? deflate(&z, lastBlock ? Z_FINISH : Z_SYNC_FLUSH) : Z_STREAM_ERROR;
        ok = ok && (lastBlock ? result == Z_STREAM_END : result == Z_OK && z.avail_in == 0);
        out.resize(out.size() - z.avail_out);
        deflateEnd(&z);
        checks[b] = adler32(adler32(0, nullptr, 0), raw.data(), static_cast<uInt>(raw.size()));
        if (!ok) failed[b] = 1;
    });
    std::vector<unsigned char> stream;
    if (std::find(failed.begin(), failed.end(), 1) != failed.end()) return stream;
    size_t total = 6;
    for (const auto& block : packed) total += block.size();
    stream.reserve(total);
    // The zlib header: deflate with a 32 KiB window, the fastest level.
    stream.push_back(0x78);
    stream.push_back(0x01);
    uLong check = adler32(0, nullptr, 0);
    for (int b = 0; b < blocks; ++b) {
        stream.insert(stream.end(), packed[b].begin(), packed[b].end());
        const int rows = std::min(height, (b + 1) * kRowsPerBlock) - b * kRowsPerBlock;
        check = adler32_combine(check, checks[b], static_cast<z_off_t>(rows * rowBytes));
    }
    for (int shift = 24; shift >= 0; shift -= 8) stream.push_back(static_cast<unsigned char>(check >> shift));
    return stream;
}

// Runs libpng's writing where its long jump lands; no object with a
// destructor lives in this frame. libpng frames the chunks (signature,
// header, data, end); the data is the stream compressed beforehand.
bool WritePngChunks(FILE* file, int width, int height, const unsigned char* data, size_t size,
                    std::string& error) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, PngFault, PngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    // Data chunks of at most 1 MiB, as readers expect them of moderate size.
    const size_t chunk = 1 << 20;
    for (size_t at = 0; at < size; at += chunk)
        png_write_chunk(png, reinterpret_cast<png_const_bytep>("IDAT"), data + at, std::min(chunk, size - at));
    png_write_chunk(png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
    png_write_flush(png);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool RenderImage::WritePng(const std::string& path, std::string& error) const {
    if (IsEmpty()) {
        error = "no picture to write";
        return false;
    }
    const std::vector<unsigned char> data = CompressRows(m_width, m_height, m_pixels.data());
    if (data.empty()) {
        error = "cannot write " + path + ": the picture could not be compressed";
        return false;
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    std::string reason;
    const bool written = WritePngChunks(file, m_width, m_height, data.data(), data.size(), reason);
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        error = "cannot write " + path + ": " + (reason.empty() ? std::string(std::strerror(errno)) : reason);
        return false;
    }
    return true;
}

RenderImage RenderImage::Resized(int width, int height) const {
    RenderImage out(width, height);
    // If this picture is empty, the result is opaque black in the size asked for, as the
    // constructor fills it.
    if (IsEmpty() || out.IsEmpty()) return out;
    cairo_surface_t* source = SurfaceOver(*this, true);
    cairo_surface_t* target = SurfaceOver(out, false);
    cairo_t* cr = cairo_create(target);
    // The scale must be set before the source, since Cairo fixes the source to the coordinates in
    // force at that moment. From 800 to 400 pixels the factor is 0.5.
    cairo_scale(cr, double(width) / m_width, double(height) / m_height);
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    // Samples beyond the edge repeat the border pixels. Otherwise the rim of the result would
    // blend with the black already in the target.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint(cr);
    cairo_destroy(cr);
    // The flush makes sure that finished drawing is in `out` before the surface over it is given
    // up.
    cairo_surface_flush(target);
    cairo_surface_destroy(target);
    cairo_surface_destroy(source);
    return out;
}

// ---- drawing ----

namespace {

// Straight into the pixels: a mesh pattern would be evaluated per pixel by
// Cairo at several times the cost of this loop.
void DrawBackground(RenderImage& image, CTopObj& top) {
    uint32_t* pixels = image.GetData();
    const int width = image.GetWidth(), height = image.GetHeight();
    if (top.IsSingleColorMode()) {
        const uint32_t c = 0xFF000000u | (static_cast<uint32_t>(top.GetSingleColor()) & 0xFFFFFFu);
        ro3d::ForEachRange(height, 16, [&](long long first, long long last) {
            std::fill(pixels + first * width, pixels + last * width, c);
        });
        return;
    }
    // The fade's four colours at the corners, clockwise from the top left,
    // blended bilinearly across the picture.
    const int* fade = top.GetFadeColors();
    double corner[4][3];
    for (int k = 0; k < 4; ++k) {
        const render::Rgb c = render::FromPacked(fade[k]);
        corner[k][0] = c.r * 255.0, corner[k][1] = c.g * 255.0, corner[k][2] = c.b * 255.0;
    }
    std::vector<double> u(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x) u[x] = width > 1 ? (x + 0.5) / width : 0.5;
    ro3d::ForEachRange(height, 16, [&](long long top, long long bottom) {
      for (int y = static_cast<int>(top); y < bottom; ++y) {
        const double v = height > 1 ? (y + 0.5) / height : 0.5;
        double left[3], step[3];
        for (int a = 0; a < 3; ++a) {
            left[a] = corner[0][a] + (corner[3][a] - corner[0][a]) * v;
            const double right = corner[1][a] + (corner[2][a] - corner[1][a]) * v;
            step[a] = right - left[a];
        }
        uint32_t* row = pixels + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            const double t = u[x];
            const uint32_t r = static_cast<uint32_t>(left[0] + step[0] * t + 0.5);
            const uint32_t g = static_cast<uint32_t>(left[1] + step[1] * t + 0.5);
            const uint32_t b = static_cast<uint32_t>(left[2] + step[2] * t + 0.5);
            row[x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
      }
    });
}

void DrawScene(CViewer& viewer, RenderImage& image) {
    DrawBackground(image, viewer.Top());
    cairo_surface_t* surface = SurfaceOver(image, false);
    cairo_t* cr = cairo_create(surface);

    sceneparts::SceneParts parts;
    sceneparts::Walk(viewer, image.GetWidth(), image.GetHeight(), parts);
    if (parts.any) {
        render::SceneList scene;
        render::OverlayList overlays;
        for (const sceneparts::DisplayParts& display : parts.displayParts)
            render::AddModelDisplay(viewer, display, *parts.camera, scene, overlays);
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
    RenderImage drawn(width, height, RenderImage::Unset());
    DrawScene(*engineViewer, drawn);
    m_last[viewer].CopyFrom(drawn);
    image = std::move(drawn);
    return true;
}

bool CViewerRenderer::RenderToPng(IViewer* viewer, const std::string& path, int width, int height,
                                  std::string& error) {
    RenderImage image;
    return Render(viewer, width, height, image, error) && image.WritePng(path, error);
}

// Erasing a viewer that has no kept picture does nothing.
void CViewerRenderer::Forget(IViewer* viewer) { m_last.erase(viewer); }

CViewerRenderer& AfxGetViewerRenderer() {
    // Made on the first call and shared from then on, so a picture kept through RenderViewerToPng
    // also answers a later Render of the same viewer once it is frozen.
    static CViewerRenderer renderer;
    return renderer;
}

bool RenderViewerToPng(IViewer* viewer, const std::string& path, int width, int height, std::string& error) {
    return AfxGetViewerRenderer().RenderToPng(viewer, path, width, height, error);
}
