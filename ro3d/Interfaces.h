// Abstract interfaces of the viewer engine. Every interface derives
// virtually from IDVInterface, so that GetInterface(name) can hand out an
// IDVInterface* that callers convert with dynamic_cast.
#pragma once

#include <vector>

#include "AUptr.h"
#include "afxstr.h"

class IViewer;
class IVisObject;
class ktModel;
class ktPropertyManager;
class ktWellManager;
struct COLORPALETTE;

class IDVInterface {
public:
    virtual ~IDVInterface() = default;
};

class IVisObjectTree : public virtual IDVInterface {
public:
    // The visual object of that name anywhere in the tree, or null.
    virtual IVisObject* FindVisObject(const CString& name, bool recursive) = 0;
};

// Colour-map side of every visual object.
class IColormapObj : public virtual IDVInterface {
public:
    // Replaces the object's palette by a copy of the one given, all fields
    // included (name, points, ranges, logarithmic flag).
    virtual void SetColorPalette(const COLORPALETTE& palette) = 0;
};

class IVisObject : public virtual IColormapObj {
public:
    virtual CString GetName() const = 0;
    // Removes the object with its children from its viewer and destroys it.
    virtual void Delete() = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual bool IsVisible() const = 0;
    // Puts the object into the viewer's object tree; false when it cannot be.
    virtual bool AddToViewer(IViewer* viewer) = 0;
    virtual IDVInterface* GetInterface(const CString& name) = 0;
};

class ITopObj : public virtual IDVInterface {
public:
    virtual IDVInterface* GetInterface(const CString& name) = 0;
    virtual void SetScale(float x, float y, float z) = 0;
    virtual void EnableSingleColorMode(bool enable) = 0;
    virtual void SetSingleColor(int color) = 0;
    virtual void SetFadeColor(int c0, int c1, int c2, int c3) = 0;
    virtual void Normalize() = 0;
    virtual IVisObjectTree* GetVisObjectTree() = 0;
};

// The IJK box of a model display, 0-based cell indices, both ends included.
struct IJKExtents {
    int iFrom = 0, jFrom = 0, kFrom = 0;
    int iTo = 0, jTo = 0, kTo = 0;
};

class ktSCResult;

// The display of one model in a viewer; the objects it creates (slices,
// isosurfaces, wells, legend, title, axes) are its children in the tree.
class IModelGroupObj : public virtual IDVInterface {
public:
    virtual IDVInterface* GetInterface(const CString& name) = 0;
    // The Add operations create a child of that name; 0 when the viewer
    // already has an object of the name or the object cannot be made.
    virtual int AddIJKSlice(const CString& name) = 0;
    virtual int AddIsosurface(const CString& name) = 0;
    virtual int AddIsovolume(const CString& name) = 0;
    virtual int AddWellObject(const CString& name) = 0;
    virtual int AddRSlice(const CString& name) = 0;
    // The faces of the model's faults, coloured by the transmissibility of
    // the non-neighbour connections across them.
    virtual int AddFaultFaces(const CString& name) = 0;
    virtual void ShowAxis3D(bool show) = 0;
    virtual void ShowLegend(bool show) = 0;
    virtual int AddTitle() = 0;
    virtual IVisObject* GetVisObject() = 0;
    virtual void SetActivePropertyManagerIndex(int index) = 0;
    virtual AUptr<ktPropertyManager> GetActivePropertyManager() = 0;
    virtual AUptr<ktWellManager> GetWellManager() = 0;
    virtual void SetIJKExtents(const IJKExtents& extents) = 0;
    virtual void EnableExtents(bool enable) = 0;
    // The model's local grids that are not shown in place of the cells
    // they refine (by name; the others are shown).
    virtual void SetHiddenLocalGrids(const std::vector<CString>& names) = 0;
    // Selection result of a kind: 0 all cells, 1 region of interest,
    // 2 IJK selection, 3 the user's special region; null for other kinds.
    virtual ktSCResult* GetSCResult(int kind) = 0;
    // Tells the display that data changed; the flags say what (16: cell
    // property values, 1: well names).
    virtual void UpdateData(int what) = 0;
    virtual ktModel* GetModel() = 0;
};

class ICamera : public virtual IDVInterface {
public:
    virtual void SetPerspective(bool on, float fieldOfView) = 0;
    virtual void SetNormalizeFactor(float factor) = 0;
    virtual void EnableAutoNormalize(bool enable) = 0;
};

class ILight : public virtual IDVInterface {
public:
    // Light types: 0 directional (front), 3 bidirectional (front and back).
    virtual void EnableLight(int light, bool enable) = 0;
    virtual void SetLightType(int light, int type) = 0;
};

class IEditorObject : public virtual IDVInterface {
public:
    // Binds the editor to the object its later calls change.
    virtual void SetObject(IVisObject* object) = 0;
    virtual void EnableAlternateObject(bool enable) = 0;
    virtual void SetCacheSize(int size) = 0;
    virtual void SetLineJitter(int jitter, int index) = 0;
    virtual void SetModes(int m1, int m2, int m3, int m4, int m5, int m6, int index) = 0;
    virtual void GetModes(int& m1, int& m2, int& m3, int& m4, int& m5, int& m6, int index) = 0;
    virtual void SetLineWidth(int width) = 0;
    virtual void EnableLineSmooth(bool enable) = 0;
    virtual void SetOpacity(float opacity) = 0;
    virtual void SetColor(int color) = 0;
};

class IEditorTransform : public virtual IDVInterface {
public:
    enum mode { MODE_ROTATE = 0, MODE_TRANSLATE = 1, MODE_SCALE = 2, MODE_SELECT = 3, MODE_PICK = 4 };
    // Actions: 1 fit the scene to the window, 2 centre the scene,
    // 3 reset rotation, scale and centre (reset-normalise-centre).
    enum action { ACTION_FIT = 1, ACTION_CENTER = 2, ACTION_RESET = 3 };
    virtual void SetMode(mode value) = 0;
    virtual void DoAction(int action) = 0;
};

class IEditorRotateScale : public virtual IDVInterface {
public:
    // Angles in degrees about the x, y and z axes.
    virtual void Rotate(float x, float y, float z) = 0;
    virtual void SetCenter(float x, float y, float z) = 0;
};

class IViewer : public virtual IDVInterface {
public:
    virtual CString GetName() const = 0;
    virtual void Freeze(bool freeze) = 0;
    virtual bool IsFrozen() const = 0;
    virtual void Refresh() = 0;
    virtual ITopObj* GetTopObj() = 0;
    virtual ICamera* GetCamera() = 0;
    virtual ILight* GetLight() = 0;
    // The object editor; when an object is given the editor is bound to it.
    virtual IEditorObject* GetObjectEditor(IVisObject* object = nullptr) = 0;
    virtual IEditorTransform* GetTransformEditor() = 0;
    virtual IEditorRotateScale* GetRotateScaleEditor() = 0;
};
