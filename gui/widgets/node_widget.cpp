#include "gui/widgets/node_widget.h"

#include "gui/framework/event_context.h"
#include "gui/framework/screen_scale.h"

const CLASS_INFO PAGE_CONTAINER_CLASS = {"CPageContainer"};
const CLASS_INFO VERTICAL_LIST_CONTAINER_CLASS = {"CVerticalListContainer"};
const CLASS_INFO HORIZONTAL_LIST_CONTAINER_CLASS = {"CHorizontalListContainer"};
const CLASS_INFO TREE_NODE_CONTAINER_CLASS = {"CTreeNodeContainer"};
const CLASS_INFO SETUP_PAGE_CONTAINER_CLASS = {"CVexaSetupPageContainer"};

void CNodeWidget::ApplyAttributes(const GUI_PROPERTY* list)
{
    CContainer::ApplyAttributes(list);
    for (const GUI_PROPERTY* p = list; p != nullptr; p = p->Next) {
        if (p->Id == ATTRIBUTE_TEXT_COLOUR) {
            m_textColour = p->ReadUint32();
        } else if (p->Id == ATTRIBUTE_BACKGROUND) {
            m_backgroundColour = p->ReadUint32();
        }
    }
}

uint32_t CNodeWidget::GetAttribute(uint32_t id) const
{
    if (id == ATTRIBUTE_TEXT_COLOUR) {
        return m_textColour;
    }
    if (id == ATTRIBUTE_BACKGROUND) {
        return m_backgroundColour;
    }
    return GetStoredAttribute(id);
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
