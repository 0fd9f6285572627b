#include "gui/widgets/controls/combo_box.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "gui/framework/event_context.h"
#include "gui/widgets/containers/stack_layout.h"
#include "gui/widgets/looks/property_list.h"
#include "gui/widgets/values/option_markup.h"
#include "gui/widgets/values/value_text.h"

namespace {

enum TEXT_SLOT : size_t {
    TEXT_NORMAL = 0,
    TEXT_FOCUSED = 1,
    TEXT_INACTIVE = 2,
    TEXT_HOVER = 3,
    TEXT_HOVER_FOCUSED = 4,
};

constexpr uint32_t TEXT_ATTRIBUTES[] = {ATTRIBUTE_TEXT_COLOUR, ATTRIBUTE_TEXT_FOCUSED, ATTRIBUTE_TEXT_INACTIVE,
                                        ATTRIBUTE_TEXT_HOVER, ATTRIBUTE_TEXT_HOVER_FOCUSED};
constexpr uint32_t STATUS_OPTION_COUNT = 3;
constexpr size_t STATUS_OPTION = 2;
constexpr STATE_COLOURS BASE_FILL_COLOURS = {0x33FFFFFF, 0x33FFFFFF, 0x0CFFFFFF, 0x33FFFFFF, 0};

// The image attributes that belong to the button at the box's right end.
bool IsButtonImage(uint32_t id)
{
    return id == 313 || id == 324 || id == 326 || id == 327 || (id >= 367 && id <= 386);
}

void SetFillSlot(STATE_COLOURS& colours, uint32_t slot, ARGB colour)
{
    ARGB* slots[] = {&colours.Normal, &colours.Focused, &colours.Inactive, &colours.Hover, &colours.HoverFocused};
    if (slot < std::size(slots)) {
        *slots[slot] = colour;
    }
}

} // namespace

CComboBox* CComboBox::Create(CElement* parent)
{
    auto* combo = new (std::nothrow) CComboBox(parent);
    if (combo != nullptr && (combo->GetElement() == nullptr || combo->m_list == nullptr)) {
        combo->Release();
        return nullptr;
    }
    return combo;
}

CComboBox::CComboBox(CElement* parent) : CNodeWidget(parent)
{
    CElement* element = GetElement();
    CElement* inner = GetInnerElement();
    if (element == nullptr || inner == nullptr) {
        return;
    }
    inner->SetClip(false);
    m_fillColours = BASE_FILL_COLOURS;
    m_savedFillColours = BASE_FILL_COLOURS;
    SetFrameColours({0xFFFFFFFF, 0, 0, 0, 0});
    m_label = CTextLabel::Create(inner);
    if (m_label == nullptr) {
        return;
    }
    m_label->SetFontSize(ScaleVertical(DEFAULT_FONT_SIZE));
    m_label->SetHorizontalAlignment(1);
    m_label->SetMultiLine(false);
    m_label->SetWordWrap(false);
    CElement* label = m_label->GetElement();
    label->SetAutoSizeHeightOnly(true);
    label->SetWidth(DEFAULT_LABEL_WIDTH);
    label->SetTextColour(DEFAULT_TEXT_COLOUR);
    m_label->SetText(m_text.c_str());

    m_button = CButton::Create(inner);
    if (m_button == nullptr) {
        return;
    }
    m_button->SetCommandHandler(OnComboButtonCommand, this);
    m_button->GetElement()->SetFocusable(false);

    m_list = CListBox::Create(element);
    if (m_list == nullptr) {
        return;
    }
    m_list->SetCommandHandler(OnComboListCommand, this);
    CElement* list = m_list->GetElement();
    list->SendToBack();
    list->SetVisible(false);
    list->SetFocusable(false);
    list->SetAcceptsPointer(false);
    list->SetHeight(0);
    element->SetFill(true);
    element->SetFrame(true);
    element->SetShadow(true);
}

void CComboBox::ApplyAttributes(const GUI_PROPERTY* list)
{
    CNodeWidget::ApplyAttributes(list);
    CPropertyList forList;
    CPropertyList forButton;
    for (const GUI_PROPERTY* p = list; p != nullptr; p = p->Next) {
        const uint32_t value = p->ReadUint32();
        // The drop-down shares the box's font, its unavailable colour and its frame.
        if (p->Id == CStateLooks::FONT_KEY || p->Id == ATTRIBUTE_FONT_SIZE || p->Id == ATTRIBUTE_TEXT_INACTIVE ||
            p->Id == ATTRIBUTE_FRAME_NORMAL ||
            (p->Id >= ATTRIBUTE_LIST_COLOURS_FIRST && p->Id <= ATTRIBUTE_LIST_COLOURS_LAST)) {
            forList.SetBytes(p->Id, p->Value, p->Size);
        } else if (IsButtonImage(p->Id)) {
            forButton.SetBytes(p->Id, p->Value, p->Size);
        }
        switch (p->Id) {
        case ATTRIBUTE_TEXT_VERTICAL_ALIGN:
            m_label->SetHorizontalAlignment(static_cast<int32_t>(value));
            break;
        case ATTRIBUTE_LABEL_X:
            m_label->GetElement()->SetX(static_cast<int32_t>(value));
            break;
        case ATTRIBUTE_LABEL_RESERVE:
            m_label->SetInsets(static_cast<int32_t>(value), 0);
            break;
        case ATTRIBUTE_FOCUSABLE:
            if (value != 0) {
                m_button->GetElement()->SetFocusable(true);
                m_list->GetElement()->SetFocusable(true);
            }
            break;
        case ATTRIBUTE_OPEN_UPWARDS:
            m_openUpwards = value != 0;
            break;
        case ATTRIBUTE_BUTTON_HEIGHT:
            m_buttonHeight = static_cast<int32_t>(value);
            break;
        case ATTRIBUTE_BUTTON_WIDTH:
            m_buttonWidth = static_cast<int32_t>(value);
            break;
        default:
            if (p->Id >= ATTRIBUTE_FILL_NORMAL && p->Id < ATTRIBUTE_FILL_NORMAL + 5) {
                SetFillSlot(m_savedFillColours, p->Id - ATTRIBUTE_FILL_NORMAL, value);
            }
            break;
        }
    }
    if (!forList.Empty()) {
        m_list->ApplyAttributes(forList.List());
    }
    if (!forButton.Empty()) {
        m_button->ApplyAttributes(forButton.List());
    }
    m_looks.Take(list);
    if (const uint8_t* font = m_looks.FontKey(); font != nullptr) {
        m_label->SetFontKey(font);
    }
    if (const uint32_t size = GetAttribute(ATTRIBUTE_FONT_SIZE); size != 0) {
        m_label->SetFontSize(static_cast<int32_t>(size));
    }
    if (const uint32_t background = GetAttribute(ATTRIBUTE_BACKGROUND); background != 0) {
        m_label->GetElement()->SetBackgroundColour(background);
    }
    if (m_buttonWidth != 0) {
        m_button->GetElement()->SetWidth(m_buttonWidth);
    }
    if (m_buttonHeight != 0) {
        m_button->GetElement()->SetHeight(m_buttonHeight);
    }
    for (size_t i = 0; i < m_savedTextColours.size(); ++i) {
        m_savedTextColours[i] = GetAttribute(TEXT_ATTRIBUTES[i]);
    }
    m_textColours = m_savedTextColours;
    m_fillColours = m_savedFillColours;
    LayOut();
    ApplyComboColours();
}

void CComboBox::LayOut()
{
    CElement* element = GetElement();
    CElement* label = m_label->GetElement();
    CElement* button = m_button->GetElement();
    CElement* list = m_list->GetElement();
    const int32_t width = element->GetWidth();
    const int32_t height = element->GetHeight();
    const int32_t margin = element->GetHorizontalMargin();
    const int32_t vertical = element->GetVerticalMargin();
    label->SetWidth(std::max(width - 6 * margin - button->GetWidth(), 0));
    CentreLabel();
    button->SetX(width - 3 * margin - button->GetWidth());
    button->SetY((height - button->GetHeight()) / 2 - vertical);
    list->SetX(0);
    if (!m_open) {
        list->SetY(height + ScaleVertical(LIST_GAP));
    }
    list->SetWidth(width);
    // A list with rows fits its height to them itself.
    if (m_list->GetRowCount() == 0) {
        list->SetHeight(0);
    }
}

// The label fits its height to the text; it stands in the middle of the box.
void CComboBox::CentreLabel()
{
    CElement* label = m_label->GetElement();
    label->SetY(std::max((GetInnerElement()->GetHeight() - label->GetHeight()) / 2, 0));
}

void CComboBox::SetValueKind(uint32_t kind)
{
    m_valueKind = kind;
    m_list->SetValueKind(kind);
}

void CComboBox::SetEditKind(uint32_t kind)
{
    m_editKind = kind;
    m_list->SetEditKind(kind);
}

void CComboBox::SetOptionList(const WIDGET_OPTION_LIST& options)
{
    m_options = options;
    m_list->SetOptionList(m_options);
    LayOut();
    ShowValue();
}

void CComboBox::SetItems(std::span<const uint8_t> value)
{
    m_value.assign(value.begin(), value.end());
    m_list->SetItems(m_value);
    ShowValue();
}

void CComboBox::ShowValue()
{
    uint16_t index = 0;
    if (m_value.size() >= sizeof(index) && m_valueKind == VALUE_OPTION_TEXT) {
        std::memcpy(&index, m_value.data(), sizeof(index));
    }
    if (index >= m_options.Options.size() || m_options.Options[index].Text.empty()) {
        return;
    }
    const OPTION_ENTRY& option = m_options.Options[index];
    m_text = m_options.HasDisplayText ? m_options.DisplayText : option.Text;
    std::optional<STATUS_OPTION_TEXT> status;
    if (m_valueKind == VALUE_OPTION_TEXT && m_options.Options.size() == STATUS_OPTION_COUNT) {
        status = ParseStatusOption(m_options.Options[STATUS_OPTION].Text);
    }
    if (status.has_value() && status->Mode != STATUS_MODE_DROP_DOWN) {
        ShowStatus(status->Shown, status->Colour);
    } else {
        ShowPlain();
        if (const auto coloured = ParseColouredOption(option.Text)) {
            m_text = coloured->Shown;
            for (size_t slot : {TEXT_NORMAL, TEXT_FOCUSED, TEXT_HOVER, TEXT_HOVER_FOCUSED}) {
                m_textColours[slot] = coloured->TextColour;
            }
            m_fillColours.Normal = coloured->BackgroundColour;
            m_fillColours.Focused = coloured->BackgroundColour;
            m_fillColours.HoverFocused = coloured->BackgroundColour;
            SetFillColours(m_fillColours);
        }
    }
    // The label keeps a pointer to the text, so it is given the new one every time.
    m_label->SetText(m_text.c_str());
    CentreLabel();
    ApplyComboColours();
}

void CComboBox::ShowStatus(const std::u16string_view text, ARGB colour)
{
    m_statusMode = true;
    m_text = text;
    for (size_t slot : {TEXT_NORMAL, TEXT_HOVER, TEXT_FOCUSED}) {
        m_textColours[slot] = colour;
    }
    SetBoxEdges(false);
    m_button->GetElement()->SetVisible(false);
}

void CComboBox::ShowPlain()
{
    m_statusMode = false;
    m_textColours = m_savedTextColours;
    m_fillColours = m_savedFillColours;
    SetFillColours(m_fillColours);
    SetBoxEdges(true);
    m_button->GetElement()->SetVisible(GetState() != STATE_HIDDEN);
}

void CComboBox::SetBoxEdges(bool on)
{
    GetElement()->SetShadow(on);
    GetElement()->SetFrame(on);
}

void CComboBox::ApplyComboColours()
{
    size_t slot = TEXT_NORMAL;
    if (GetState() == STATE_INACTIVE) {
        slot = TEXT_INACTIVE;
    } else if (IsHovered() && IsFocused()) {
        slot = TEXT_HOVER_FOCUSED;
    } else if (IsHovered()) {
        slot = TEXT_HOVER;
    } else if (IsFocused()) {
        slot = TEXT_FOCUSED;
    }
    CElement* label = m_label->GetElement();
    if (m_textColours[slot] != 0 && m_textColours[slot] != label->GetTextColour()) {
        label->SetTextColour(m_textColours[slot]);
    }
    ApplyStateColours();
}

void CComboBox::SetState(uint32_t state)
{
    CNodeWidget::SetState(state);
    CElement* list = m_list->GetElement();
    if (state == STATE_HIDDEN) {
        for (CElement* e : {GetElement(), m_label->GetElement(), m_button->GetElement(), list}) {
            e->SetVisible(false);
        }
        list->SendToBack();
        list->SetFocusable(false);
        m_open = false;
    } else {
        for (CElement* e : {GetElement(), m_label->GetElement(), m_button->GetElement()}) {
            e->SetVisible(true);
        }
        list->BringToFront();
        ApplyComboColours();
        m_button->SetState(m_statusMode ? STATE_HIDDEN : state);
        SetBoxEdges(!m_statusMode);
    }
    GetElement()->Invalidate();
}

void CComboBox::OnClick(int32_t, int32_t, uint32_t, CElement*)
{
    if (GetState() != STATE_ACTIVE) {
        return;
    }
    ApplyComboColours();
    m_open ? CloseList() : OpenList();
}

void CComboBox::OnPointerUpOutside(int32_t, int32_t, uint32_t, CElement* target)
{
    if (GetState() != STATE_ACTIVE || target == nullptr || target == m_button->GetElement()) {
        return;
    }
    // A release on a row keeps the list open until the row's click reports it.
    if (m_open && !m_list->GetContentElement()->IsAncestorOf(target) && target != m_list->GetContentElement()) {
        CloseList();
    }
}

void CComboBox::OnPointerEnter(int32_t x, int32_t y, uint32_t buttons, CElement* target)
{
    if (GetState() != STATE_ACTIVE || IsHovered()) {
        return;
    }
    CNodeWidget::OnPointerEnter(x, y, buttons, target);
    ApplyComboColours();
}

void CComboBox::OnPointerLeave(int32_t x, int32_t y, uint32_t buttons, CElement* target)
{
    if (GetState() != STATE_ACTIVE) {
        return;
    }
    CNodeWidget::OnPointerLeave(x, y, buttons, target);
    ApplyComboColours();
}

void CComboBox::OnFocus()
{
    CNodeWidget::OnFocus();
    ApplyComboColours();
}

void CComboBox::OnBlur()
{
    CNodeWidget::OnBlur();
    if (m_open) {
        CloseList();
    }
    ApplyComboColours();
}

bool CComboBox::OnNavigate(uint32_t action)
{
    if (!m_open) {
        if (action == ACTION_ENTER) {
            if (GetState() == STATE_ACTIVE && !m_statusMode) {
                OpenList();
            }
            return true;
        }
        if (action == ACTION_PLUS || action == ACTION_MINUS) {
            return m_statusMode || m_list->OnNavigate(action);
        }
        return CNodeWidget::OnNavigate(action);
    }
    if (action == ACTION_LEFT || action == ACTION_RIGHT) {
        CloseList();
        return true;
    }
    return m_list->OnNavigate(action);
}

void CComboBox::OnWidthChanged()
{
    CNodeWidget::OnWidthChanged();
    if (m_list != nullptr) {
        LayOut();
    }
}

void CComboBox::OnHeightChanged()
{
    CNodeWidget::OnHeightChanged();
    if (m_list != nullptr) {
        LayOut();
    }
}

CElement* CComboBox::FindWidgetAncestor(CElement* from, int32_t nth) const
{
    for (CElement* e = from; e != nullptr; e = e->GetParent()) {
        if (e->GetDelegate() != nullptr && --nth == 0) {
            return e;
        }
    }
    return nullptr;
}

void CComboBox::OpenList()
{
    CElement* element = GetElement();
    CElement* list = m_list->GetElement();
    list->SetX(0);
    list->SetY(element->GetHeight() + ScaleVertical(LIST_GAP));
    list->SetVisible(true);
    list->BringToFront();
    if (m_list->HasFocusedTextColour()) {
        m_list->HighlightCommitted();
    }
    list->SetFocusable(true);
    list->SetAcceptsPointer(true);
    if (CElement* holder = FindWidgetAncestor(element->GetParent(), 1)) {
        holder->BringToFront();
    }
    element->BringToFront();
    const CElement* reference = FindWidgetAncestor(element->GetParent(), 2);
    if (m_openUpwards && reference != nullptr) {
        const int32_t bottom =
            element->GetHeight() + element->GetScreenY() + ScaleVertical(LIST_GAP) + list->GetHeight();
        if (bottom > reference->GetHeight() + reference->GetScreenY()) {
            list->SetY(-list->GetHeight() - ScaleVertical(LIST_GAP_ABOVE));
        }
    }
    m_open = true;
    gPageAnimationIdle = false;
    element->Invalidate();
}

// A stack layout places children in their order, and opening the list brought the box (and the row
// that holds it) to the front: relinking them by the layout's own list puts them back in place.
void CComboBox::RelayOutParent()
{
    CElement* element = GetElement();
    CElement* holder = FindWidgetAncestor(element->GetParent(), 1);
    for (CElement* moved : {element, holder}) {
        CElement* parent = moved != nullptr ? moved->GetParent() : nullptr;
        if (parent == nullptr || parent->GetLayoutObserver() == nullptr) {
            continue;
        }
        if (CStackLayout* stack = CStackLayout::FromObserver(parent->GetLayoutObserver())) {
            stack->Reorder(parent);
        } else {
            parent->GetLayoutObserver()->ElementChanged(parent);
        }
    }
    if (holder != nullptr) {
        holder->SendNotification(NOTIFY_CHILDREN_CHANGED);
        holder->SendNotification(NOTIFY_RELAYOUT);
    }
}

void CComboBox::CloseList()
{
    CElement* list = m_list->GetElement();
    m_open = false;
    list->SetVisible(false);
    list->SendToBack();
    list->SetFocusable(false);
    list->SetAcceptsPointer(false);
    RelayOutParent();
    gPageAnimationIdle = true;
    GetElement()->Invalidate();
}

void CComboBox::OnComboButtonCommand(void* data, uint32_t* code, void*)
{
    auto* combo = static_cast<CComboBox*>(data);
    if (*code != GUI_EVENT_ACTIVATE || combo->GetState() != STATE_ACTIVE || combo->m_statusMode) {
        return;
    }
    if (combo->m_open) {
        combo->CloseList();
    } else {
        SetFocus(GetEventContext(), combo->GetElement());
        combo->OpenList();
    }
}

void CComboBox::OnComboListCommand(void* data, uint32_t* code, void* argument)
{
    auto* combo = static_cast<CComboBox*>(data);
    // The box's handler may rebuild the page; the box and its element outlive the call.
    CRef<CWidget> hold(combo);
    CElementRef keepElement(combo->GetElement());
    if (*code == GUI_EVENT_ACTIVATE) {
        if (combo->m_open) {
            combo->CloseList();
        }
        if (combo->HasCommandHandler()) {
            combo->GetCommandHandler()(combo->GetData(), code, argument);
        }
    } else if (*code == GUI_EVENT_CANCEL && combo->m_open) {
        combo->CloseList();
    }
}
