#include "gui/widgets/node_widget.h"

#include <algorithm>
#include <array>

#include "gui/framework/engine_pages/engine_rows.h"
#include "gui/framework/event_context.h"
#include "gui/framework/screen_scale.h"
#include "gui/widgets/values/value_text.h"

const CLASS_INFO PAGE_CONTAINER_CLASS = {"CPageContainer"};
const CLASS_INFO VERTICAL_LIST_CONTAINER_CLASS = {"CVerticalListContainer"};
const CLASS_INFO HORIZONTAL_LIST_CONTAINER_CLASS = {"CHorizontalListContainer"};
const CLASS_INFO TREE_NODE_CONTAINER_CLASS = {"CTreeNodeContainer"};
const CLASS_INFO SETUP_PAGE_CONTAINER_CLASS = {"CVexaSetupPageContainer"};

void CNodeWidget::SetEditData(const NODE_EDIT_DATA& data)
{
    switch (data.Kind) {
    case EDIT_NONE:
        return;
    case EDIT_OPTION_LIST: {
        WIDGET_OPTION_LIST options;
        options.Options.reserve(data.Options.size());
        for (const std::u16string& text : data.Options) {
            options.Options.push_back({VALUE_STRING, text});
        }
        SetOptionList(options);
        return;
    }
    case EDIT_TEXT_LIMITS: {
        // A text's limits are its lengths in characters; a length beyond the field's range is cut
        // to the longest the field holds rather than wrapped to a short one.
        EDIT_LIMITS limits;
        limits.MinimumLength = static_cast<uint16_t>(std::min<uint64_t>(data.Minimum, UINT16_MAX));
        limits.MaximumLength = static_cast<uint16_t>(std::min<uint64_t>(data.Maximum, UINT16_MAX));
        SetEditLimits(limits);
        return;
    }
    default: {
        EDIT_LIMITS limits;
        limits.Minimum = data.Minimum;
        limits.Maximum = data.Maximum;
        limits.Step = data.Step;
        limits.DisplayFlag = data.Display;
        SetEditLimits(limits);
        return;
    }
    }
}

void CNodeWidget::ApplyAttributes(const GUI_PROPERTY* list)
{
    CContainer::ApplyAttributes(list);
    // Frame and fill colours by state: normal, focused, inactive, hover, hover and focused; a state
    // left out keeps the colour it has.
    std::array<ARGB, 5> frames{};
    std::array<ARGB, 5> fills{};
    bool framesGiven = false;
    bool fillsGiven = false;
    for (const GUI_PROPERTY* p = list; p != nullptr; p = p->Next) {
        if (p->Id == ATTRIBUTE_TEXT_COLOUR) {
            m_textColour = p->ReadUint32();
        } else if (p->Id == ATTRIBUTE_BACKGROUND) {
            m_backgroundColour = p->ReadUint32();
        } else if (p->Id >= ATTRIBUTE_FRAME_NORMAL && p->Id < ATTRIBUTE_FRAME_NORMAL + frames.size()) {
            frames[p->Id - ATTRIBUTE_FRAME_NORMAL] = p->ReadUint32();
            framesGiven = true;
        } else if (p->Id >= ATTRIBUTE_FILL_NORMAL && p->Id < ATTRIBUTE_FILL_NORMAL + fills.size()) {
            fills[p->Id - ATTRIBUTE_FILL_NORMAL] = p->ReadUint32();
            fillsGiven = true;
        }
    }
    if (fillsGiven && GetElement() != nullptr) {
        SetFillColours({fills[0], fills[1], fills[2], fills[3], fills[4]});
        GetElement()->SetFill(true);
        framesGiven = true;
    }
    if (framesGiven) {
        if (std::any_of(frames.begin(), frames.end(), [](ARGB c) { return c != 0; })) {
            SetFrameColours({frames[0], frames[1], frames[2], frames[3], frames[4]});
        }
        ApplyStateColours();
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
