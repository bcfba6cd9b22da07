/*
 * Holds viewer state that is set through the interfaces and written out as JSON; nothing here
 * draws. CViewer owns the top object, camera, lights and editors as members, and its WriteState
 * gives the parts a key of the output to fill, with the object editor reduced to the name of its
 * object. Two parts reach further: the transform editor acts on camera, scale and rotation through
 * its viewer pointer, and the object editor writes into the style of the bound object, so an
 * object has to be bound before style calls have an effect.
 */
#include "Viewer.h"

#include <nlohmann/json.hpp>

CTopObj::CTopObj(CViewer* viewer) : m_tree(viewer) {}

IDVInterface* CTopObj::GetInterface(const CString& name) {
    if (name == "ITopObj") return static_cast<ITopObj*>(this);
    return nullptr;
}

void CTopObj::SetScale(float x, float y, float z) {
    m_scale[0] = x;
    m_scale[1] = y;
    m_scale[2] = z;
}

void CTopObj::SetFadeColor(int c0, int c1, int c2, int c3) {
    m_fade[0] = c0;
    m_fade[1] = c1;
    m_fade[2] = c2;
    m_fade[3] = c3;
}

void CTopObj::WriteState(nlohmann::json& out) const {
    out["scale"] = {m_scale[0], m_scale[1], m_scale[2]};
    out["singleColorMode"] = m_singleColorMode;
    out["singleColor"] = m_singleColor;
    out["fadeColors"] = {m_fade[0], m_fade[1], m_fade[2], m_fade[3]};
    out["normalizeCount"] = m_normalizeCount;
    m_tree.WriteState(out["objectTree"]);
}

void CCamera::WriteState(nlohmann::json& out) const {
    out = {{"perspective", m_perspective},
           {"fieldOfView", m_fieldOfView},
           {"normalizeFactor", m_normalizeFactor},
           {"autoNormalize", m_autoNormalize},
           {"zoom", zoom}};
}

// Lights are numbered from 0, so with kLights at 2 the numbers 0 and 1 are accepted and -1 or 2
// changes nothing.
void CLight::EnableLight(int light, bool enable) {
    if (light >= 0 && light < kLights) m_enabled[light] = enable;
}

void CLight::SetLightType(int light, int type) {
    if (light >= 0 && light < kLights) m_type[light] = type;
}

void CLight::WriteState(nlohmann::json& out) const {
    out = nlohmann::json::array();
    for (int i = 0; i < kLights; ++i) out.push_back({{"enabled", m_enabled[i]}, {"type", m_type[i]}});
}

void CObjectEditor::EnableAlternateObject(bool enable) {
    if (m_object) m_object->Style().alternateObject = enable;
}
void CObjectEditor::SetCacheSize(int size) {
    if (m_object) m_object->Style().cacheSize = size;
}
void CObjectEditor::SetLineJitter(int jitter, int) {
    if (m_object) m_object->Style().lineJitter = jitter;
}
void CObjectEditor::SetModes(int m1, int m2, int m3, int m4, int m5, int m6, int) {
    if (!m_object) return;
    int* modes = m_object->Style().modes;
    modes[0] = m1;
    modes[1] = m2;
    modes[2] = m3;
    modes[3] = m4;
    modes[4] = m5;
    modes[5] = m6;
}
// Without a bound object the caller gets the modes a new object starts with, 1 0 4 0 0 0, so the
// six outputs are set either way.
void CObjectEditor::GetModes(int& m1, int& m2, int& m3, int& m4, int& m5, int& m6, int) {
    static const VisObjectStyle defaults;
    const int* modes = m_object ? m_object->Style().modes : defaults.modes;
    m1 = modes[0];
    m2 = modes[1];
    m3 = modes[2];
    m4 = modes[3];
    m5 = modes[4];
    m6 = modes[5];
}
void CObjectEditor::SetLineWidth(int width) {
    if (m_object) m_object->Style().lineWidth = width;
}
void CObjectEditor::EnableLineSmooth(bool enable) {
    if (m_object) m_object->Style().lineSmooth = enable;
}
void CObjectEditor::SetOpacity(float opacity) {
    if (m_object) m_object->Style().opacity = opacity;
}
void CObjectEditor::SetColor(int color) {
    if (m_object) m_object->Style().color = color;
}

// The action is recorded before it is looked at, so WriteState also lists those the switch does
// not handle.
void CTransformEditor::DoAction(int action) {
    m_actions.push_back(action);
    switch (action) {
        case ACTION_FIT: m_viewer->Camera().zoom = 1.0f; break;
        case ACTION_CENTER: m_viewer->RotateScaleEditor().SetCenter(0, 0, 0); break;
        // Rotation, centre, scale and zoom go back to their starting values; the editing mode and
        // the recorded actions stay.
        case ACTION_RESET:
            m_viewer->RotateScaleEditor().Reset();
            m_viewer->Top().SetScale(1, 1, 1);
            m_viewer->Camera().zoom = 1.0f;
            break;
        default: break;
    }
}

void CTransformEditor::WriteState(nlohmann::json& out) const {
    out = {{"mode", m_mode}, {"actions", m_actions}};
}

// Amounts add up and are not wrapped: turning x by 200 twice leaves 400.
void CRotateScaleEditor::Rotate(float x, float y, float z) {
    m_rotation[0] += x;
    m_rotation[1] += y;
    m_rotation[2] += z;
}

void CRotateScaleEditor::SetCenter(float x, float y, float z) {
    m_center[0] = x;
    m_center[1] = y;
    m_center[2] = z;
}

void CRotateScaleEditor::Reset() {
    for (int i = 0; i < 3; ++i) m_rotation[i] = m_center[i] = 0;
}

void CRotateScaleEditor::WriteState(nlohmann::json& out) const {
    out = {{"rotation", {m_rotation[0], m_rotation[1], m_rotation[2]}},
           {"center", {m_center[0], m_center[1], m_center[2]}}};
}

// The parts receive a pointer to a viewer still under construction, so their constructors may
// store it but must not call through it.
CViewer::CViewer(const CString& name) : m_name(name), m_top(this), m_transform(this) {}

CViewer::~CViewer() = default;

void CViewer::Refresh() {
    ++m_refreshCount;
    if (!m_frozen) ++m_redrawCount;
}

// Null leaves the binding as it was, so a caller can fetch the editor again without naming the
// object.
IEditorObject* CViewer::GetObjectEditor(IVisObject* object) {
    if (object) m_editor.SetObject(object);
    return &m_editor;
}

void CViewer::WriteState(nlohmann::json& out) const {
    out["name"] = m_name.str();
    out["frozen"] = m_frozen;
    out["refreshCount"] = m_refreshCount;
    out["redrawCount"] = m_redrawCount;
    m_camera.WriteState(out["camera"]);
    m_light.WriteState(out["lights"]);
    m_transform.WriteState(out["transformEditor"]);
    m_rotateScale.WriteState(out["rotateScaleEditor"]);
    m_top.WriteState(out["topObject"]);
    const CVisObject* bound = m_editor.GetObject();
    // Both branches are made json values because the conditional needs one common type; an unbound
    // editor is written as null.
    out["objectEditorBoundTo"] = bound ? nlohmann::json(bound->GetName().str()) : nlohmann::json(nullptr);
}
