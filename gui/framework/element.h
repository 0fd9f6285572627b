// The element: the view node of the graphical front end. A rectangle with position, size, colours,
// alpha, rotation, an optional image and a pixel cache, children, and a delegate widget that draws it
// and handles its events. Elements form one tree under the root widget's screen element; a parent owns
// its children through their reference counts.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "gui/canvas/canvas.h"
#include "gui/framework/ref_counted.h"

class CWidget;
class CElement;
class COffscreenSurface;

// Watcher event bits. 17 and 18 share bits with 1, 2 and 16, and watchers rely on that overlap.
constexpr uint64_t WATCH_X_CHANGED = 1;
constexpr uint64_t WATCH_Y_CHANGED = 2;
constexpr uint64_t WATCH_WIDTH_CHANGED = 4;
constexpr uint64_t WATCH_HEIGHT_CHANGED = 8;
constexpr uint64_t WATCH_MARKED_FOR_LAYOUT = 16;
// 16 | 1, so it also matches masks for an x change or a layout mark.
constexpr uint64_t WATCH_BROUGHT_TO_FRONT = 17;
// 16 | 2, so it also matches masks for a y change or a layout mark. As 17 & 18 is 16, a mask made
// for either of these two matches the other as well.
constexpr uint64_t WATCH_CONTENT_CHANGED = 18;

// One set of values serves both axes. Elements start with ALIGN_NONE on each.
enum ELEMENT_ALIGN : int32_t {
    ALIGN_START = 0,
    ALIGN_CENTRE = 1,
    ALIGN_END = 2,
    ALIGN_NONE = 3,
};

// A reference-counted callback told about changes of the elements it watches.
class IElementWatcher {
public:
    // AddWatcher takes one reference; RemoveWatcher or the element's destructor gives it back.
    virtual void AddRef() = 0;
    virtual void Release() = 0;
    // bits is the event as it was sent, not cut down to the watcher's mask, so an implementation
    // may see bits it did not ask for.
    virtual void Notify(CElement* element, uint64_t bits) = 0;

protected:
    // Neither public nor virtual: an object cannot be deleted through this interface, only let go
    // through Release.
    ~IElementWatcher() = default;
};

// An element's layout model (a container's row or column layout).
class ILayoutObserver {
public:
    // Called once when the observer is attached, then after changes of the element's size,
    // visibility or content.
    virtual void ElementChanged(CElement* element) = 0;
    virtual void ChildAdded(CElement* parent, CElement* child) = 0;
    // Sent after the child is unlinked but before the parent's reference is dropped, so the child
    // is valid during the call. Take a reference to use it for longer.
    virtual void ChildRemoved(CElement* parent, CElement* child) = 0;
    virtual void AddRef() = 0;
    virtual void Release() = 0;

protected:
    ~ILayoutObserver() = default;
};

// Everything that keeps a borrowed element pointer outside the tree (focus list, timers, the
// compositor's current page, the pointer capture) registers here and forgets the element when it dies.
class IElementForgetter {
public:
    // The element is being destroyed: compare the pointer and drop it, since a reference taken now
    // would not keep it alive.
    virtual void ForgetElement(CElement* element) = 0;

protected:
    ~IElementForgetter() = default;
};
void RegisterElementForgetter(IElementForgetter* forgetter);
void UnregisterElementForgetter(IElementForgetter* forgetter);

// Lives on the heap only: constructor and destructor are private, so elements come from Create and
// go through Release. Children, watchers and the layout observer are held by reference; the
// parent, delegate, origin and focus pointers are not.
class CElement {
public:
    // Appends the new element to the parent (which then holds the only reference); without a parent the
    // caller holds it.
    static CElement* Create(CElement* parent);

    void AddRef() { ++m_referenceCount; }
    void Release();
    int32_t ReferenceCount() const { return m_referenceCount; }

    // Position and tree.
    int32_t GetScreenX() const { return m_screenX; }
    int32_t GetScreenY() const { return m_screenY; }
    // The distance from this element to the other: at screen x 100, with the other at 130, the
    // result is 30. Swapping the two gives -30.
    int32_t GetXRelativeTo(const CElement* other) const { return other->m_screenX - m_screenX; }
    int32_t GetYRelativeTo(const CElement* other) const { return other->m_screenY - m_screenY; }
    uint32_t GetEffectiveAlpha() const;
    CElement* GetParent() const { return m_parent; }
    // AddChild calls this. On its own it changes neither the sibling lists nor the reference
    // count.
    void SetParent(CElement* parent);
    CWidget* GetDelegate() const { return m_delegate; }
    void SetDelegate(CWidget* widget);
    CElement* AddChild(CElement* child);
    void NotifyChildAdded(CElement* child);
    void RemoveChild(CElement* child);
    void MoveChildToEnd(CElement* child);
    void BringToFront();
    void MoveChildToStart(CElement* child);
    void SendToBack();
    // Removes this element from its parent; it is destroyed when that was its last reference.
    void RemoveFromParent();
    CElement* GetNextSibling() const { return m_nextSibling; }
    CElement* GetPreviousSibling() const { return m_previousSibling; }
    CElement* GetFirstChild() const { return m_firstChild; }
    CElement* GetLastChild() const { return m_lastChild; }
    CElement* FindById(uint32_t id);
    bool IsAncestorOf(const CElement* other) const;

    // Drawing state.
    void Invalidate();
    void SetNeedsLayout();
    void MarkForLayout();
    void InvalidateSnapshot() { m_snapshotValid = false; }
    bool NeedsRedraw() const { return m_needsRedraw; }
    RECT_F GetBounds() const;
    // Borrowed, and null while there is no cache. SetWidth and SetHeight destroy the surface, so
    // the pointer must not be kept across them.
    COffscreenSurface* GetCacheSurface() const { return m_cache.get(); }
    uint32_t* EnsureCachePixels();
    bool ContainsPoint(int32_t x, int32_t y) const;
    bool IsOnScreen() const;
    void DropCache();
    bool IsCulled();
    void Layout();
    void Paint(CCanvas& canvas, int32_t count, RECT_F* rectangles, const RECT_F& clip, int32_t offsetX,
               int32_t offsetY);
    CElement* HitTest(int32_t x, int32_t y, bool pointerOnly);
    CElement* GetClipAncestor() const;
    void AutoSizeToChildren();
    void ChildGeometryChanged(bool relayout);
    void ContentChanged();
    void KeepInsideClipAncestor();
    void Realign();

    // Watchers and layout observer.
    void AddWatcher(IElementWatcher* watcher, uint64_t mask);
    void RemoveWatcher(IElementWatcher* watcher);
    void NotifyWatchers(uint64_t bits);
    // Counts slots, free ones included, so it grows in steps of 100 and does not shrink when
    // watchers leave.
    size_t WatcherCapacity() const { return m_watchers.size(); }
    ILayoutObserver* GetLayoutObserver() const { return m_layoutObserver; }
    // Returns the observer passed in, null included.
    ILayoutObserver* SetLayoutObserver(ILayoutObserver* observer);

    // Notifications and delegate calls.
    void BroadcastNotification(uint32_t code);
    void SendNotification(uint32_t code);
    void PostNotification(uint32_t code);
    int64_t DelegateHookA();
    void DelegateHookB();
    void FocusDelegate();
    void BlurDelegate();
    bool Navigate(uint32_t action);
    void PointerDown(int32_t x, int32_t y, uint32_t buttons, CElement* target);
    void PointerUp(int32_t x, int32_t y, uint32_t buttons, CElement* target);
    void Click(int32_t x, int32_t y, uint32_t buttons, CElement* target);
    void PointerUpOutside(int32_t x, int32_t y, uint32_t buttons, CElement* target);
    void PointerAux(int32_t x, int32_t y, uint32_t buttons, CElement* target);
    void SecondaryDown(int32_t x, int32_t y, uint32_t buttons, CElement* target);
    void SecondaryUp(int32_t x, int32_t y, uint32_t buttons, CElement* target);
    void PointerDrag(int32_t x, int32_t y, uint32_t buttons, CElement* target);
    void PointerEnter(int32_t x, int32_t y, uint32_t buttons, CElement* target);
    void PointerLeave(int32_t x, int32_t y, uint32_t buttons, CElement* target);
    void Timer(uint64_t argument);

    // Focus traversal.
    CElement* FindNextFocusable(CElement* start);
    CElement* FindPrevFocusable(CElement* start);
    CElement* GetFocusedChild() const { return m_focusedChild; }
    // Stores a borrowed link and nothing else; call UpdateFocusPath afterwards to move the
    // focus-path mark.
    void SetFocusedChild(CElement* child) { m_focusedChild = child; }
    void UpdateFocusPath();

    // Images.
    void SetColourMatrix(const COLOUR_MATRIX& matrix) { m_colourMatrix = matrix; }
    void LoadImage(const uint8_t* fileGuid, uint16_t index);
    void LoadImageByPath(const char* path);
    void SetPixels(const uint32_t* pixels, size_t length, const uint8_t* name);
    // Shows a bitmap that someone else owns (the image cache); NULL shows none.
    void SetImage(const CBitmap* image);
    const CBitmap* GetImage() const { return m_image; }

    // Properties.
    uint32_t GetId() const { return m_id; }
    // In this section a setter with its body here only stores the value; the ones defined in
    // element.cpp also ask for a repaint or a layout.
    void SetId(uint32_t id) { m_id = id; }
    int32_t GetX() const { return m_x; }
    void SetX(int32_t x);
    int32_t GetY() const { return m_y; }
    void SetY(int32_t y);
    int32_t GetWidth() const { return m_width; }
    void SetWidth(int32_t width);
    int32_t GetHeight() const { return m_height; }
    void SetHeight(int32_t height);
    int32_t GetRotation() const { return m_rotation; }
    void SetRotation(int32_t degrees);
    int32_t GetPivotX() const { return m_pivotX; }
    void SetPivotX(int32_t x);
    int32_t GetPivotY() const { return m_pivotY; }
    void SetPivotY(int32_t y);
    uint8_t GetAlpha() const { return m_alpha; }
    void SetAlpha(uint8_t alpha);
    ARGB GetBackgroundColour() const { return m_backgroundColour; }
    void SetBackgroundColour(ARGB colour);
    ARGB GetTextColour() const { return m_textColour; }
    void SetTextColour(ARGB colour);
    bool GetFlattenSubtree() const { return m_flattenSubtree; }
    void SetFlattenSubtree(bool flatten);
    bool IsFocusable() const { return m_focusable; }
    // The focus searches also require a delegate and the active flag, so this alone does not make
    // an element reachable.
    void SetFocusable(bool focusable) { m_focusable = focusable; }
    bool GetKeyRouting() const { return m_keyRouting; }
    void SetKeyRouting(bool routing) { m_keyRouting = routing; }
    bool GetClip() const { return m_clip; }
    void SetClip(bool clip);
    bool IsActive() const { return m_active; }
    void SetActive(bool active) { m_active = active; }
    bool GetShadow() const { return m_shadow; }
    void SetShadow(bool shadow);
    bool GetFrame() const { return m_frame; }
    void SetFrame(bool frame);
    bool GetFill() const { return m_fill; }
    void SetFill(bool fill);
    int32_t GetHorizontalAlign() const { return m_horizontalAlign; }
    void SetHorizontalAlign(int32_t align);
    int32_t GetVerticalAlign() const { return m_verticalAlign; }
    void SetVerticalAlign(int32_t align);
    bool IsVisible() const { return m_visible; }
    void SetVisible(bool visible);
    bool GetIgnoreParentChildOrigin() const { return m_ignoreParentChildOrigin; }
    // SetParent reads this while the element is being added, so set it beforehand.
    void SetIgnoreParentChildOrigin(bool ignore) { m_ignoreParentChildOrigin = ignore; }
    CElement* GetChildOrigin() const { return m_childOrigin; }
    // Affects children added from now on; those already here keep the origin they have.
    void SetChildOrigin(CElement* origin) { m_childOrigin = origin; }
    CElement* GetOrigin() const { return m_origin; }
    void SetOrigin(CElement* origin);
    bool GetShadowExtentSwitch() const { return m_shadowExtentSwitch; }
    void SetShadowExtentSwitch(bool on);
    uint32_t GetTextBlurStyle() const { return m_textBlurStyle; }
    void SetTextBlurStyle(uint32_t style) { m_textBlurStyle = style; }
    int32_t GetShadowExtent() const { return m_shadowExtent; }
    void SetShadowExtent(int32_t extent);
    int32_t GetHorizontalMargin() const { return m_horizontalMargin; }
    void SetHorizontalMargin(int32_t margin) { m_horizontalMargin = margin; }
    int32_t GetVerticalMargin() const { return m_verticalMargin; }
    void SetVerticalMargin(int32_t margin) { m_verticalMargin = margin; }
    bool GetAcceptsPointer() const { return m_acceptsPointer; }
    void SetAcceptsPointer(bool accepts) { m_acceptsPointer = accepts; }
    bool GetBlurBackdrop() const { return m_blurBackdrop; }
    void SetBlurBackdrop(bool blur) { m_blurBackdrop = blur; }
    bool GetDrawImage() const { return m_drawImage; }
    void SetDrawImage(bool draw);
    bool IsCached() const { return m_cached; }
    // The one property setter that can turn caching off; the drawing setters only turn it on.
    void SetCached(bool cached) { m_cached = cached; }
    bool GetOpaqueCache() const { return m_opaqueCache; }
    void SetOpaqueCache(bool opaque) { m_opaqueCache = opaque; }
    bool GetNoParentNotification() const { return m_noParentNotification; }
    // Holds back the content notice in ChildGeometryChanged. The parent's auto-sizing still runs,
    // and a resize still calls the parent's ContentChanged directly.
    void SetNoParentNotification(bool off) { m_noParentNotification = off; }
    int32_t GetAutoSizeExtraWidth1() const { return m_autoSizeExtra1; }
    void SetAutoSizeExtraWidth1(int32_t w) { m_autoSizeExtra1 = w; }
    int32_t GetAutoSizeExtraWidth2() const { return m_autoSizeExtra2; }
    void SetAutoSizeExtraWidth2(int32_t w) { m_autoSizeExtra2 = w; }
    void SetAutoSizeBoth(bool on) { m_autoSizeBoth = on; }
    void SetAutoSizeWidthOnly(bool on) { m_autoSizeWidthOnly = on; }
    void SetAutoSizeHeightOnly(bool on) { m_autoSizeHeightOnly = on; }
    bool GetAutoSizeBoth() const { return m_autoSizeBoth; }
    bool GetAutoSizeWidthOnly() const { return m_autoSizeWidthOnly; }
    bool GetAutoSizeHeightOnly() const { return m_autoSizeHeightOnly; }
    bool GetKeepInsideClip() const { return m_keepInsideClip; }
    // Checked at the end of SetWidth and SetHeight; turning it on moves nothing by itself.
    void SetKeepInsideClip(bool keep) { m_keepInsideClip = keep; }
    bool GetColourFilter() const { return m_colourFilter; }
    void SetColourFilter(bool on) { m_colourFilter = on; }
    float GetScale() const { return m_scale; }
    void SetScale(float scale);
    bool GetKeepCacheContents() const { return m_keepCacheContents; }
    void SetKeepCacheContents(bool keep) { m_keepCacheContents = keep; }
    CElement* GetMarkedFocusLeaf() const { return m_markedFocusLeaf; }
    void SetMarkedFocusLeaf(CElement* leaf) { m_markedFocusLeaf = leaf; }
    bool GetTracksFocusPath() const { return m_tracksFocusPath; }
    // UpdateFocusPath returns at once on an element where this is off.
    void SetTracksFocusPath(bool on) { m_tracksFocusPath = on; }
    bool GetOnFocusPath() const { return m_onFocusPath; }
    void SetOnFocusPath(bool on) { m_onFocusPath = on; }

    // A copy would share sibling links and hold pointers for which it took no reference.
    CElement(const CElement&) = delete;
    CElement& operator=(const CElement&) = delete;

private:
    explicit CElement(CElement* parent);
    // Has to be defined where COffscreenSurface is a complete type, because m_cache deletes one.
    ~CElement();

    // The caller must have made sure that the child is in this element's list; it is not tested
    // again here.
    void UnlinkChild(CElement* child);
    void RecolourLabels(ARGB colour);
    void AppendLinked(CElement* child);
    void RecomputeScreenPosition();
    // side must be this element's own m_width or m_height, and watch and notifyDelegate must
    // belong to the same side.
    void Resize(int32_t& side, int32_t size, uint64_t watch, void (CWidget::*notifyDelegate)());
    void RecomputeDescendants();
    void InvalidateAncestorSnapshots();
    // Needs the parent links inside the leaving subtree, which IsAncestorOf climbs, so it runs
    // before the child is released.
    void ForgetDescendantLinks(CElement* dying);
    void PaintCacheSections(CCanvas& canvas, int32_t count, const RECT_F* rectangles, const RECT_F& bounds,
                            int32_t offsetX, int32_t offsetY);
    void PaintSnapshot(CCanvas& canvas, int32_t count, const RECT_F* rectangles, const RECT_F& bounds);

    // A null Watcher marks a free slot, which AddWatcher fills before it grows the table.
    struct WATCHER_ENTRY {
        IElementWatcher* Watcher = nullptr;
        uint64_t Mask = 0;
    };

    // Borrowed: the parent holds the child and not the reverse, so the two do not keep each other
    // alive.
    CElement* m_parent = nullptr;
    // The two ends of the sibling list are either both null or both set.
    CElement* m_firstChild = nullptr;
    CElement* m_lastChild = nullptr;
    // Both sibling links are null while the element is in no list.
    CElement* m_nextSibling = nullptr;
    CElement* m_previousSibling = nullptr;
    bool m_needsRedraw = false;
    // Borrowed, so the event and notification calls take a reference of their own for the length
    // of the handler.
    CWidget* m_delegate = nullptr;
    // Made for the present size, so Resize drops it.
    std::unique_ptr<COffscreenSurface> m_cache;
    // False means that a picture in m_snapshot, if there is one, is out of date.
    bool m_snapshotValid = false;
    std::unique_ptr<CBitmap> m_snapshot;
    // Derived from the origin and the offsets by RecomputeScreenPosition. Change the offsets
    // through SetX and SetY so that this pair and the subtree follow.
    int32_t m_screenX = 0;
    int32_t m_screenY = 0;
    // Holds a reference, given back on replacement or in the destructor.
    ILayoutObserver* m_layoutObserver = nullptr;
    // Borrowed link towards the focused element. Following it from element to element leads to the
    // leaf that UpdateFocusPath marks.
    CElement* m_focusedChild = nullptr;
    uint32_t m_id = 0;
    // Offset from m_origin, which need not be the parent.
    int32_t m_x = 0;
    int32_t m_y = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_rotation = 0;
    int32_t m_pivotX = 0;
    int32_t m_pivotY = 0;
    uint8_t m_alpha = CHANNEL_MAX;
    ARGB m_backgroundColour = 0;
    ARGB m_textColour = 0;
    bool m_flattenSubtree = false;
    bool m_focusable = false;
    bool m_keyRouting = false;
    bool m_clip = false;
    bool m_active = false;
    bool m_shadow = false;
    // This and m_fill start on while m_cached starts off, because initial values do not pass
    // through the setters that turn caching on.
    bool m_frame = true;
    bool m_fill = true;
    int32_t m_horizontalAlign = ALIGN_NONE;
    int32_t m_verticalAlign = ALIGN_NONE;
    bool m_visible = true;
    bool m_ignoreParentChildOrigin = false;
    // Offered as origin to children when they are added; null leaves the parent as their origin.
    CElement* m_childOrigin = nullptr;
    // Borrowed; null makes m_x and m_y screen coordinates.
    CElement* m_origin = nullptr;
    bool m_shadowExtentSwitch = false;
    uint32_t m_textBlurStyle = 0;
    int32_t m_shadowExtent = 0;
    int32_t m_horizontalMargin = 0;
    int32_t m_verticalMargin = 0;
    bool m_acceptsPointer = false;
    bool m_blurBackdrop = false;
    bool m_drawImage = false;
    bool m_cached = false;
    bool m_opaqueCache = false;
    bool m_noParentNotification = false;
    int32_t m_autoSizeExtra1 = 0;
    int32_t m_autoSizeExtra2 = 0;
    bool m_autoSizeBoth = false;
    bool m_autoSizeWidthOnly = false;
    bool m_autoSizeHeightOnly = false;
    bool m_keepInsideClip = false;
    bool m_colourFilter = false;
    float m_scale = 1.0F;
    bool m_keepCacheContents = false;
    // The leaf this element marked last, remembered so that the mark can be taken off without
    // searching the subtree.
    CElement* m_markedFocusLeaf = nullptr;
    bool m_tracksFocusPath = false;
    // UpdateFocusPath sets this on the leaf, not on the elements between it and the tracking one.
    bool m_onFocusPath = false;
    std::vector<WATCHER_ENTRY> m_watchers;
    // The number of occupied slots, not the table's size: 3 watchers in a table of 100 slots give
    // 3.
    int32_t m_watcherCount = 0;
    // Belongs to the image cache or another owner, so the destructor does not free it.
    const CBitmap* m_image = nullptr;
    // Copies of the bitmap's size, both 0 without one. SetImage keeps them in step with m_image,
    // so the pointer should not be changed on its own.
    int32_t m_imageWidth = 0;
    int32_t m_imageHeight = 0;
    COLOUR_MATRIX m_colourMatrix = IDENTITY_COLOUR_MATRIX;
    // The initial 1 belongs to the creator. This is a plain integer without locking, so references
    // must not be taken or dropped on several threads at once.
    int32_t m_referenceCount = 1;
};

using CElementRef = CRef<CElement>;
