/*
 * Shows one node of a tree: a title bar with an expander and an icon, and nested nodes beneath it
 * while it is expanded. The title and the nested nodes are children of one element, m_children,
 * which a CTreeLayout stacks. A layout pass ends in OnTreeLaidOut, which fits the node's height
 * and has the parent's layout run, so a change of height climbs the tree. Keys arrive in
 * OnNavigate and notifications in OnNotify; both can expand, collapse or move the focus through
 * the visible nodes. OnFocus then scrolls the enclosing list to bring the bar into view.
 */
#include "gui/widgets/containers/tree_node_container.h"

#include <algorithm>
#include <new>

#include "gui/framework/animation.h"
#include "gui/framework/compositor.h"
#include "gui/framework/event_context.h"
#include "gui/framework/focus_manager.h"
#include "gui/framework/image_cache.h"
#include "gui/widgets/containers/vertical_list_container.h"
#include "gui/widgets/values/value_text.h"

namespace {

constexpr int32_t ICON_SIZE = 23;
constexpr int32_t ICON_RIGHT_GAP = 5;
constexpr float BAR_CENTRE = 11.0F;
constexpr int32_t HOT_LEFT = 15;
constexpr int32_t HOT_TOP = 7;
constexpr int32_t HOT_BOTTOM = 21;
// A page move stops after this many nodes, whatever the list says.
constexpr int32_t MOST_PAGE_STEPS = 1000;

// Null outside a vertical list; paging and scrolling into view then do nothing.
CVerticalListContainer* EnclosingList(const CElement* element)
{
    for (CElement* e = element->GetParent(); e != nullptr; e = e->GetParent()) {
        if (CWidget* w = e->GetDelegate(); w != nullptr && w->IsKindOf(&VERTICAL_LIST_CONTAINER_CLASS)) {
            return static_cast<CVerticalListContainer*>(w);
        }
    }
    return nullptr;
}

// Sets the three marks together, since CTreeLayout skips a child that is invisible or barred from
// notifying its parent.
void Show(CElement* e, bool shown)
{
    e->SetVisible(shown);
    e->SetAcceptsPointer(shown);
    e->SetNoParentNotification(!shown);
}

} // namespace

CTreeNodeContainer* CTreeNodeContainer::FromElement(const CElement* element)
{
    CWidget* widget = element != nullptr ? element->GetDelegate() : nullptr;
    return widget != nullptr && widget->IsKindOf(&TREE_NODE_CONTAINER_CLASS) ? static_cast<CTreeNodeContainer*>(widget)
                                                                             : nullptr;
}

CTreeNodeContainer* CTreeNodeContainer::Create(CElement* parent)
{
    auto* node = new (std::nothrow) CTreeNodeContainer(parent);
    // The title is made last, so a null title means that the constructor did not get to its end. A
    // missing layout alone does not count as a failure; the code tests m_layout where it uses it.
    if (node != nullptr && (node->GetElement() == nullptr || node->m_title == nullptr)) {
        node->Release();
        return nullptr;
    }
    return node;
}

CTreeNodeContainer::CTreeNodeContainer(CElement* parent) : CNodeWidget(parent)
{
    SetClassInfo(&TREE_NODE_CONTAINER_CLASS);
    if (GetInnerElement() == nullptr) {
        return;
    }
    GetInnerElement()->SetClip(true);
    m_children = CElement::Create(GetInnerElement());
    if (m_children == nullptr) {
        return;
    }
    // The node keeps its own reference, so that it can cut the layout's link back to it on the way
    // out, whichever goes first.
    m_layout = CTreeLayout::Create(this);
    if (m_layout != nullptr) {
        m_children->SetLayoutObserver(m_layout);
    }
    // The title goes into m_children after the layout is attached, so it is stacked with the
    // nested nodes and, being first, stands above them.
    m_title = CTextLabel::Create(m_children);
    if (m_title == nullptr) {
        return;
    }
    m_title->SetFontSize(ScaleVertical(DEFAULT_FONT_SIZE));
    m_title->SetMultiLine(true);
    m_title->GetElement()->SetTextColour(TITLE_COLOUR);
    m_title->GetElement()->SetAutoSizeWidthOnly(true);
    m_title->GetElement()->SetHeight(BAR_HEIGHT);
    m_title->SetText(m_titleText.c_str());
}

CTreeNodeContainer::~CTreeNodeContainer()
{
    if (m_layout != nullptr) {
        m_layout->ForgetOwner();
        m_layout->Release();
    }
}

void CTreeNodeContainer::ApplyAttributes(const GUI_PROPERTY* list)
{
    CNodeWidget::ApplyAttributes(list);
    if (m_title == nullptr) {
        return;
    }
    CElement* title = m_title->GetElement();
    for (const GUI_PROPERTY* p = list; p != nullptr; p = p->Next) {
        const uint32_t value = p->ReadUint32();
        switch (p->Id) {
        case ATTRIBUTE_TITLE_HORIZONTAL_ALIGN:
            title->SetHorizontalAlign(static_cast<int32_t>(value));
            break;
        case ATTRIBUTE_TITLE_VERTICAL_ALIGN:
            title->SetVerticalAlign(static_cast<int32_t>(value));
            break;
        case ATTRIBUTE_FIT_BOTH:
            title->SetAutoSizeBoth(p->ReadBool());
            break;
        case ATTRIBUTE_TITLE_X:
            title->SetX(static_cast<int32_t>(value));
            break;
        case ATTRIBUTE_EXPANDABLE:
            m_expandable = p->ReadBool();
            break;
        case ATTRIBUTE_EXPANDED_IMAGE:
            m_expandedImage = p->ReadUint16();
            break;
        case ATTRIBUTE_COLLAPSED_IMAGE:
            m_collapsedImage = p->ReadUint16();
            break;
        case ATTRIBUTE_ICON_IMAGE:
            m_iconImage = p->ReadUint16();
            break;
        case ATTRIBUTE_ICON_OVER_IMAGE:
            m_iconOverImage = p->ReadUint16();
            break;
        case ATTRIBUTE_FIT_HEIGHT:
            m_fitsHeight = p->ReadBool();
            break;
        default:
            break;
        }
    }
    // A size of 0 keeps the font set earlier. The title's height is set back to BAR_HEIGHT because
    // drawing, clicks and scrolling all count on a bar of that height.
    if (const uint32_t size = GetAttribute(ATTRIBUTE_FONT_SIZE); size != 0) {
        m_title->SetFontSize(static_cast<int32_t>(size));
        title->SetHeight(BAR_HEIGHT);
    }
    if (m_layout != nullptr) {
        m_layout->SetLeftInset(ScaleHorizontal(static_cast<int32_t>(GetAttribute(ATTRIBUTE_LEFT_PADDING))));
        m_layout->SetTopOffset(ScaleVertical(static_cast<int32_t>(GetAttribute(ATTRIBUTE_TOP_PADDING))));
        m_layout->SetSpacing(ScaleVertical(static_cast<int32_t>(GetAttribute(ATTRIBUTE_LINE_GAP))));
        // Needs the insets and m_fitsHeight set above, as the pass ends in OnTreeLaidOut. The
        // OnHeightChanged call that follows also serves a node of fixed height, whose children
        // take the inner height.
        m_layout->Layout(m_children);
    }
    OnHeightChanged();
}

bool CTreeNodeContainer::FitsHeight() const
{
    return m_fitsHeight || GetElement()->GetAutoSizeHeightOnly();
}

// The node is as high as what its layout covered: its bar, and its children while expanded.
void CTreeNodeContainer::OnTreeLaidOut()
{
    if (!FitsHeight() || m_layout == nullptr) {
        return;
    }
    const int32_t extent = std::max(m_layout->GetExtent(), 0);
    if (extent == m_lastExtent) {
        return;
    }
    // Stored before the heights change, so that an OnHeightChanged they cause comes back to an
    // equal extent and stops. With extent 64 and margin 2, the children and the inner element
    // become 64 and the node 68.
    m_lastExtent = extent;
    m_children->SetHeight(extent);
    GetInnerElement()->SetHeight(extent);
    GetElement()->SetHeight(extent + 2 * m_verticalMargin);
    // The node above fits itself to this node's new height.
    if (CElement* parent = GetElement()->GetParent()) {
        if (ILayoutObserver* observer = parent->GetLayoutObserver()) {
            observer->ElementChanged(parent);
        }
    }
}

void CTreeNodeContainer::OnWidthChanged()
{
    CNodeWidget::OnWidthChanged();
    if (m_children == nullptr) {
        return;
    }
    if (const CElement* parent = GetElement()->GetParent(); parent != nullptr && ParentNode() != nullptr) {
        // A nested node takes its width from the element that holds it, less the expander column;
        // a top-level node keeps the width the base class gave.
        GetInnerElement()->SetWidth(parent->GetWidth() - EXPANDER_COLUMN);
    }
    m_children->SetWidth(GetInnerElement()->GetWidth());
}

void CTreeNodeContainer::OnHeightChanged()
{
    CNodeWidget::OnHeightChanged();
    if (m_children == nullptr) {
        return;
    }
    if (FitsHeight()) {
        OnTreeLaidOut();
    } else {
        m_children->SetHeight(GetInnerElement()->GetHeight());
    }
}

void CTreeNodeContainer::SetItems(std::span<const uint8_t> value)
{
    // Without a value kind the bytes are read as a string, and a value that cannot be formatted
    // gives an empty title.
    m_titleText = FormatValueText(value, m_valueKind != 0 ? m_valueKind : VALUE_STRING, DISPLAY_SIGNED)
                      .value_or(std::u16string());
    m_title->SetText(m_titleText.c_str());
    m_title->GetElement()->SetHeight(BAR_HEIGHT);
}

// Climbs past elements that are not nodes, such as the parent node's m_children; null means a
// top-level node.
CTreeNodeContainer* CTreeNodeContainer::ParentNode() const
{
    for (CElement* e = GetElement()->GetParent(); e != nullptr; e = e->GetParent()) {
        if (CTreeNodeContainer* node = FromElement(e)) {
            return node;
        }
    }
    return nullptr;
}

// A nested node stays hidden even when active, until the node above expands. m_hiddenByState
// records the state apart from that, so ShowChildren can tell a node hidden by its state from one
// under a collapsed parent.
void CTreeNodeContainer::SetState(uint32_t state)
{
    CNodeWidget::SetState(state);
    const bool topLevel = ParentNode() == nullptr;
    const bool shown = topLevel && state == STATE_ACTIVE;
    Show(GetElement(), shown);
    m_hiddenByState = state != STATE_ACTIVE;
    m_expanded = false;
    if (CElement* parent = GetElement()->GetParent(); parent != nullptr && parent->GetLayoutObserver() != nullptr) {
        parent->GetLayoutObserver()->ElementChanged(parent);
    }
}

// Only tree nodes carry the hidden-by-state mark; other children follow the node as they are.
void CTreeNodeContainer::ShowChildren(bool shown)
{
    // Reaches direct children only. A nested node keeps its own m_expanded, so a branch left open
    // is open again when this node expands.
    for (CElement* c = m_children->GetFirstChild(); c != nullptr; c = c->GetNextSibling()) {
        // The title stays, so a collapsed node still measures and shows its bar.
        if (c == m_title->GetElement()) {
            continue;
        }
        const CTreeNodeContainer* node = FromElement(c);
        if (node == nullptr || !node->m_hiddenByState) {
            Show(c, shown);
        }
    }
    m_expanded = shown;
    if (m_layout != nullptr) {
        m_layout->Layout(m_children);
    }
    GetElement()->Invalidate();
}

void CTreeNodeContainer::Collapse()
{
    ShowChildren(false);
}

void CTreeNodeContainer::Expand()
{
    ShowChildren(true);
}

// Decides where the focus can stop; null is accepted so that callers can pass FromElement's result
// straight in.
bool CTreeNodeContainer::Qualifies(const CTreeNodeContainer* node)
{
    return node != nullptr && !node->m_hiddenByState && node->GetElement()->IsVisible() &&
           node->GetElement()->GetHeight() > 0;
}

CTreeNodeContainer* CTreeNodeContainer::FirstQualifyingFrom(CElement* element)
{
    for (CElement* e = element; e != nullptr; e = e->GetNextSibling()) {
        if (CTreeNodeContainer* node = FromElement(e); Qualifies(node)) {
            return node;
        }
    }
    return nullptr;
}

// Follows the last open branch down to its last shown node, the one that stands right above this
// node's next sibling. Returns the node itself when it has no child to stop at.
CTreeNodeContainer* CTreeNodeContainer::LastVisibleInside() const
{
    for (CElement* e = m_children->GetLastChild(); e != nullptr; e = e->GetPreviousSibling()) {
        if (CTreeNodeContainer* node = FromElement(e); Qualifies(node)) {
            return node->m_expanded && node->m_expandable ? node->LastVisibleInside() : node;
        }
    }
    return const_cast<CTreeNodeContainer*>(this);
}

// The upward step. With Files open over Docs and Pics, and Tools after it, Tools leads to Pics,
// Pics to Docs and Docs to Files, since a parent's bar stands above its first child.
CTreeNodeContainer* CTreeNodeContainer::PreviousVisible() const
{
    for (CElement* e = GetElement()->GetPreviousSibling(); e != nullptr; e = e->GetPreviousSibling()) {
        if (CTreeNodeContainer* node = FromElement(e); Qualifies(node)) {
            return node->m_expanded && node->m_expandable ? node->LastVisibleInside() : node;
        }
    }
    return ParentNode();
}

// The downward step, the reverse of PreviousVisible: Files leads to Docs and Docs to Pics. Pics
// has no next sibling, so the loop climbs to Files and finds Tools.
CTreeNodeContainer* CTreeNodeContainer::NextVisible() const
{
    if (m_expanded && m_expandable) {
        if (CTreeNodeContainer* child = FirstQualifyingFrom(m_children->GetFirstChild())) {
            return child;
        }
    }
    for (const CTreeNodeContainer* node = this; node != nullptr; node = node->ParentNode()) {
        if (CTreeNodeContainer* next = FirstQualifyingFrom(node->GetElement()->GetNextSibling())) {
            return next;
        }
    }
    return nullptr;
}

void CTreeNodeContainer::MoveFocus(CTreeNodeContainer* node)
{
    if (node != nullptr) {
        SetFocus(GetEventContext(), node->GetElement());
    }
}

void CTreeNodeContainer::Page(bool down)
{
    CVerticalListContainer* list = EnclosingList(GetElement());
    if (list == nullptr) {
        return;
    }
    CElement* content = list->GetContentElement();
    const int32_t visible = list->GetElement()->GetHeight();
    const int32_t offset = -content->GetY();
    // Down counts the content still below the view, up what is above it. With content 500 high at
    // -250 in a view of 200, that is 50 down and 250 up; with no room the key moves nothing.
    const int32_t room = down ? content->GetHeight() + content->GetY() - visible : offset;
    if (room <= 0) {
        return;
    }
    const int32_t page = std::min(room, visible);
    const int32_t start = content->GetY();
    CTreeNodeContainer* node = this;
    // Moves the focus node by node and lets OnFocus do the scrolling. Steps inside the view do not
    // count: the loop ends once the content has moved by a page, the nodes run out or the limit is
    // reached.
    for (int32_t step = 0; step < MOST_PAGE_STEPS && std::abs(content->GetY() - start) < page; ++step) {
        CTreeNodeContainer* next = down ? node->NextVisible() : node->PreviousVisible();
        if (next == nullptr) {
            break;
        }
        node = next;
        MoveFocus(node);
        ProcessRepaints();
    }
}

void CTreeNodeContainer::Fire()
{
    if (HasCommandHandler() && GetElement()->IsFocusable()) {
        CRef<CWidget> hold(this);
        uint32_t argument = 0;
        SendEvent(GUI_EVENT_ACTIVATE, &argument);
    }
}

bool CTreeNodeContainer::OnNavigate(uint32_t action)
{
    CRef<CWidget> hold(this);
    switch (action) {
    case ACTION_LEFT:
    case ACTION_RIGHT:
        // Left and Right on a node that cannot expand go to the base class. Up and Down count as
        // handled even when there is no node to go to.
        if (!m_expandable) {
            return CNodeWidget::OnNavigate(action);
        }
        action == ACTION_LEFT ? Collapse() : Expand();
        return true;
    case ACTION_UP:
        MoveFocus(PreviousVisible());
        return true;
    case ACTION_DOWN:
        MoveFocus(NextVisible());
        return true;
    case ACTION_PAGE_UP:
    case ACTION_PAGE_DOWN:
        Page(action == ACTION_PAGE_DOWN);
        return true;
    case ACTION_TAB:
        GetElement()->PostNotification(NOTIFY_NAV_TAB);
        return true;
    case ACTION_ENTER:
        Fire();
        return true;
    default:
        return false;
    }
}

bool CTreeNodeContainer::InIconHotArea(int32_t x, int32_t y) const
{
    const int32_t width = GetInnerElement()->GetWidth();
    // For a width of 200 this takes x from 186 to 195 and y from 7 to 21.
    return x > width - HOT_LEFT && x <= width - ICON_RIGHT_GAP && y >= HOT_TOP && y <= HOT_BOTTOM;
}

// The expander column toggles the node; in the rest only the icon square at the right acts. For a
// width of 300 that is x from 278 to 300, within the bar's height.
void CTreeNodeContainer::OnClick(int32_t x, int32_t y, uint32_t, CElement*)
{
    const int32_t width = GetInnerElement()->GetWidth();
    if (x > EXPANDER_COLUMN) {
        if (x > width - ICON_SIZE && x <= width && y >= 1 && y <= BAR_HEIGHT) {
            Fire();
        }
    } else if (m_expandable) {
        m_expanded ? Collapse() : Expand();
    }
}

void CTreeNodeContainer::OnPointerEnter(int32_t x, int32_t y, uint32_t buttons, CElement* target)
{
    if (GetState() != STATE_ACTIVE) {
        return;
    }
    const bool over = InIconHotArea(x, y);
    if (over != m_overIcon) {
        m_overIcon = over;
        CNodeWidget::OnPointerEnter(x, y, buttons, target);
        GetElement()->Invalidate();
    } else if (!IsHovered()) {
        CNodeWidget::OnPointerEnter(x, y, buttons, target);
        GetElement()->Invalidate();
    }
}

void CTreeNodeContainer::OnPointerLeave(int32_t x, int32_t y, uint32_t buttons, CElement* target)
{
    if (GetState() != STATE_ACTIVE) {
        return;
    }
    m_overIcon = false;
    CNodeWidget::OnPointerLeave(x, y, buttons, target);
    GetElement()->Invalidate();
}

void CTreeNodeContainer::OnFocus()
{
    CRef<CWidget> hold(this);
    CNodeWidget::OnFocus();
    // The node's command learns of the focus, so that a page can show what the node stands for.
    if (HasCommandHandler()) {
        uint32_t argument = GUI_EVENT_ROW_FOCUS;
        SendEvent(GUI_EVENT_ROW_FOCUS, &argument);
    }
    if (CVerticalListContainer* list = EnclosingList(GetElement())) {
        const CElement* viewport = list->GetElement();
        CElement* content = list->GetContentElement();
        // Only the bar has to fit, as an open node can be higher than the view. For a view from
        // 100 to 300, a bar ending at 310 moves the content up by 10 and one starting at 90 moves
        // it down by 10.
        const int32_t barBottom = GetElement()->GetScreenY() + BAR_HEIGHT;
        const int32_t viewBottom = viewport->GetScreenY() + viewport->GetHeight();
        if (barBottom > viewBottom) {
            content->SetY(content->GetY() - (barBottom - viewBottom));
        } else if (GetElement()->GetScreenY() < viewport->GetScreenY()) {
            content->SetY(content->GetY() + viewport->GetScreenY() - GetElement()->GetScreenY());
        }
    }
    GetCompositor().RequestLayout(GetElement());
    GetElement()->Invalidate();
}

void CTreeNodeContainer::OnBlur()
{
    CNodeWidget::OnBlur();
    GetCompositor().RequestLayout(GetElement());
    GetElement()->Invalidate();
}

void CTreeNodeContainer::OnNotify(uint32_t code)
{
    CElementRef hold(GetElement());
    switch (code) {
    case NOTIFY_CHILDREN_CHANGED:
        if (CElement* parent = GetElement()->GetParent()) {
            ILayoutObserver* observer = parent->GetLayoutObserver();
            // Relinks the siblings in the layout's own order before laying them out; another kind
            // of layout is only told of the change. The code then goes to the ancestor widget, so
            // that nodes further up do the same.
            if (CTreeLayout* tree = CTreeLayout::FromObserver(observer)) {
                tree->Reorder(parent);
            } else if (observer != nullptr) {
                observer->ElementChanged(parent);
            }
            if (CElement* up = FindDelegateAncestor(GetElement())) {
                up->SendNotification(NOTIFY_CHILDREN_CHANGED);
            }
        }
        return;
    case NOTIFY_NAV_UP:
        OnNavigate(ACTION_UP);
        return;
    case NOTIFY_NAV_DOWN:
        OnNavigate(ACTION_DOWN);
        return;
    case NOTIFY_FOCUS_MOVED:
    case NOTIFY_NAV_TAB:
        GetElement()->PostNotification(code);
        return;
    case NOTIFY_TREE_COLLAPSE:
    case NOTIFY_TREE_EXPAND:
        code == NOTIFY_TREE_COLLAPSE ? Collapse() : Expand();
        GetCompositor().RequestLayout(GetElement());
        return;
    case NOTIFY_FOCUS: {
        TakeOverFocus(GetElement(), m_children);
        return;
    }
    default:
        return;
    }
}

void CTreeNodeContainer::DrawImage(CCanvas& canvas, uint16_t index, float x, float centreY) const
{
    if (index == 0) {
        return;
    }
    if (const CBitmap* bitmap = GetImageCache().LoadImageById(RESOURCE_IMAGE_FILE_GUID, index)) {
        // Centres the bitmap on centreY: one 16 high, centred on 11, has its top at 3.
        canvas.DrawBitmap(*bitmap, x, centreY - static_cast<float>(bitmap->Height()) / 2);
    }
}

void CTreeNodeContainer::Draw(CCanvas& canvas)
{
    CNodeWidget::Draw(canvas);
    const auto width = static_cast<float>(GetInnerElement()->GetWidth());
    const auto left = static_cast<float>(GetInnerElement()->GetX());
    if (IsFocused() || IsHovered()) {
        PAINT bar;
        bar.Colour = IsFocused() ? FOCUS_BAR : HOVER_BAR;
        canvas.DrawRect({left, 0, left + width, static_cast<float>(BAR_HEIGHT)}, bar);
    }
    // The icon appears only under the pointer, and only when both images are given. The bitmap is
    // loaded here for its width: 16 wide in an inner width of 200 with left 0, it starts at 179.
    if (IsHovered() && m_iconImage != 0 && m_iconOverImage != 0) {
        const uint16_t index = m_overIcon ? m_iconOverImage : m_iconImage;
        if (const CBitmap* bitmap = GetImageCache().LoadImageById(RESOURCE_IMAGE_FILE_GUID, index)) {
            const float x = left + width - ICON_RIGHT_GAP - static_cast<float>(bitmap->Width());
            DrawImage(canvas, index, x, BAR_CENTRE);
        }
    }
    if (m_expandable) {
        DrawImage(canvas, m_expanded ? m_expandedImage : m_collapsedImage, left, BAR_CENTRE);
    }
}
