// A headless viewer: its top object with the object tree, camera, lights,
// editors, freeze state and redraw count.
#pragma once

#include <memory>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Interfaces.h"
#include "VisObject.h"

class CViewer;

// State of a viewer's scene as a whole, together with the object tree, which is held by value and
// so lives exactly as long as this object.
class CTopObj : public virtual ITopObj {
public:
    // The viewer pointer goes on to the tree root, which is how an object in the tree finds its
    // viewer.
    explicit CTopObj(CViewer* viewer);
    IDVInterface* GetInterface(const CString& name) override;
    void SetScale(float x, float y, float z) override;
    void EnableSingleColorMode(bool enable) override { m_singleColorMode = enable; }
    void SetSingleColor(int color) override { m_singleColor = color; }
    void SetFadeColor(int c0, int c1, int c2, int c3) override;
    // Only counts the calls; neither scale nor camera changes.
    void Normalize() override { ++m_normalizeCount; }
    IVisObjectTree* GetVisObjectTree() override { return &m_tree; }

    CVisObjectTree& Tree() { return m_tree; }
    const float* GetScale() const { return m_scale; }
    bool IsSingleColorMode() const { return m_singleColorMode; }
    int GetSingleColor() const { return m_singleColor; }
    const int* GetFadeColors() const { return m_fade; }
    int GetNormalizeCount() const { return m_normalizeCount; }
    void WriteState(nlohmann::json& out) const;

private:
    CVisObjectTree m_tree;
    float m_scale[3] = {1, 1, 1};
    bool m_singleColorMode = true;
    int m_singleColor = 0x000000;
    int m_fade[4] = {0x000000, 0x000000, 0x404080, 0x404080};
    int m_normalizeCount = 0;
};

// Plain storage for the view settings: values are taken as given, with no range check.
class CCamera : public virtual ICamera {
public:
    void SetPerspective(bool on, float fieldOfView) override {
        m_perspective = on;
        m_fieldOfView = fieldOfView;
    }
    void SetNormalizeFactor(float factor) override { m_normalizeFactor = factor; }
    void EnableAutoNormalize(bool enable) override { m_autoNormalize = enable; }

    bool IsPerspective() const { return m_perspective; }
    float GetFieldOfView() const { return m_fieldOfView; }
    float GetNormalizeFactor() const { return m_normalizeFactor; }
    bool IsAutoNormalize() const { return m_autoNormalize; }
    // Zoom of the view; the transform editor's fit and reset set it back to 1.
    float zoom = 1.0f;
    void WriteState(nlohmann::json& out) const;

private:
    bool m_perspective = false;
    float m_fieldOfView = 45.0f;
    float m_normalizeFactor = 1.0f;
    bool m_autoNormalize = false;
};

// A fixed set of lights addressed by number, from 0 to kLights - 1; setters and getters check the
// number before touching the arrays.
class CLight : public virtual ILight {
public:
    static const int kLights = 2;
    void EnableLight(int light, bool enable) override;
    void SetLightType(int light, int type) override;
    bool IsEnabled(int light) const { return light >= 0 && light < kLights && m_enabled[light]; }
    // A number outside the range gives -1, where a light not changed yet gives 0.
    int GetType(int light) const { return light >= 0 && light < kLights ? m_type[light] : -1; }
    void WriteState(nlohmann::json& out) const;

private:
    bool m_enabled[kLights] = {true, true};
    int m_type[kLights] = {0, 0};
};

// Changes the style of the object it is bound to; unbound calls change
// nothing.
class CObjectEditor : public virtual IEditorObject {
public:
    // An object that is not a CVisObject, null included, fails the cast and leaves the editor
    // unbound. CViewer::GetObjectEditor filters null out beforehand, so there a null keeps the
    // binding.
    void SetObject(IVisObject* object) override { m_object = dynamic_cast<CVisObject*>(object); }
    void EnableAlternateObject(bool enable) override;
    void SetCacheSize(int size) override;
    void SetLineJitter(int jitter, int index) override;
    void SetModes(int m1, int m2, int m3, int m4, int m5, int m6, int index) override;
    void GetModes(int& m1, int& m2, int& m3, int& m4, int& m5, int& m6, int index) override;
    void SetLineWidth(int width) override;
    void EnableLineSmooth(bool enable) override;
    void SetOpacity(float opacity) override;
    void SetColor(int color) override;

    CVisObject* GetObject() const { return m_object; }
    // Compares first, so deleting some other object leaves the binding alone.
    void Unbind(CVisObject* object) {
        if (m_object == object) m_object = nullptr;
    }

private:
    // Not owned. CVisObject::Delete reports the objects of an attached subtree to the viewer
    // before destroying them, which clears this pointer in time.
    CVisObject* m_object = nullptr;
};

// Turns fit, centre and reset actions into changes on other parts of the same viewer, and keeps a
// list of the actions it was given.
class CTransformEditor : public virtual IEditorTransform {
public:
    explicit CTransformEditor(CViewer* viewer) : m_viewer(viewer) {}
    void SetMode(mode value) override { m_mode = value; }
    void DoAction(int action) override;
    int GetMode() const { return m_mode; }
    const std::vector<int>& GetActions() const { return m_actions; }
    void WriteState(nlohmann::json& out) const;

private:
    // Not owned; the viewer holds this editor as a member and so outlives it.
    CViewer* m_viewer;
    int m_mode = MODE_ROTATE;
    std::vector<int> m_actions;
};

class CRotateScaleEditor : public virtual IEditorRotateScale {
public:
    void Rotate(float x, float y, float z) override;
    void SetCenter(float x, float y, float z) override;
    void Reset();
    const float* GetRotation() const { return m_rotation; }
    const float* GetCenter() const { return m_center; }
    void WriteState(nlohmann::json& out) const;

private:
    float m_rotation[3] = {0, 0, 0};
    float m_center[3] = {0, 0, 0};
};

// Owns its parts by value and offers each twice: through the interface pointers that callers of
// IViewer use, and through references to the concrete classes, which the transform editor needs
// for members such as zoom and Reset.
class CViewer : public virtual IViewer {
public:
    explicit CViewer(const CString& name);
    ~CViewer() override;

    CString GetName() const override { return m_name; }
    // Only sets the flag: refreshes made while frozen are not made up for when it is lifted.
    void Freeze(bool freeze) override { m_frozen = freeze; }
    bool IsFrozen() const override { return m_frozen; }
    void Refresh() override;
    ITopObj* GetTopObj() override { return &m_top; }
    ICamera* GetCamera() override { return &m_camera; }
    ILight* GetLight() override { return &m_light; }
    IEditorObject* GetObjectEditor(IVisObject* object = nullptr) override;
    IEditorTransform* GetTransformEditor() override { return &m_transform; }
    IEditorRotateScale* GetRotateScaleEditor() override { return &m_rotateScale; }

    CTopObj& Top() { return m_top; }
    CCamera& Camera() { return m_camera; }
    CLight& Light() { return m_light; }
    CObjectEditor& ObjectEditor() { return m_editor; }
    CTransformEditor& TransformEditor() { return m_transform; }
    CRotateScaleEditor& RotateScaleEditor() { return m_rotateScale; }
    // Refresh calls, and those that redrew (the viewer was not frozen).
    int GetRefreshCount() const { return m_refreshCount; }
    int GetRedrawCount() const { return m_redrawCount; }

    // Called for every object of a subtree that is about to be destroyed.
    void OnObjectDeleted(CVisObject* object) { m_editor.Unbind(object); }
    void WriteState(nlohmann::json& out) const;

private:
    CString m_name;
    bool m_frozen = false;
    int m_refreshCount = 0;
    int m_redrawCount = 0;
    // Members are destroyed in reverse order, so the object editor and its raw pointer go before
    // the tree frees the objects.
    CTopObj m_top;
    CCamera m_camera;
    CLight m_light;
    CObjectEditor m_editor;
    CTransformEditor m_transform;
    CRotateScaleEditor m_rotateScale;
};
