#include "gui/framework/widget.h"

#include <algorithm>
#include <new>

#include "gui/framework/clock.h"
#include "gui/framework/compositor.h"
#include "gui/framework/event_context.h"
#include "gui/framework/focus_manager.h"
#include "gui/framework/page_tree/page_tree.h"

const uint8_t RESOURCE_IMAGE_FILE_GUID[16] = {0xD2, 0x40, 0x58, 0xCC, 0xEA, 0xD8, 0x9E, 0x45,
                                              0xBA, 0xF4, 0x34, 0x9A, 0xC7, 0x10, 0xEB, 0xBE};

namespace {

constexpr uint32_t CONTAINER_ANIMATION_MS = 100;
constexpr int32_t CONTAINER_INSET = 3;
// Where a scrolled child comes to rest in its viewport.
constexpr int32_t SCROLL_CHILD_AT_START = 1;
constexpr int32_t SCROLL_CHILD_AT_END = 2;

} // namespace

void CWidget::Release()
{
    if (--m_referenceCount == 0) {
        delete this;
    }
}

CWidget::~CWidget() = default;

void CWidget::AttachElement(CElement* element)
{
    m_element = element;
}

void CWidget::DetachElement(CElement* element)
{
    if (m_element == element) {
        m_element = nullptr;
        Release();
    }
}

void CWidget::CreateOwnElement(CElement* parent)
{
    CElement* element = CElement::Create(parent);
    if (element == nullptr) {
        return;
    }
    element->SetDelegate(this);
    if (parent != nullptr) {
        parent->NotifyChildAdded(element);
    }
}

void CWidget::Draw(CCanvas&) {}

#define VEXA_BUBBLE(HANDLER, ENTRY)                                                                                    \
    void CWidget::HANDLER(int32_t x, int32_t y, uint32_t buttons, CElement* target)                                    \
    {                                                                                                                  \
        if (m_element != nullptr && m_element->GetParent() != nullptr) {                                               \
            m_element->GetParent()->ENTRY(x, y, buttons, target);                                                      \
        }                                                                                                              \
    }
VEXA_BUBBLE(OnPointerDown, PointerDown)
VEXA_BUBBLE(OnPointerUp, PointerUp)
VEXA_BUBBLE(OnPointerUpOutside, PointerUpOutside)
VEXA_BUBBLE(OnClick, Click)
VEXA_BUBBLE(OnPointerAux, PointerAux)
VEXA_BUBBLE(OnPointerEnter, PointerEnter)
VEXA_BUBBLE(OnPointerLeave, PointerLeave)
#undef VEXA_BUBBLE

CRootWidget* CRootWidget::Create(int32_t width, int32_t height)
{
    auto* root = new (std::nothrow) CRootWidget;
    if (root == nullptr) {
        return nullptr;
    }
    root->m_screenWidth = width;
    root->m_screenHeight = height;
    root->m_screenElement = CElement::Create(nullptr);
    if (root->m_screenElement == nullptr) {
        root->Release();
        return nullptr;
    }
    root->m_screenElement->SetWidth(width);
    root->m_screenElement->SetHeight(height);
    root->CreateOwnElement(root->m_screenElement);
    if (root->GetElement() == nullptr) {
        root->m_screenElement->Release();
        root->Release();
        return nullptr;
    }
    root->GetElement()->SetWidth(width);
    root->GetElement()->SetHeight(height);
    return root;
}

void CRootWidget::Destroy()
{
    CRef<CWidget> keep(this);
    CElement* screen = std::exchange(m_screenElement, nullptr);
    if (screen != nullptr) {
        screen->Release();
    }
}

CRootWidget::~CRootWidget()
{
    if (m_screenElement != nullptr) {
        std::exchange(m_screenElement, nullptr)->Release();
    }
}

CElementWidget::CElementWidget(CElement* parent)
{
    CreateOwnElement(parent);
    if (GetElement() == nullptr) {
        return;
    }
    m_contentElement = CElement::Create(GetElement());
    if (m_contentElement != nullptr) {
        m_contentElement->SetClip(true);
        m_contentElement->SetX(m_horizontalMargin);
        m_contentElement->SetY(m_verticalMargin);
    }
    GetElement()->SetCached(true);
    m_drag.Element = GetElement();
    m_resize.Element = GetElement();
    m_scroller.SetElement(GetElement());
}

void CElementWidget::UpdatePointerAcceptance()
{
    if (CElement* element = GetElement(); element != nullptr && (m_dragEnabled || m_resizeEnabled || m_scrollEnabled)) {
        element->SetAcceptsPointer(true);
    }
}

void CElementWidget::SetDragEnabled(bool on)
{
    m_dragEnabled = on;
    UpdatePointerAcceptance();
}

void CElementWidget::SetResizeEnabled(bool on)
{
    m_resizeEnabled = on;
    UpdatePointerAcceptance();
}

void CElementWidget::SetScrollEnabled(bool on)
{
    m_scrollEnabled = on;
    UpdatePointerAcceptance();
}

void CElementWidget::OnPointerDown(int32_t x, int32_t y, uint32_t buttons, CElement* target)
{
    if (!m_dragEnabled && !m_resizeEnabled && !m_scrollEnabled) {
        CWidget::OnPointerDown(x, y, buttons, target);
        return;
    }
    if (m_dragEnabled) {
        if (CElement* element = GetElement()) {
            element->BringToFront();
        }
        m_drag.Press();
    }
    if (m_resizeEnabled) {
        m_resize.Press();
    }
    if (m_scrollEnabled) {
        m_scroller.Press();
    }
}

void CElementWidget::OnPointerUp(int32_t x, int32_t y, uint32_t buttons, CElement* target)
{
    if (!m_dragEnabled && !m_resizeEnabled && !m_scrollEnabled) {
        CWidget::OnPointerUp(x, y, buttons, target);
        return;
    }
    if (m_dragEnabled) {
        m_drag.Release();
    }
    if (m_resizeEnabled) {
        m_resize.Release();
    }
    if (m_scrollEnabled) {
        m_scroller.Release();
    }
}

void CElementWidget::GetDragState(DRAG_STATE& state) const
{
    state.Dragging = m_drag.IsActive() || m_scroller.Drag().IsActive();
    state.Flinging = m_scroller.IsFlinging();
    if (const CElement* element = GetElement()) {
        state.ElementX = element->GetX();
        state.ElementY = element->GetY();
    }
}

void CElementWidget::Draw(CCanvas& canvas)
{
    CElement* element = GetElement();
    if (element == nullptr) {
        return;
    }
    const float inset = static_cast<float>(m_inset);
    const RECT_F r{inset, inset, inset + static_cast<float>(element->GetWidth() - 2 * m_inset),
                   inset + static_cast<float>(element->GetHeight() - 2 * m_inset)};
    const float radius = static_cast<float>(m_cornerRadius);
    PAINT paint;
    if (element->GetShadow()) {
        paint.Colour = m_shadowColour;
        paint.Blur = BLUR_MASK{static_cast<float>(m_inset - 2), BLUR_STYLE::OUTER};
        canvas.DrawRoundRect(r, radius, radius, paint);
        paint.Blur.reset();
    }
    if (element->GetFrame()) {
        paint.Colour = m_frameColour;
        paint.Style = PAINT_STYLE::STROKE;
        paint.StrokeWidth = 1.0F;
        canvas.DrawRoundRect(r, radius, radius, paint);
        paint.Style = PAINT_STYLE::FILL;
    }
    if (element->GetFill()) {
        paint.Colour = m_fillColour;
        canvas.DrawRoundRect(r, radius, radius, paint);
    }
}

void CElementWidget::OnWidthChanged()
{
    if (m_contentElement != nullptr && GetElement() != nullptr) {
        m_contentElement->SetWidth(GetElement()->GetWidth() - 2 * m_horizontalMargin);
    }
}

void CElementWidget::OnHeightChanged()
{
    if (m_contentElement != nullptr && GetElement() != nullptr) {
        m_contentElement->SetHeight(GetElement()->GetHeight() - 2 * m_verticalMargin);
    }
}

CContainer* CContainer::Create(CElement* parent)
{
    auto* container = new (std::nothrow) CContainer(parent);
    if (container != nullptr && container->GetElement() == nullptr) {
        container->Release();
        return nullptr;
    }
    return container;
}

CContainer::CContainer(CElement* parent) : CElementWidget(parent)
{
    m_frameColour = 0;
    m_fillColour = 0;
    m_horizontalMargin = 0;
    m_verticalMargin = 0;
    m_cornerRadius = 0;
    m_inset = CONTAINER_INSET;
    m_animator.SetDuration(CONTAINER_ANIMATION_MS);
    m_animator.SetEasing(EaseCubic);
    m_animator.SetListener(this, 0);
    if (CElement* content = GetContentElement()) {
        content->SetHorizontalMargin(0);
        content->SetVerticalMargin(0);
        content->SetX(0);
        content->SetY(0);
    }
    if (CElement* element = GetElement()) {
        element->SetAcceptsPointer(true);
        element->SetFill(false);
        element->SetFrame(false);
        element->SetShadow(false);
    }
}

void CContainer::PostToDelegateAncestor(uint32_t code)
{
    if (GetElement() != nullptr) {
        GetElement()->PostNotification(code);
    }
}

bool gPageAnimationIdle = true;

bool CContainer::HasCommandHandler() const
{
    const void* allOnes = reinterpret_cast<void*>(~uintptr_t{0});
    return m_commandHandler != nullptr && m_dataRecord != nullptr && m_dataRecord != allOnes;
}

void CContainer::SendEvent(uint32_t code, void* argument)
{
    if (!HasCommandHandler()) {
        return;
    }
    CRef<CWidget> keep(this);
    CElementRef keepElement(GetElement());
    uint32_t event = code;
    m_commandHandler(m_dataRecord, &event, argument);
}

bool CContainer::ShowsCommandCursor() const
{
    return HasCommandHandler() && GetElement() != nullptr && GetElement()->IsFocusable();
}

void CContainer::OnPointerEnter(int32_t, int32_t, uint32_t, CElement*)
{
    if (m_hover) {
        return;
    }
    m_hover = true;
    PostToDelegateAncestor(NOTIFY_POINTER_ENTER);
    if (ShowsCommandCursor()) {
        if (CElement* cursor = GetCompositor().GetCursorElement()) {
            cursor->LoadImage(RESOURCE_IMAGE_FILE_GUID, IMAGE_CURSOR_COMMAND);
        }
    }
}

void CContainer::OnPointerLeave(int32_t, int32_t, uint32_t, CElement*)
{
    m_hover = false;
    PostToDelegateAncestor(NOTIFY_POINTER_LEAVE);
    if (ShowsCommandCursor()) {
        if (CElement* cursor = GetCompositor().GetCursorElement()) {
            cursor->LoadImage(RESOURCE_IMAGE_FILE_GUID, IMAGE_CURSOR);
        }
    }
}

bool CContainer::OnNavigate(uint32_t action)
{
    struct ROUTE {
        uint32_t Action;
        uint32_t Notification;
    };
    static constexpr ROUTE ROUTES[] = {
        {ACTION_LEFT, NOTIFY_NAV_LEFT}, {ACTION_RIGHT, NOTIFY_NAV_RIGHT},     {ACTION_UP, NOTIFY_NAV_UP},
        {ACTION_DOWN, NOTIFY_NAV_DOWN}, {ACTION_PAGE_UP, NOTIFY_NAV_PAGE_UP}, {ACTION_PAGE_DOWN, NOTIFY_NAV_PAGE_DOWN},
        {ACTION_TAB, NOTIFY_NAV_TAB},   {ACTION_HOME, NOTIFY_NAV_HOME},       {ACTION_END, NOTIFY_NAV_END},
    };
    for (const ROUTE& route : ROUTES) {
        if (route.Action == action) {
            PostToDelegateAncestor(route.Notification);
            return true;
        }
    }
    return false;
}

void CContainer::OnFocus()
{
    m_focused = true;
    gFocusedElement = GetElement();
    PostToDelegateAncestor(NOTIFY_FOCUS);
}

void CContainer::OnBlur()
{
    m_focused = false;
    PostToDelegateAncestor(NOTIFY_BLUR);
}

void CContainer::OnNotify(uint32_t code)
{
    if (code == NOTIFY_FOCUS_MOVED || code == NOTIFY_FOCUS || code == NOTIFY_BLUR) {
        PostToDelegateAncestor(code);
    }
}

void CContainer::SyncFocusPathFlag()
{
    if (GetElement() != nullptr) {
        m_onFocusPath = GetElement()->GetOnFocusPath();
    }
}

void CContainer::SetState(uint32_t state)
{
    m_state = state;
    if (CElement* element = GetElement()) {
        element->SetVisible(state != STATE_HIDDEN);
        element->SetActive(state == STATE_ACTIVE);
    }
}

void CContainer::SetFocusable(bool focusable)
{
    if (GetElement() != nullptr) {
        GetElement()->SetFocusable(focusable);
    }
}

void CContainer::RegisterFocus()
{
    if (GetElement() != nullptr && GetElement()->IsFocusable()) {
        RegisterFocusable(GetEventContext(), GetElement(), m_state == STATE_ACTIVE);
    }
}

void CContainer::ApplyStateColours()
{
    auto pick = [this](const STATE_COLOURS& c) {
        if (m_state == STATE_INACTIVE) {
            return c.Inactive;
        }
        if (m_hover) {
            return m_focused ? c.HoverFocused : c.Hover;
        }
        return m_focused ? c.Focused : c.Normal;
    };
    const ARGB frame = pick(m_frameColours);
    const ARGB fill = pick(m_fillColours);
    CElement* element = GetElement();
    if (frame != 0 && frame != m_frameColour) {
        m_frameColour = frame;
        if (element != nullptr) {
            element->SetNeedsLayout();
        }
    }
    if (fill != 0 && fill != m_fillColour) {
        m_fillColour = fill;
        if (element != nullptr) {
            element->SetNeedsLayout();
        }
    }
}

void CContainer::AnimateScrollTo(CElement* content, CElement* child, CElement* viewport, int32_t offset, int32_t axis,
                                 int32_t align)
{
    if (content == nullptr || child == nullptr || viewport == nullptr) {
        return;
    }
    m_scrolled = content;
    m_restX = m_targetX = content->GetX();
    m_restY = m_targetY = content->GetY();
    constexpr int32_t VERTICAL = 0;
    constexpr int32_t HORIZONTAL = 1;
    if (axis == VERTICAL && align == SCROLL_CHILD_AT_START) {
        m_targetY = offset + content->GetY() + viewport->GetScreenY() - child->GetScreenY();
    } else if (axis == VERTICAL && align == SCROLL_CHILD_AT_END) {
        m_targetY = content->GetY() + viewport->GetHeight() + viewport->GetScreenY() - offset - child->GetScreenY() -
                    child->GetHeight();
    } else if (axis == HORIZONTAL && align == SCROLL_CHILD_AT_START) {
        m_targetX = offset + content->GetX() + viewport->GetScreenX() - child->GetScreenX();
    } else if (axis == HORIZONTAL && align == SCROLL_CHILD_AT_END) {
        m_targetX = content->GetX() + viewport->GetWidth() + viewport->GetScreenX() - offset - child->GetScreenX() -
                    child->GetWidth();
    }
    m_animator.Start(GetMilliseconds());
}

void CContainer::ScrollTo(CElement* content, CElement* child, CElement* viewport, int32_t offset, int32_t align)
{
    if (content == nullptr || child == nullptr || viewport == nullptr) {
        return;
    }
    int32_t target;
    if (align == SCROLL_CHILD_AT_START) {
        target = offset + content->GetY() + viewport->GetScreenY() - child->GetScreenY();
    } else if (align == SCROLL_CHILD_AT_END) {
        target = content->GetY() + viewport->GetHeight() + viewport->GetScreenY() - offset - child->GetScreenY() -
                 child->GetHeight();
    } else {
        return;
    }
    content->SetY(target);
    m_targetY = target;
}

void CContainer::OnAnimationProgress(uint32_t, double eased)
{
    if (!m_scrolled) {
        return;
    }
    m_scrolled->SetX(m_restX + static_cast<int32_t>((m_targetX - m_restX) * eased));
    m_scrolled->SetY(m_restY + static_cast<int32_t>((m_targetY - m_restY) * eased));
}

namespace {

enum CONTAINER_ATTRIBUTE : uint32_t {
    ATTR_X = 301,
    ATTR_Y = 302,
    ATTR_WIDTH = 303,
    ATTR_HEIGHT = 304,
    ATTR_TEXT_COLOUR = 305,
    ATTR_BACKGROUND_COLOUR = 306,
    ATTR_MAIN_IMAGE = 313,
    ATTR_HORIZONTAL_MARGIN = 322,
    ATTR_VERTICAL_MARGIN = 323,
    ATTR_SECOND_IMAGE = 324,
    ATTR_FIRST_ALTERNATIVE_IMAGE = 326,
    ATTR_THIRD_IMAGE = 327,
    ATTR_ALPHA = 329,
    ATTR_AUTO_SIZE_HEIGHT = 330,
    ATTR_AUTO_SIZE_WIDTH = 331,
    ATTR_AUTO_SIZE_BOTH = 332,
    ATTR_FOCUSABLE = 335,
    ATTR_TRACKS_FOCUS_PATH = 366,
    ATTR_FILL = 393,
    ATTR_FRAME = 394,
    ATTR_SHADOW = 395,
    ATTR_KEY_ROUTING = 409,
    ATTR_FRAME_COLOURS = 1000,
    ATTR_FILL_COLOURS = 1005,
    ATTR_STATE_COLOUR_COUNT = 5,
};

bool IsStoredNumber(uint32_t id)
{
    return id == ATTR_TEXT_COLOUR || id == ATTR_BACKGROUND_COLOUR || id == 310 || id == 312 ||
           (id >= 314 && id <= 317) || (id >= 336 && id <= 347) || id == 1024;
}

void SetStateColour(STATE_COLOURS& colours, uint32_t index, ARGB colour)
{
    ARGB* slots[] = {&colours.Normal, &colours.Focused, &colours.Inactive, &colours.Hover, &colours.HoverFocused};
    *slots[index] = colour;
}

} // namespace

uint32_t CContainer::GetStoredAttribute(uint32_t id) const
{
    for (const STORED_ATTRIBUTE& stored : m_storedAttributes) {
        if (stored.Id == id) {
            return stored.Value;
        }
    }
    return 0;
}

void CContainer::StoreAttribute(uint32_t id, uint32_t value)
{
    auto found = std::find_if(m_storedAttributes.begin(), m_storedAttributes.end(),
                              [&](const STORED_ATTRIBUTE& s) { return s.Id == id; });
    if (found != m_storedAttributes.end()) {
        found->Value = value;
    } else {
        m_storedAttributes.push_back({id, value});
    }
}

void CContainer::ApplyAttributes(const GUI_PROPERTY* list)
{
    CElement* element = GetElement();
    if (element == nullptr) {
        return;
    }
    for (const GUI_PROPERTY* p = list; p != nullptr; p = p->Next) {
        const uint32_t value = p->ReadUint32();
        const auto signedValue = static_cast<int32_t>(value);
        switch (p->Id) {
        case ATTR_X:
            element->SetX(signedValue);
            break;
        case ATTR_Y:
            element->SetY(signedValue);
            break;
        case ATTR_WIDTH:
            element->SetWidth(signedValue);
            break;
        case ATTR_HEIGHT:
            element->SetHeight(signedValue);
            break;
        case ATTR_TEXT_COLOUR:
        case ATTR_BACKGROUND_COLOUR:
            if (p->Id == ATTR_TEXT_COLOUR) {
                element->SetTextColour(value);
            } else {
                element->SetBackgroundColour(value);
            }
            StoreAttribute(p->Id, value);
            break;
        case ATTR_MAIN_IMAGE:
        case ATTR_SECOND_IMAGE:
        case ATTR_FIRST_ALTERNATIVE_IMAGE:
        case ATTR_THIRD_IMAGE:
            if (p->Size == PROPERTY_VALUE_MAX) {
                element->LoadImage(p->Value, 0);
            }
            break;
        case ATTR_HORIZONTAL_MARGIN:
        case ATTR_VERTICAL_MARGIN: {
            const bool horizontal = p->Id == ATTR_HORIZONTAL_MARGIN;
            CElement* content = GetContentElement();
            for (CElement* e : {element, content}) {
                if (e != nullptr) {
                    horizontal ? e->SetHorizontalMargin(signedValue) : e->SetVerticalMargin(signedValue);
                }
            }
            if (content != nullptr) {
                horizontal ? content->SetX(signedValue) : content->SetY(signedValue);
            }
            // The inner element keeps the margin on both sides, so its size follows too.
            (horizontal ? m_horizontalMargin : m_verticalMargin) = signedValue;
            horizontal ? OnWidthChanged() : OnHeightChanged();
            break;
        }
        case ATTR_ALPHA:
            element->SetAlpha(static_cast<uint8_t>(value & CHANNEL_MAX));
            break;
        case ATTR_AUTO_SIZE_HEIGHT:
            element->SetAutoSizeHeightOnly(p->ReadBool());
            break;
        case ATTR_AUTO_SIZE_WIDTH:
            element->SetAutoSizeWidthOnly(p->ReadBool());
            break;
        case ATTR_AUTO_SIZE_BOTH:
            element->SetAutoSizeBoth(p->ReadBool());
            break;
        case ATTR_FOCUSABLE:
            element->SetFocusable(p->ReadBool());
            break;
        case ATTR_TRACKS_FOCUS_PATH:
            element->SetTracksFocusPath(p->ReadBool());
            break;
        case ATTR_FILL:
            element->SetFill(p->ReadBool());
            break;
        case ATTR_FRAME:
            element->SetFrame(p->ReadBool());
            break;
        case ATTR_SHADOW:
            element->SetShadow(p->ReadBool());
            break;
        case ATTR_KEY_ROUTING:
            element->SetKeyRouting(p->ReadBool());
            break;
        default:
            if (p->Id >= ATTR_FRAME_COLOURS && p->Id < ATTR_FRAME_COLOURS + ATTR_STATE_COLOUR_COUNT) {
                SetStateColour(m_frameColours, p->Id - ATTR_FRAME_COLOURS, value);
            } else if (p->Id >= ATTR_FILL_COLOURS && p->Id < ATTR_FILL_COLOURS + ATTR_STATE_COLOUR_COUNT) {
                SetStateColour(m_fillColours, p->Id - ATTR_FILL_COLOURS, value);
            } else if (IsStoredNumber(p->Id)) {
                StoreAttribute(p->Id, value);
            }
            break;
        }
    }
    ApplyStateColours();
}
