/*
 * Keeps visual objects in a tree where a parent owns its children through unique pointers and a
 * child points back without owning. A detached object is held through the AVS3D functions instead,
 * so adding, refusing and moving an object are transfers of ownership. The viewer is not stored in
 * an object but found by walking up to the root, so it follows from the place in the tree.
 * AddToViewer detaches and then calls AddChild, which checks the name against the whole tree, and
 * WriteState recurses over the same child lists.
 */
#include "VisObject.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "AVS3D.h"
#include "IColormap.h"
#include "Viewer.h"

CVisObject::CVisObject(const CString& kind, const CString& name) : m_kind(kind), m_name(name) {}

CVisObject::~CVisObject() = default;

CViewer* CVisObject::GetViewer() const {
    const CVisObject* node = this;
    while (node->m_parent) node = node->m_parent;
    // A plain object answers null here, so a detached subtree has no viewer; the tree root returns
    // its own.
    return node->OwnerViewer();
}

void CVisObject::ForEachInSubtree(void (*visit)(CVisObject*, void*), void* context) {
    visit(this, context);
    for (auto& child : m_children) child->ForEachInSubtree(visit, context);
}

void CVisObject::Delete() {
    // Done while the object is still attached, since GetViewer needs the parent chain, and before
    // anything is destroyed, so that the object editor drops its pointer.
    if (CViewer* viewer = GetViewer())
        ForEachInSubtree([](CVisObject* object, void* v) { static_cast<CViewer*>(v)->OnObjectDeleted(object); },
                         viewer);
    // Dropping the owning pointer destroys this object and its children.
    if (m_parent)
        m_parent->DetachChild(this);
    else
        AVS3D::ReleaseDetached(this);
}

bool CVisObject::AddToViewer(IViewer* viewer) {
    auto* target = dynamic_cast<CViewer*>(viewer);
    if (!target || GetViewer() == target) return false;
    // From here on self owns the object and its old holder has let go of it. A name clash below
    // therefore leaves it detached, not back under its old parent.
    std::unique_ptr<CVisObject> self = m_parent ? m_parent->DetachChild(this) : AVS3D::TakeDetached(this);
    if (!self) return false;
    // A cast across from the interface to the other base of CVisObjectTree, which has AddChild.
    auto* root = dynamic_cast<CVisObject*>(target->GetTopObj()->GetVisObjectTree());
    if (root->AddChild(std::move(self))) return true;
    return false;
}

IDVInterface* CVisObject::GetInterface(const CString& name) { return QueryInterface(name); }

void CVisObject::SetColorPalette(const COLORPALETTE& palette) {
    // Assigning into the existing palette keeps a pointer from GetColorPalette valid after later
    // calls.
    if (m_palette)
        *m_palette = palette;
    else
        m_palette = std::make_unique<COLORPALETTE>(palette);
}

IDVInterface* CVisObject::QueryInterface(const CString& name) {
    if (name == "IVisObject" || name == "IColormapObj") return static_cast<IVisObject*>(this);
    return nullptr;
}

// Searches depth first below this object and does not test the object's own name, which is why
// AddChild compares the root separately.
CVisObject* CVisObject::FindByName(const CString& name, bool recursive) {
    for (auto& child : m_children) {
        if (child->m_name == name) return child.get();
        if (recursive)
            if (CVisObject* found = child->FindByName(name, true)) return found;
    }
    return nullptr;
}

bool CVisObject::AddChild(std::unique_ptr<CVisObject> child) {
    CVisObject* root = this;
    while (root->m_parent) root = root->m_parent;
    // The whole tree is searched, not just the siblings; under a viewer the root's own name,
    // ObjectTree, is taken as well.
    if (root->m_name == child->m_name || root->FindByName(child->m_name, true)) {
        // The child was already taken from where it was; the caller's
        // refusal path must not lose it, so it goes back to the engine.
        AVS3D::KeepDetached(std::move(child));
        return false;
    }
    child->m_parent = this;
    m_children.push_back(std::move(child));
    return true;
}

std::unique_ptr<CVisObject> CVisObject::DetachChild(CVisObject* child) {
    auto it = std::find_if(m_children.begin(), m_children.end(),
                           [child](const std::unique_ptr<CVisObject>& p) { return p.get() == child; });
    if (it == m_children.end()) return nullptr;
    // Moved out before the erase, which would otherwise destroy the object along with its slot.
    std::unique_ptr<CVisObject> owned = std::move(*it);
    m_children.erase(it);
    // Without this GetViewer would still walk up into the old tree.
    owned->m_parent = nullptr;
    return owned;
}

void CVisObject::WriteState(nlohmann::json& out) const {
    out["name"] = m_name.str();
    out["kind"] = m_kind.str();
    out["visible"] = m_visible;
    out["style"] = {{"modes", std::vector<int>(m_style.modes, m_style.modes + 6)},
                    {"opacity", m_style.opacity},
                    {"lineWidth", m_style.lineWidth},
                    {"lineSmooth", m_style.lineSmooth},
                    {"lineJitter", m_style.lineJitter},
                    {"color", m_style.color},
                    {"cacheSize", m_style.cacheSize},
                    {"alternateObject", m_style.alternateObject}};
    if (m_palette) {
        nlohmann::json points = nlohmann::json::array();
        const CArray<CONTROLPOINT>& controlPoints = m_palette->GetControlPoints();
        for (int i = 0; i < controlPoints.GetSize(); ++i)
            points.push_back({{"position", controlPoints[i].fPosition},
                              {"color", std::vector<int>(controlPoints[i].byColor, controlPoints[i].byColor + 8)}});
        out["palette"] = {{"name", m_palette->GetPaletteName().str()},
                          {"colorMode", m_palette->GetColorMode()},
                          {"discrete", m_palette->IsDescret()},
                          {"controlPoints", points},
                          {"decimals", m_palette->GetDecimals()},
                          {"normalDataLeft", m_palette->GetNormalDataLeft()},
                          {"normalDataRight", m_palette->GetNormalDataRight()},
                          {"logarithmic", m_palette->IsLogarithmic() != 0},
                          {"defaultMin", m_palette->GetDefaultMin()},
                          {"defaultMax", m_palette->GetDefaultMax()}};
    }
    nlohmann::json settings = nlohmann::json::object();
    WriteSettings(settings);
    // Left out for kinds that write no settings of their own.
    if (!settings.empty()) out["settings"] = settings;
    nlohmann::json children = nlohmann::json::array();
    for (const auto& child : m_children) {
        nlohmann::json entry;
        child->WriteState(entry);
        children.push_back(entry);
    }
    out["children"] = children;
}

void CVisObject::WriteSettings(nlohmann::json&) const {}

IVisObject* CVisObjectTree::FindVisObject(const CString& name, bool recursive) {
    return FindByName(name, recursive);
}

IDVInterface* CVisObjectTree::QueryInterface(const CString& name) {
    if (name == "IVisObjectTree") return static_cast<IVisObjectTree*>(this);
    return CVisObject::QueryInterface(name);
}
