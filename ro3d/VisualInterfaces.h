// Interfaces of the objects a model display creates on itself: IJK slices,
// isosurfaces, isovolumes, arbitrary slices, the legend and the font of the
// objects that draw text. Each is reached through GetInterface of the
// object by the name of the interface.
#pragma once

#include "Interfaces.h"
#include "afxtempl.h"

// A point of an arbitrary slice's polyline, in the model's horizontal
// coordinates.
struct Point2f {
    float x = 0.0f;
    float y = 0.0f;
    Point2f() = default;
    Point2f(float px, float py) : x(px), y(py) {}
};

class IModelIJKSlice : public virtual IDVInterface {
public:
    // Axis numbers: 0 I, 1 J, 2 K. Other axes change nothing.
    virtual void SetSlices(const CArray<int>& indices, int axis) = 0;
    virtual void EnableSlices(bool enable, int axis) = 0;
    virtual void SetIJCombineType(int type) = 0;
    virtual void SetKCombineType(int type) = 0;
    virtual void EnableUsingNodeData(bool enable) = 0;
    // The two parts of the slice; present as long as the slice exists.
    virtual IVisObject* GetSurfaceObj() = 0;
    virtual IVisObject* GetOutlineObj() = 0;
};

class IModelIsosurface : public virtual IDVInterface {
public:
    virtual void SetIsoLevel(float level) = 0;
};

class IModelIsovolume : public virtual IDVInterface {
public:
    // The two bounding values, kept in the order given.
    virtual void SetIsoLevels(float first, float second) = 0;
};

class IModelRSlice : public virtual IDVInterface {
public:
    virtual void SetRLine(const CArray<Point2f>& points) = 0;
    virtual void SetThickness(float thickness) = 0;
};

class ILegendObj : public virtual IDVInterface {
public:
    // Two corners in window fractions (0 to 1), first then second.
    virtual void SetPosition(const float first[2], const float second[2]) = 0;
    // 0 vertical, 1 horizontal; other values are kept as given.
    virtual void SetDirection(int direction) = 0;
    virtual void SetTextColor(int color) = 0;
};

class IFontSet : public virtual IDVInterface {
public:
    virtual void SetFontName(const CString& name) = 0;
    // Style bits: 1 bold, 2 italic.
    virtual void SetFontStyle(int style) = 0;
    // Size in points.
    virtual void SetFontSize(int size) = 0;
    virtual void SetFontColor(int color) = 0;
    virtual void EnableUnderLine(bool enable) = 0;
    virtual void EnableDropShadow(bool enable) = 0;
};
