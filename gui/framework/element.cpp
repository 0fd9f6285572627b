/*
 * Maintains a tree of reference-counted elements and turns changes of their properties into
 * repaint and layout requests to the compositor. A parent holds one reference for each child in a
 * doubly linked sibling list, while parent, origin, focus and delegate pointers are borrowed. A
 * position setter marks the old area, stores the value, derives the screen position, marks the new
 * area, and then updates the subtree before it tells watchers, the delegate and the parent. Input
 * and notifications go to the delegate widget, which is held by a local reference while its
 * handler runs.
 */
#include "gui/framework/element.h"

#include <algorithm>
#include <new>

#include "gui/framework/compositor.h"
#include "gui/framework/image_cache.h"
#include "gui/framework/widget.h"

namespace {

// The watcher table grows by this many slots at a time; freed slots are filled again before it
// grows further.
constexpr size_t WATCHER_GROWTH = 100;
constexpr size_t MAX_FORGETTERS = 16;

// Borrowed pointers, with null for a free slot. An object has to unregister before it dies, or the
// next element destroyed would call through a stale pointer.
IElementForgetter* gForgetters[MAX_FORGETTERS] = {};

// Called late in the destructor: by then the element has no children and no parent, though its
// delegate is still set.
void TellForgetters(CElement* element)
{
    for (IElementForgetter* forgetter : gForgetters) {
        if (forgetter != nullptr) {
            forgetter->ForgetElement(element);
        }
    }
}

} // namespace

// Registering twice has no further effect. When all 16 slots are taken the call returns without
// storing the forgetter.
void RegisterElementForgetter(IElementForgetter* forgetter)
{
    // The whole table is searched for a duplicate first, because a free slot may come before the
    // one that holds this forgetter. With the slots {null, F}, taking the first free one at once
    // would store F twice.
    for (IElementForgetter*& slot : gForgetters) {
        if (slot == forgetter) {
            return;
        }
    }
    for (IElementForgetter*& slot : gForgetters) {
        if (slot == nullptr) {
            slot = forgetter;
            return;
        }
    }
}

// Leaves a hole instead of shifting the entries, so unregistering from inside ForgetElement does
// not disturb the walk in TellForgetters.
void UnregisterElementForgetter(IElementForgetter* forgetter)
{
    for (IElementForgetter*& slot : gForgetters) {
        if (slot == forgetter) {
            slot = nullptr;
        }
    }
}

// Returns null when the memory for the element cannot be allocated.
CElement* CElement::Create(CElement* parent)
{
    return new (std::nothrow) CElement(parent);
}

// The count starts at 1, AddChild raises it to 2 and the decrement brings it back to 1.
CElement::CElement(CElement* parent)
{
    if (parent != nullptr) {
        // Copied once at creation. Later changes of an ancestor's colour arrive through
        // RecolourLabels, and only at text labels.
        m_textColour = parent->m_textColour;
        parent->AddChild(this);
        // The parent now holds the only reference.
        --m_referenceCount;
    }
}

// Dropping the last reference destroys the element at once, so the caller must not touch it
// afterwards unless it holds another one.
void CElement::Release()
{
    if (--m_referenceCount == 0) {
        delete this;
    }
}

CElement::~CElement()
{
    // Released before the children go, so that their removal does not send ChildRemoved for a
    // container that is itself being destroyed.
    if (m_layoutObserver != nullptr) {
        std::exchange(m_layoutObserver, nullptr)->Release();
    }
    // RemoveChild takes the first child off the list each time, so the loop ends with an empty
    // list. A child that has other references lives on, detached.
    while (m_firstChild != nullptr) {
        RemoveChild(m_firstChild);
    }
    m_cache.reset();
    m_snapshot.reset();
    // Children are gone; a parent still pointing here (focus path, child origin) must let go too.
    if (m_parent != nullptr) {
        // The count is already 0 here, so the Release inside RemoveChild takes it to -1 and does
        // not start a second delete.
        m_parent->RemoveChild(this);
    }
    TellForgetters(this);
    // Cleared before the call, so a widget that looks back at this element during DetachElement
    // finds no delegate.
    if (CWidget* widget = std::exchange(m_delegate, nullptr)) {
        widget->DetachElement(this);
    }
    for (WATCHER_ENTRY& entry : m_watchers) {
        if (entry.Watcher != nullptr) {
            std::exchange(entry.Watcher, nullptr)->Release();
        }
    }
}

// Multiplies the alphas from here up to the root, rounding down at each step. An element at half
// alpha under a parent at half alpha comes out at about a quarter.
uint32_t CElement::GetEffectiveAlpha() const
{
    uint32_t alpha = m_alpha;
    for (const CElement* e = m_parent; e != nullptr; e = e->m_parent) {
        alpha = alpha * e->m_alpha / CHANNEL_MAX;
    }
    return alpha;
}

void CElement::SetParent(CElement* parent)
{
    m_parent = parent;
    // The parent's child origin goes only to an element that has no origin yet and does not opt
    // out. RemoveChild clears the origin, so an element that is added again passes through this
    // choice afresh.
    if (parent != nullptr && parent->m_childOrigin != nullptr && m_origin == nullptr && !m_ignoreParentChildOrigin) {
        SetOrigin(parent->m_childOrigin);
    } else {
        SetOrigin(parent);
    }
}

// The widget is stored without taking a reference here; the destructor calls its DetachElement.
// Null clears the pointer and calls no widget.
void CElement::SetDelegate(CWidget* widget)
{
    m_delegate = widget;
    if (widget != nullptr) {
        widget->AttachElement(this);
    }
}

// Changes the sibling list only; the parent link and the reference are the caller's work.
void CElement::AppendLinked(CElement* child)
{
    child->m_previousSibling = m_lastChild;
    child->m_nextSibling = nullptr;
    if (m_lastChild != nullptr) {
        m_lastChild->m_nextSibling = child;
    } else {
        m_firstChild = child;
    }
    m_lastChild = child;
}

// Closes the gap around the child, or moves the list's end pointers when it is first or last.
// Parent and reference stay as they are, so the reordering methods can link the child straight
// back in.
void CElement::UnlinkChild(CElement* child)
{
    if (child->m_previousSibling != nullptr) {
        child->m_previousSibling->m_nextSibling = child->m_nextSibling;
    } else {
        m_firstChild = child->m_nextSibling;
    }
    if (child->m_nextSibling != nullptr) {
        child->m_nextSibling->m_previousSibling = child->m_previousSibling;
    } else {
        m_lastChild = child->m_previousSibling;
    }
    // MoveChildToStart sets only the next link and relies on the previous one being null after
    // this.
    child->m_previousSibling = nullptr;
    child->m_nextSibling = nullptr;
}

// Appends at the end and takes a reference. The child must not be linked under another parent,
// since AppendLinked overwrites its sibling links. Null, or a child already here, is returned
// untouched.
CElement* CElement::AddChild(CElement* child)
{
    if (child == nullptr || child->m_parent == this) {
        return child;
    }
    AppendLinked(child);
    child->SetParent(this);
    child->AddRef();
    child->Invalidate();
    return child;
}

// AddChild does not tell the layout observer; this separate call does.
void CElement::NotifyChildAdded(CElement* child)
{
    if (m_layoutObserver != nullptr) {
        m_layoutObserver->ChildAdded(this, child);
    }
}

// Clears the focus links to the leaving element or anything below it, here and in each ancestor,
// since a link higher up may name an element deep in the subtree. Left in place, such a link would
// dangle once the subtree is destroyed.
void CElement::ForgetDescendantLinks(CElement* leaving)
{
    for (CElement* e = this; e != nullptr; e = e->m_parent) {
        // IsAncestorOf does not count an element as its own ancestor, so the leaving element needs
        // its own comparison.
        if (e->m_focusedChild != nullptr &&
            (e->m_focusedChild == leaving || leaving->IsAncestorOf(e->m_focusedChild))) {
            e->m_focusedChild = nullptr;
        }
        if (e->m_markedFocusLeaf != nullptr &&
            (e->m_markedFocusLeaf == leaving || leaving->IsAncestorOf(e->m_markedFocusLeaf))) {
            e->m_markedFocusLeaf = nullptr;
        }
        if (e->m_childOrigin == leaving) {
            e->m_childOrigin = nullptr;
        }
    }
}

// Ignores null and elements that are not direct children.
void CElement::RemoveChild(CElement* child)
{
    if (child == nullptr || child->m_parent != this) {
        return;
    }
    // The pixels it covered must be repainted from what lies below.
    child->Invalidate();
    ForgetDescendantLinks(child);
    UnlinkChild(child);
    child->m_parent = nullptr;
    child->m_origin = nullptr;
    if (m_layoutObserver != nullptr) {
        // The child's own parent link is already null here, so the old parent comes as the first
        // argument.
        m_layoutObserver->ChildRemoved(this, child);
    }
    // Comes last, because it may destroy the child.
    child->Release();
}

void CElement::RemoveFromParent()
{
    if (m_parent != nullptr) {
        m_parent->RemoveChild(this);
    }
}

// Reorders without touching the parent link or the reference count.
void CElement::MoveChildToEnd(CElement* child)
{
    if (child == nullptr || child->m_parent != this || child == m_lastChild) {
        return;
    }
    UnlinkChild(child);
    AppendLinked(child);
    child->Invalidate();
}

// Watchers are told even when the element has no parent or is already last.
void CElement::BringToFront()
{
    if (m_parent != nullptr) {
        m_parent->MoveChildToEnd(this);
    }
    NotifyWatchers(WATCH_BROUGHT_TO_FRONT);
}

void CElement::MoveChildToStart(CElement* child)
{
    if (child == nullptr || child->m_parent != this || child == m_firstChild) {
        return;
    }
    UnlinkChild(child);
    child->m_nextSibling = m_firstChild;
    // m_firstChild cannot be null here: an only child would be the first one and has returned
    // above, so a sibling remains after the unlinking.
    m_firstChild->m_previousSibling = child;
    m_firstChild = child;
    child->Invalidate();
}

void CElement::SendToBack()
{
    if (m_parent != nullptr) {
        m_parent->MoveChildToStart(this);
    }
}

// Depth-first search that begins with this element; among duplicate ids the first in tree order
// wins. Ids start as 0, so a search for 0 matches elements that were given none.
CElement* CElement::FindById(uint32_t id)
{
    if (m_id == id) {
        return this;
    }
    for (CElement* c = m_firstChild; c != nullptr; c = c->m_nextSibling) {
        if (CElement* found = c->FindById(id)) {
            return found;
        }
    }
    return nullptr;
}

// Climbs from the other element to the root. Gives false for null and for the element itself.
bool CElement::IsAncestorOf(const CElement* other) const
{
    for (const CElement* e = other != nullptr ? other->m_parent : nullptr; e != nullptr; e = e->m_parent) {
        if (e == this) {
            return true;
        }
    }
    return false;
}

void CElement::Invalidate()
{
    GetCompositor().InvalidateElement(this);
}

// Sets the flag and asks for the layout at once, whereas MarkForLayout leaves the compositor
// alone.
void CElement::SetNeedsLayout()
{
    m_needsRedraw = true;
    GetCompositor().RequestLayout(this);
}

// Only leaves a mark, which RecomputeDescendants can pick up later when an ancestor moves.
// Watchers are told before the flag is set.
void CElement::MarkForLayout()
{
    NotifyWatchers(WATCH_MARKED_FOR_LAYOUT);
    m_needsRedraw = true;
}

RECT_F CElement::GetBounds() const
{
    return {static_cast<float>(m_screenX), static_cast<float>(m_screenY), static_cast<float>(m_screenX + m_width),
            static_cast<float>(m_screenY + m_height)};
}

// The right and bottom edges are outside: at screen x 10 and width 5 the columns 10 to 14 match
// and 15 does not. A width or height of 0 matches no point.
bool CElement::ContainsPoint(int32_t x, int32_t y) const
{
    return m_screenX <= x && x < m_screenX + m_width && m_screenY <= y && y < m_screenY + m_height;
}

// Compares rectangles only, so a hidden element within the screen counts too. Gives false while
// there is no screen element.
bool CElement::IsOnScreen() const
{
    const CElement* screen = GetCompositor().GetScreenElement();
    return screen != nullptr && GetBounds().Intersects(screen->GetBounds());
}

// Starts at the parent, so the element's own clip flag does not count. The fallback can be null
// when there is no screen element.
CElement* CElement::GetClipAncestor() const
{
    for (CElement* e = m_parent; e != nullptr; e = e->m_parent) {
        if (e->m_clip) {
            return e;
        }
    }
    return GetCompositor().GetScreenElement();
}

// Auto-sizing runs either way; relayout only decides whether the layout observer and the watchers
// hear of the change.
void CElement::ChildGeometryChanged(bool relayout)
{
    AutoSizeToChildren();
    if (relayout) {
        ContentChanged();
    }
}

void CElement::ContentChanged()
{
    if (m_layoutObserver != nullptr) {
        m_layoutObserver->ElementChanged(this);
    }
    NotifyWatchers(WATCH_CONTENT_CHANGED);
}

// Takes one reference per call. A watcher added twice fills two slots and needs two RemoveWatcher
// calls.
void CElement::AddWatcher(IElementWatcher* watcher, uint64_t mask)
{
    if (watcher == nullptr) {
        return;
    }
    auto free =
        std::find_if(m_watchers.begin(), m_watchers.end(), [](const WATCHER_ENTRY& e) { return e.Watcher == nullptr; });
    if (free == m_watchers.end()) {
        const size_t first = m_watchers.size();
        m_watchers.resize(first + WATCHER_GROWTH);
        // The resize may have moved the storage, so the iterator is taken again. An empty table
        // grows to 100 slots and hands out slot 0.
        free = m_watchers.begin() + static_cast<ptrdiff_t>(first);
    }
    *free = {watcher, mask};
    ++m_watcherCount;
    watcher->AddRef();
}

void CElement::RemoveWatcher(IElementWatcher* watcher)
{
    for (WATCHER_ENTRY& entry : m_watchers) {
        if (watcher != nullptr && entry.Watcher == watcher) {
            // The slot is emptied and not erased, so the indexes of a walk in NotifyWatchers stay
            // valid. This comes before Release, which may destroy the watcher.
            entry = {};
            --m_watcherCount;
            watcher->Release();
            return;
        }
    }
}

void CElement::NotifyWatchers(uint64_t bits)
{
    int32_t visited = 0;
    // A watcher may remove itself or others while notified: walk by index and keep a reference.
    for (size_t i = 0; i < m_watchers.size() && visited < m_watcherCount; ++i) {
        IElementWatcher* watcher = m_watchers[i].Watcher;
        if (watcher == nullptr) {
            continue;
        }
        ++visited;
        // One shared bit is enough: a mask of WATCH_X_CHANGED also matches WATCH_BROUGHT_TO_FRONT,
        // since 1 & 17 is 1.
        if ((m_watchers[i].Mask & bits) != 0) {
            watcher->AddRef();
            watcher->Notify(this, bits);
            watcher->Release();
        }
    }
}

// Null leaves the present observer in place, so this can replace an observer but not take it away.
ILayoutObserver* CElement::SetLayoutObserver(ILayoutObserver* observer)
{
    if (observer == nullptr) {
        return nullptr;
    }
    // The new reference is taken before the old one is dropped, so setting the same observer again
    // cannot destroy it in between.
    observer->AddRef();
    if (m_layoutObserver != nullptr) {
        m_layoutObserver->Release();
    }
    m_layoutObserver = observer;
    observer->ElementChanged(this);
    return observer;
}

// Visits this element first and then its subtree, depth first. References to the element and the
// current child keep both alive if a handler removes them.
void CElement::BroadcastNotification(uint32_t code)
{
    CElementRef keep(this);
    SendNotification(code);
    for (CElementRef c(m_firstChild); c; c = c->m_nextSibling) {
        c->BroadcastNotification(code);
        // A handler has taken this child out, so its sibling link no longer leads through this
        // element's list.
        if (c->m_parent != this) {
            break;
        }
    }
}

// The local reference keeps the widget alive even if its handler gives up the others.
void CElement::SendNotification(uint32_t code)
{
    if (m_delegate != nullptr) {
        CRef<CWidget> widget(m_delegate);
        widget->OnNotify(code);
    }
}

// Reaches only the nearest ancestor with a delegate; the element's own delegate is passed over.
void CElement::PostNotification(uint32_t code)
{
    for (CElement* e = m_parent; e != nullptr; e = e->m_parent) {
        if (e->m_delegate != nullptr) {
            e->SendNotification(code);
            return;
        }
    }
}

// A result of 0 can mean that there is no delegate or that the widget returned 0.
int64_t CElement::DelegateHookA()
{
    if (m_delegate == nullptr) {
        return 0;
    }
    CRef<CWidget> widget(m_delegate);
    return widget->OnHookA();
}

void CElement::DelegateHookB()
{
    if (m_delegate != nullptr) {
        CRef<CWidget> widget(m_delegate);
        widget->OnHookB();
    }
}

void CElement::FocusDelegate()
{
    if (m_delegate != nullptr) {
        // Declared before the widget reference and so released after it: the element is still
        // there when the widget is let go.
        CElementRef keep(this);
        CRef<CWidget> widget(m_delegate);
        widget->OnFocus();
    }
}

void CElement::BlurDelegate()
{
    if (m_delegate != nullptr) {
        CElementRef keep(this);
        CRef<CWidget> widget(m_delegate);
        widget->OnBlur();
    }
}

// Gives false without a delegate, otherwise the handler's answer.
bool CElement::Navigate(uint32_t action)
{
    if (m_delegate == nullptr) {
        return false;
    }
    CElementRef keep(this);
    CRef<CWidget> widget(m_delegate);
    return widget->OnNavigate(action);
}

// Each pointer entry keeps this element and its delegate alive for the length of the handler, so a
// handler may remove its own element. Entries that bubble without a delegate go to the parent.
#define VEXA_POINTER_ENTRY(NAME, HANDLER, BUBBLES)                                                                     \
    void CElement::NAME(int32_t x, int32_t y, uint32_t buttons, CElement* target)                                      \
    {                                                                                                                  \
        CElementRef keep(this);                                                                                        \
        if (m_delegate != nullptr) {                                                                                   \
            CRef<CWidget> widget(m_delegate);                                                                          \
            widget->HANDLER(x, y, buttons, target);                                                                    \
        } else if (BUBBLES && m_parent != nullptr) {                                                                   \
            m_parent->NAME(x, y, buttons, target);                                                                     \
        }                                                                                                              \
    }
// PointerDown, PointerUp, PointerUpOutside, PointerEnter and PointerLeave climb until they meet a
// delegate; the other five end at this element. Coordinates and target reach the parent unchanged.
// Once a delegate has been called the event climbs no further from here.
VEXA_POINTER_ENTRY(PointerDown, OnPointerDown, true)
VEXA_POINTER_ENTRY(PointerUp, OnPointerUp, true)
VEXA_POINTER_ENTRY(Click, OnClick, false)
VEXA_POINTER_ENTRY(PointerUpOutside, OnPointerUpOutside, true)
VEXA_POINTER_ENTRY(PointerAux, OnPointerAux, false)
VEXA_POINTER_ENTRY(SecondaryDown, OnSecondaryDown, false)
VEXA_POINTER_ENTRY(SecondaryUp, OnSecondaryUp, false)
VEXA_POINTER_ENTRY(PointerDrag, OnPointerDrag, false)
VEXA_POINTER_ENTRY(PointerEnter, OnPointerEnter, true)
VEXA_POINTER_ENTRY(PointerLeave, OnPointerLeave, true)
#undef VEXA_POINTER_ENTRY

void CElement::Timer(uint64_t argument)
{
    // Timers do not bubble: without a delegate the call has no effect.
    if (m_delegate != nullptr) {
        CElementRef keep(this);
        CRef<CWidget> widget(m_delegate);
        widget->OnTimer(argument);
    }
}

// Tests start itself, then its later siblings, and enters each visible one that cannot take focus.
// To move on from an element, pass the one that follows it. The result depends on start and not on
// the object the method is called on.
CElement* CElement::FindNextFocusable(CElement* start)
{
    for (CElement* s = start; s != nullptr; s = s->m_nextSibling) {
        if (!s->m_visible) {
            continue;
        }
        if (s->m_delegate != nullptr && s->m_focusable && s->m_active) {
            return s;
        }
        // The remembered child is tried before the first one: with the third of five remembered,
        // the search runs 3, 4, 5 and only then begins again at 1.
        if (CElement* found = FindNextFocusable(s->m_focusedChild)) {
            return found;
        }
        if (s->m_firstChild != nullptr) {
            if (CElement* found = FindNextFocusable(s->m_firstChild)) {
                return found;
            }
        }
    }
    return nullptr;
}

// Walks towards earlier siblings and enters a container from its last child. An element is still
// tested before its own children.
CElement* CElement::FindPrevFocusable(CElement* start)
{
    for (CElement* s = start; s != nullptr; s = s->m_previousSibling) {
        if (!s->m_visible) {
            continue;
        }
        if (s->m_delegate != nullptr && s->m_focusable && s->m_active) {
            return s;
        }
        if (CElement* found = FindPrevFocusable(s->m_focusedChild)) {
            return found;
        }
        if (s->m_lastChild != nullptr) {
            if (CElement* found = FindPrevFocusable(s->m_lastChild)) {
                return found;
            }
        }
    }
    return nullptr;
}

// Moves the mark to the deepest element reached through m_focusedChild. If this element links to A
// and A links to B, only B is marked.
void CElement::UpdateFocusPath()
{
    if (!m_tracksFocusPath) {
        return;
    }
    // The old leaf loses its mark before the new one is looked for, so no mark stays behind when
    // nothing is focused now.
    if (CElement* leaf = std::exchange(m_markedFocusLeaf, nullptr)) {
        leaf->m_onFocusPath = false;
        if (leaf->m_delegate != nullptr) {
            leaf->m_delegate->SyncFocusPathFlag();
        }
    }
    CElement* leaf = m_focusedChild;
    if (leaf == nullptr) {
        return;
    }
    while (leaf->m_focusedChild != nullptr) {
        leaf = leaf->m_focusedChild;
    }
    leaf->m_onFocusPath = true;
    m_markedFocusLeaf = leaf;
    if (leaf->m_delegate != nullptr) {
        leaf->m_delegate->SyncFocusPathFlag();
    }
}

// The bitmap is borrowed and has to stay valid while it is set here.
void CElement::SetImage(const CBitmap* image)
{
    m_image = image;
    m_imageWidth = image != nullptr ? image->Width() : 0;
    m_imageHeight = image != nullptr ? image->Height() : 0;
    SetNeedsLayout();
}

void CElement::LoadImage(const uint8_t* fileGuid, uint16_t index)
{
    SetImage(GetImageCache().LoadImageById(fileGuid, index));
}

void CElement::LoadImageByPath(const char* path)
{
    SetImage(GetImageCache().LoadImageByPath(path));
}

// The element's present width and height are passed on as the size of the pixel data, so both must
// be set before this call.
void CElement::SetPixels(const uint32_t* pixels, size_t length, const uint8_t* name)
{
    SetImage(GetImageCache().StoreRawPixels(pixels, length, m_width, m_height, name));
}

// With the origin at screen x 100 and m_x 20 the result is 120. The origin's own position has to
// be up to date first.
void CElement::RecomputeScreenPosition()
{
    m_screenX = m_origin != nullptr ? m_origin->m_screenX + m_x : m_x;
    m_screenY = m_origin != nullptr ? m_origin->m_screenY + m_y : m_y;
}

// Each element is updated before its children, because a child whose origin is its parent reads
// the parent's new position.
void CElement::RecomputeDescendants()
{
    for (CElement* c = m_firstChild; c != nullptr; c = c->m_nextSibling) {
        c->RecomputeScreenPosition();
        c->RecomputeDescendants();
        // An element marked earlier asks for its layout again if its new position leaves it
        // unculled.
        if (c->m_needsRedraw && !c->IsCulled()) {
            GetCompositor().RequestLayout(c);
        }
    }
}

// A change below a flattened ancestor makes that ancestor's snapshot stale. The element's own
// snapshot is not touched.
void CElement::InvalidateAncestorSnapshots()
{
    for (CElement* e = m_parent; e != nullptr; e = e->m_parent) {
        if (e->m_flattenSubtree) {
            e->m_snapshotValid = false;
        }
    }
}

// The steps run even when x stays the same, because SetOrigin passes the old value to have the
// screen position derived again. Only the call to the parent depends on a real change.
void CElement::SetX(int32_t x)
{
    const bool changed = x != m_x;
    // Marks the rectangle being left; the second call marks the one moved to.
    Invalidate();
    m_x = x;
    RecomputeScreenPosition();
    Invalidate();
    RecomputeDescendants();
    InvalidateAncestorSnapshots();
    NotifyWatchers(WATCH_X_CHANGED);
    if (m_delegate != nullptr) {
        m_delegate->OnXChanged();
    }
    if (changed && m_parent != nullptr) {
        m_parent->ChildGeometryChanged(!m_noParentNotification);
    }
}

void CElement::SetY(int32_t y)
{
    const bool changed = y != m_y;
    Invalidate();
    m_y = y;
    RecomputeScreenPosition();
    Invalidate();
    RecomputeDescendants();
    InvalidateAncestorSnapshots();
    NotifyWatchers(WATCH_Y_CHANGED);
    if (m_delegate != nullptr) {
        m_delegate->OnYChanged();
    }
    if (changed && m_parent != nullptr) {
        m_parent->ChildGeometryChanged(!m_noParentNotification);
    }
}

void CElement::SetWidth(int32_t width)
{
    Resize(m_width, width, WATCH_WIDTH_CHANGED, &CWidget::OnWidthChanged);
}

void CElement::SetHeight(int32_t height)
{
    Resize(m_height, height, WATCH_HEIGHT_CHANGED, &CWidget::OnHeightChanged);
}

// Width and height reach the same observers in the same order; only the side and its watch differ.
void CElement::Resize(int32_t& side, int32_t size, uint64_t watch, void (CWidget::*notifyDelegate)())
{
    // Only a real change reaches the parent's auto-sizing, so setting the same size again does not
    // start another round of it.
    const bool changed = size != side;
    Invalidate();
    // side refers to m_width or m_height, so everything called below already reads the new size.
    side = size;
    if (m_layoutObserver != nullptr) {
        m_layoutObserver->ElementChanged(this);
    }
    if (m_parent != nullptr) {
        m_parent->ContentChanged();
    }
    m_cache.reset();
    Realign();
    SetNeedsLayout();
    Invalidate();
    NotifyWatchers(watch);
    if (m_delegate != nullptr) {
        (m_delegate->*notifyDelegate)();
    }
    if (changed && m_parent != nullptr) {
        m_parent->ChildGeometryChanged(!m_noParentNotification);
    }
    // Comes last, after the parent has had its chance to respond to the new size.
    if (m_keepInsideClip) {
        KeepInsideClipAncestor();
    }
}

void CElement::SetRotation(int32_t degrees)
{
    Invalidate();
    m_rotation = degrees;
    Invalidate();
    // Unlike a move, a rotation drops the element's own snapshot too.
    m_snapshotValid = false;
    InvalidateAncestorSnapshots();
}

void CElement::SetPivotX(int32_t x)
{
    Invalidate();
    m_pivotX = x;
    Invalidate();
}

void CElement::SetPivotY(int32_t y)
{
    Invalidate();
    m_pivotY = y;
    Invalidate();
}

// Asks for a repaint but not for a layout, unlike the colour setters.
void CElement::SetAlpha(uint8_t alpha)
{
    m_alpha = alpha;
    Invalidate();
}

// Turns caching on whatever the colour is, 0 included.
void CElement::SetBackgroundColour(ARGB colour)
{
    m_backgroundColour = colour;
    m_cached = true;
    SetNeedsLayout();
}

void CElement::SetTextColour(ARGB colour)
{
    m_textColour = colour;
    m_cached = true;
    SetNeedsLayout();
    RecolourLabels(colour);
}

// Goes through the whole subtree, also below elements that are not labels. A label that already
// has the colour is left alone, which spares a layout.
void CElement::RecolourLabels(ARGB colour)
{
    for (CElement* child = m_firstChild; child != nullptr; child = child->m_nextSibling) {
        if (child->m_delegate != nullptr && child->m_delegate->IsKindOf(&TEXT_LABEL_CLASS) &&
            child->m_textColour != colour) {
            child->m_textColour = colour;
            child->SetNeedsLayout();
        }
        child->RecolourLabels(colour);
    }
}

void CElement::SetFlattenSubtree(bool flatten)
{
    m_flattenSubtree = flatten;
    m_snapshotValid = false;
    Invalidate();
}

void CElement::SetClip(bool clip)
{
    m_clip = clip;
    SetNeedsLayout();
}

// Switching the shadow off leaves caching on, since another feature may still use it. SetFrame,
// SetFill and SetDrawImage follow the same rule.
void CElement::SetShadow(bool shadow)
{
    m_cached = m_cached || shadow;
    m_shadow = shadow;
    SetNeedsLayout();
}

void CElement::SetFrame(bool frame)
{
    m_cached = m_cached || frame;
    m_frame = frame;
    SetNeedsLayout();
}

void CElement::SetFill(bool fill)
{
    m_cached = m_cached || fill;
    m_fill = fill;
    SetNeedsLayout();
}

// Realign applies the new setting at once instead of waiting for the next resize.
void CElement::SetHorizontalAlign(int32_t align)
{
    m_horizontalAlign = align;
    Realign();
    SetNeedsLayout();
}

void CElement::SetVerticalAlign(int32_t align)
{
    m_verticalAlign = align;
    Realign();
    SetNeedsLayout();
}

void CElement::SetVisible(bool visible)
{
    // Hidden or shown, the element's pixels change: repaint its rectangle either way.
    Invalidate();
    m_visible = visible;
    SetNeedsLayout();
    Invalidate();
    // The observer and the parent are told on each call, even when the value stays the same.
    if (m_layoutObserver != nullptr) {
        m_layoutObserver->ElementChanged(this);
    }
    if (m_parent != nullptr) {
        m_parent->ContentChanged();
    }
}

void CElement::SetOrigin(CElement* origin)
{
    m_origin = origin;
    SetNeedsLayout();
    // The offsets are the same but the origin is new. m_screenX still holds the old place when
    // SetX first invalidates, so the area being left is marked as well.
    SetX(m_x);
    SetY(m_y);
}

void CElement::SetShadowExtentSwitch(bool on)
{
    Invalidate();
    m_shadowExtentSwitch = on;
    Invalidate();
    InvalidateAncestorSnapshots();
}

// Invalidates on both sides of the change, so that the old and the new extent are both repainted.
void CElement::SetShadowExtent(int32_t extent)
{
    Invalidate();
    m_shadowExtent = extent;
    Invalidate();
    InvalidateAncestorSnapshots();
}

void CElement::SetDrawImage(bool draw)
{
    m_cached = m_cached || draw;
    m_drawImage = draw;
    SetNeedsLayout();
}

// The position and size fields stay unscaled.
void CElement::SetScale(float scale)
{
    m_scale = scale;
    SetNeedsLayout();
}
