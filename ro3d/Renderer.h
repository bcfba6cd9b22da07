// Pictures of what a viewer shows: the scene of one viewer (its model
// displays with their slices, isosurfaces, isovolumes, arbitrary slices,
// wells, legend, title and axes, over the background) drawn with Cairo into
// an image of a given size, and written as PNG. docs/rendering.md describes
// the projection, the colours and what each object looks like.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "PictureMemory.h"

class IViewer;

// An opaque RGB picture, rows top down.
class RenderImage {
public:
    RenderImage() = default;
    RenderImage(int width, int height);

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    bool IsEmpty() const { return m_width <= 0 || m_height <= 0; }
    // The pixel as 0xRRGGBB; 0 outside the image.
    int GetPixel(int x, int y) const;
    // Cairo's ARGB32 words, m_width per row.
    uint32_t* GetData() { return m_pixels.data(); }
    const uint32_t* GetData() const { return m_pixels.data(); }

    bool WritePng(const std::string& path, std::string& error) const;
    // The picture stretched to another size.
    RenderImage Resized(int width, int height) const;

private:
    friend class CViewerRenderer;
    // A picture whose pixels are not set yet: the renderer's background
    // sets every one of them.
    struct Unset {};
    RenderImage(int width, int height, Unset);
    // The same pixels as `other`, copied on the picture threads.
    void CopyFrom(const RenderImage& other);

    int m_width = 0;
    int m_height = 0;
    ro3d::PictureVector<uint32_t> m_pixels;
};

// Draws viewers and keeps the last picture of each: a frozen viewer is not
// redrawn, it gives the picture drawn before it was frozen (stretched when
// another size is asked for). A viewer frozen before it was ever drawn is
// drawn once, as it is then.
class CViewerRenderer {
public:
    // Largest width or height accepted.
    static const int kMaxSize = 16384;

    bool Render(IViewer* viewer, int width, int height, RenderImage& image, std::string& error);
    bool RenderToPng(IViewer* viewer, const std::string& path, int width, int height, std::string& error);
    // Drops the kept picture of a viewer, to be called before the viewer is
    // destroyed (another viewer may later get its address).
    void Forget(IViewer* viewer);
    bool HasImage(IViewer* viewer) const { return m_last.count(viewer) != 0; }

private:
    std::map<IViewer*, RenderImage> m_last;
};

// The process-wide renderer the host draws its snapshots with.
CViewerRenderer& AfxGetViewerRenderer();
bool RenderViewerToPng(IViewer* viewer, const std::string& path, int width, int height, std::string& error);
