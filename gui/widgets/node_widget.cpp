#include "gui/widgets/node_widget.h"

#include <iterator>

#include "gui/framework/event_context.h"
#include "gui/framework/screen_scale.h"

const CLASS_INFO PAGE_CONTAINER_CLASS = {"CPageContainer"};
const CLASS_INFO VERTICAL_LIST_CONTAINER_CLASS = {"CVerticalListContainer"};
const CLASS_INFO HORIZONTAL_LIST_CONTAINER_CLASS = {"CHorizontalListContainer"};
const CLASS_INFO TREE_NODE_CONTAINER_CLASS = {"CTreeNodeContainer"};
const CLASS_INFO SETUP_PAGE_CONTAINER_CLASS = {"CVexaSetupPageContainer"};

bool gPageAnimationIdle = true;

bool CNodeWidget::HasCommandHandler() const
{
    const void* allOnes = reinterpret_cast<void*>(~uintptr_t{0});
    return m_handler != nullptr && GetData() != nullptr && GetData() != allOnes;
}

void CNodeWidget::SendEvent(uint32_t code, void* argument)
{
    if (!HasCommandHandler()) {
        return;
    }
    CRef<CWidget> self(this);
    CElementRef element(GetElement());
    uint32_t event = code;
    m_handler(GetData(), &event, argument);
}

void CNodeWidget::ApplyAttributes(const GUI_PROPERTY* list)
{
    CElement* element = GetElement();
    if (element == nullptr) {
        return;
    }
    STATE_COLOURS frames = {};
    STATE_COLOURS fills = {};
    ARGB* frameSlots[] = {&frames.Normal, &frames.Focused, &frames.Inactive, &frames.Hover, &frames.HoverFocused};
    ARGB* fillSlots[] = {&fills.Normal, &fills.Focused, &fills.Inactive, &fills.Hover, &fills.HoverFocused};
    bool boxColours = false;
    for (const GUI_PROPERTY* p = list; p != nullptr; p = p->Next) {
        const auto value = static_cast<uint32_t>(p->Value);
        const bool flag = (p->Value & 1) != 0;
        if (p->Id >= FIRST_STORED && p->Id <= LAST_STORED) {
            m_stored[p->Id - FIRST_STORED] = value;
        }
        switch (p->Id) {
        case ATTRIBUTE_X:
            element->SetX(static_cast<int32_t>(value));
            break;
        case ATTRIBUTE_Y:
            element->SetY(static_cast<int32_t>(value));
            break;
        case ATTRIBUTE_WIDTH:
            element->SetWidth(static_cast<int32_t>(value));
            break;
        case ATTRIBUTE_HEIGHT:
            element->SetHeight(static_cast<int32_t>(value));
            break;
        case ATTRIBUTE_TEXT_COLOUR:
            element->SetTextColour(value);
            break;
        case ATTRIBUTE_BACKGROUND:
            element->SetBackgroundColour(value);
            break;
        case ATTRIBUTE_HORIZONTAL_MARGIN:
            m_horizontalMargin = static_cast<int32_t>(value);
            element->SetHorizontalMargin(m_horizontalMargin);
            if (GetInnerElement() != nullptr) {
                GetInnerElement()->SetX(m_horizontalMargin);
            }
            OnWidthChanged();
            break;
        case ATTRIBUTE_VERTICAL_MARGIN:
            m_verticalMargin = static_cast<int32_t>(value);
            element->SetVerticalMargin(m_verticalMargin);
            if (GetInnerElement() != nullptr) {
                GetInnerElement()->SetY(m_verticalMargin);
            }
            OnHeightChanged();
            break;
        case ATTRIBUTE_ALPHA:
            element->SetAlpha(static_cast<uint8_t>(value));
            break;
        case ATTRIBUTE_FIT_HEIGHT:
            element->SetAutoSizeHeightOnly(flag);
            break;
        case ATTRIBUTE_FIT_WIDTH:
            element->SetAutoSizeWidthOnly(flag);
            break;
        case ATTRIBUTE_FIT_BOTH:
            element->SetAutoSizeBoth(flag);
            break;
        case ATTRIBUTE_FOCUSABLE:
            element->SetFocusable(flag);
            break;
        case ATTRIBUTE_DRAW_FILL:
            element->SetFill(flag);
            break;
        case ATTRIBUTE_DRAW_FRAME:
            element->SetFrame(flag);
            break;
        case ATTRIBUTE_DRAW_SHADOW:
            element->SetShadow(flag);
            break;
        default:
            if (p->Id >= ATTRIBUTE_FRAME_NORMAL && p->Id < ATTRIBUTE_FRAME_NORMAL + std::size(frameSlots)) {
                *frameSlots[p->Id - ATTRIBUTE_FRAME_NORMAL] = value;
                boxColours = true;
            } else if (p->Id >= ATTRIBUTE_FILL_NORMAL && p->Id < ATTRIBUTE_FILL_NORMAL + std::size(fillSlots)) {
                *fillSlots[p->Id - ATTRIBUTE_FILL_NORMAL] = value;
                boxColours = true;
            }
            break;
        }
    }
    if (boxColours) {
        SetFrameColours(frames);
        SetFillColours(fills);
    }
}

uint32_t CNodeWidget::GetAttribute(uint32_t id) const
{
    return id >= FIRST_STORED && id <= LAST_STORED ? m_stored[id - FIRST_STORED] : 0;
}

const GUI_PROPERTY* FindProperty(const GUI_PROPERTY* list, uint32_t id)
{
    for (const GUI_PROPERTY* p = list; p != nullptr; p = p->Next) {
        if (p->Id == id) {
            return p;
        }
    }
    return nullptr;
}

int32_t ScaleHorizontal(int32_t measure)
{
    return static_cast<int32_t>(static_cast<float>(measure) * gScaleX);
}

int32_t ScaleVertical(int32_t measure)
{
    return static_cast<int32_t>(static_cast<float>(measure) * gScaleY);
}

CElement* FindFocusTarget(uint32_t direction)
{
    GUI_EVENT_CONTEXT& context = GetEventContext();
    for (IKeyReceiver* receiver : context.KeyReceivers) {
        if (receiver != nullptr) {
            CElement* target = nullptr;
            receiver->FindFocusTarget(direction, &target);
            return target;
        }
    }
    return nullptr;
}

namespace {

bool QualifiesForFocus(const CElement* e)
{
    return e->GetDelegate() != nullptr && e->IsFocusable() && e->IsActive();
}

} // namespace

CElement* FindLastFocusableIn(CElement* element)
{
    if (element == nullptr || !element->IsVisible()) {
        return nullptr;
    }
    if (QualifiesForFocus(element)) {
        return element;
    }
    if (CElement* found = element->FindPrevFocusable(element->GetFocusedChild())) {
        return found;
    }
    return element->FindPrevFocusable(element->GetLastChild());
}

CElement* FindFirstFocusableIn(CElement* element)
{
    if (element == nullptr || !element->IsVisible()) {
        return nullptr;
    }
    if (QualifiesForFocus(element)) {
        return element;
    }
    if (CElement* found = element->FindNextFocusable(element->GetFocusedChild())) {
        return found;
    }
    return element->FindNextFocusable(element->GetFirstChild());
}

CElement* FindDelegateAncestor(const CElement* element)
{
    for (CElement* e = element != nullptr ? element->GetParent() : nullptr; e != nullptr; e = e->GetParent()) {
        if (e->GetDelegate() != nullptr) {
            return e;
        }
    }
    return nullptr;
}
