// Concrete visual objects of the headless engine: a named node of a viewer's
// object tree that owns its children.
#pragma once

#include <memory>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Interfaces.h"

class CViewer;

// What the object editor changes on the object it is bound to. Display mode
// 3 is the shading: 1 wireframe, 2 flat without lighting, 4 lit, 5 points.
struct VisObjectStyle {
    int modes[6] = {1, 0, 4, 0, 0, 0};
    float opacity = 1.0f;
    int lineWidth = 1;
    bool lineSmooth = false;
    int lineJitter = 0;
    int color = 0xFFFFFF;
    int cacheSize = 0;
    bool alternateObject = false;
};

class CVisObject : public virtual IVisObject {
public:
    CVisObject(const CString& kind, const CString& name);
    ~CVisObject() override;
    CVisObject(const CVisObject&) = delete;
    CVisObject& operator=(const CVisObject&) = delete;

    CString GetName() const override { return m_name; }
    void Delete() override;
    void SetVisible(bool visible) override { m_visible = visible; }
    bool IsVisible() const override { return m_visible; }
    bool AddToViewer(IViewer* viewer) override;
    IDVInterface* GetInterface(const CString& name) override;
    void SetColorPalette(const COLORPALETTE& palette) override;

    const CString& GetKind() const { return m_kind; }
    CVisObject* GetParent() const { return m_parent; }
    // The viewer whose tree holds the object, or null while it is detached.
    CViewer* GetViewer() const;
    VisObjectStyle& Style() { return m_style; }
    const VisObjectStyle& Style() const { return m_style; }
    // The palette last given to SetColorPalette, or null before the first.
    const COLORPALETTE* GetColorPalette() const { return m_palette.get(); }

    CVisObject* FindByName(const CString& name, bool recursive);
    // Takes ownership of the child; false when the viewer already has an
    // object of that name.
    bool AddChild(std::unique_ptr<CVisObject> child);
    std::unique_ptr<CVisObject> DetachChild(CVisObject* child);
    const std::vector<std::unique_ptr<CVisObject>>& GetChildren() const { return m_children; }

    void WriteState(nlohmann::json& out) const;

protected:
    // Kind-specific interfaces and settings; subclasses call the base.
    virtual IDVInterface* QueryInterface(const CString& name);
    virtual void WriteSettings(nlohmann::json& out) const;
    // The tree root answers for the viewer that owns it.
    virtual CViewer* OwnerViewer() const { return nullptr; }

private:
    void ForEachInSubtree(void (*visit)(CVisObject*, void*), void* context);

    CString m_kind;
    CString m_name;
    bool m_visible = true;
    VisObjectStyle m_style;
    std::unique_ptr<COLORPALETTE> m_palette;
    CVisObject* m_parent = nullptr;
    std::vector<std::unique_ptr<CVisObject>> m_children;
};

// Root of a viewer's object tree; itself a visual object.
class CVisObjectTree : public CVisObject, public virtual IVisObjectTree {
public:
    explicit CVisObjectTree(CViewer* viewer) : CVisObject("tree", "ObjectTree"), m_viewer(viewer) {}
    IVisObject* FindVisObject(const CString& name, bool recursive) override;

protected:
    IDVInterface* QueryInterface(const CString& name) override;
    CViewer* OwnerViewer() const override { return m_viewer; }

private:
    CViewer* m_viewer;
};
