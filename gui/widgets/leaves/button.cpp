#include "gui/widgets/leaves/button.h"

#include <new>

#include "gui/widgets/values/value_text.h"

CButton* CButton::Create(CElement* parent)
{
    auto* button = new (std::nothrow) CButton(parent);
    if (button != nullptr && (button->GetElement() == nullptr || button->m_label == nullptr)) {
        button->Release();
        return nullptr;
    }
    return button;
}

CButton::CButton(CElement* parent) : CNodeWidget(parent)
{
    CElement* inner = GetInnerElement();
    if (inner == nullptr) {
        return;
    }
    // The icon comes first so that the holder's background is drawn over it.
    m_icon = CElement::Create(inner);
    m_holder = m_icon != nullptr ? CElement::Create(inner) : nullptr;
    m_label = m_holder != nullptr ? CTextLabel::Create(m_holder) : nullptr;
    if (m_label == nullptr) {
        return;
    }
    m_label->SetFontSize(ScaleVertical(DEFAULT_FONT_SIZE));
    m_label->SetHorizontalAlignment(1);
    CElement* label = m_label->GetElement();
    label->SetTextColour(DEFAULT_TEXT_COLOUR);
    label->SetAutoSizeBoth(true);
    label->SetAutoSizeHeightOnly(true);
    m_label->SetText(m_text.c_str());
    GetElement()->SetFocusable(true);
    m_holderAlpha = m_holder->GetAlpha();
}

void CButton::ApplyAttributes(const GUI_PROPERTY* list)
{
    CNodeWidget::ApplyAttributes(list);
    m_looks.Take(list);
    CElement* element = GetElement();
    CElement* label = m_label->GetElement();
    for (const GUI_PROPERTY* p = list; p != nullptr; p = p->Next) {
        const uint32_t value = p->ReadUint32();
        switch (p->Id) {
        case ATTRIBUTE_TEXT_VERTICAL_ALIGN:
            m_label->SetHorizontalAlignment(static_cast<int32_t>(value & 0xFF));
            break;
        case ATTRIBUTE_TEXT_HORIZONTAL_ALIGN:
            m_label->SetVerticalAlignment(static_cast<int32_t>(value & 0xFF));
            break;
        case ATTRIBUTE_FIT_HEIGHT:
            label->SetAutoSizeBoth(false);
            m_holder->SetAutoSizeHeightOnly(true);
            break;
        case ATTRIBUTE_FIT_BOTH:
            label->SetAutoSizeBoth(p->ReadBool());
            break;
        case ATTRIBUTE_LABEL_X:
            label->SetX(static_cast<int32_t>(value));
            break;
        case ATTRIBUTE_HOLDER_FITS:
            m_holder->SetAutoSizeBoth(p->ReadBool());
            break;
        case ATTRIBUTE_ICON_SIZE:
            m_icon->SetWidth(static_cast<int32_t>(value));
            m_icon->SetHeight(static_cast<int32_t>(value));
            break;
        case ATTRIBUTE_BUTTON_WIDTH:
            element->SetWidth(static_cast<int32_t>(value));
            m_buttonWidth = static_cast<int32_t>(value);
            break;
        case ATTRIBUTE_LAYOUT_MODE:
            m_layoutMode = value & 0xFF;
            break;
        case ATTRIBUTE_ACTIVATE_ON_FOCUS:
            m_activateOnFocus = p->ReadBool();
            break;
        case ATTRIBUTE_LABEL_BACKGROUND:
            m_labelBackground = value;
            break;
        case ATTRIBUTE_FOCUSED_LABEL_BACKGROUND:
            m_focusedLabelBackground = value;
            break;
        case ATTRIBUTE_FIRE_UNFOCUSABLE:
            m_fireUnfocusable = p->ReadBool();
            break;
        case ATTRIBUTE_REPORT_HOVER:
            m_reportHover = p->ReadBool();
            break;
        case ATTRIBUTE_LABEL_FITS_HEIGHT:
            label->SetAutoSizeBoth(false);
            label->SetAutoSizeHeightOnly(true);
            break;
        default:
            break;
        }
    }
    if (const uint8_t* font = m_looks.FontKey(); font != nullptr) {
        m_label->SetFontKey(font);
    }
    if (const uint32_t size = GetAttribute(ATTRIBUTE_FONT_SIZE); size != 0) {
        m_label->SetFontSize(static_cast<int32_t>(size));
    }
    if (m_labelBackground == 0) {
        m_labelBackground = label->GetBackgroundColour();
    }
    m_holderAlpha = m_holder->GetAlpha();
    label->SetHeight(element->GetHeight());
    label->SetWidth(element->GetWidth() - label->GetX());
    ApplyButtonLooks();
}

void CButton::SetItems(std::span<const uint8_t> value)
{
    if (value.empty()) {
        return;
    }
    std::optional<std::u16string> text = FormatValueText(value, m_valueKind, 0);
    if (!text.has_value()) {
        return;
    }
    m_text = std::move(*text);
    ShowText();
}

void CButton::SetText(std::u16string_view text)
{
    // Beside a holder that keeps its size the label keeps what it shows, and the text it points at.
    const bool iconBeside = m_layoutMode == BUTTON_ICON_LEFT || m_layoutMode == BUTTON_ICON_RIGHT;
    if (iconBeside && !HolderFits()) {
        return;
    }
    m_text.assign(text);
    const uint32_t mode = m_layoutMode;
    if (m_layoutMode == BUTTON_ICON_ABOVE) {
        m_layoutMode = BUTTON_TEXT_ONLY;
    }
    ShowText();
    m_layoutMode = mode;
}

// Gives the label the text and sizes the icon, the holder and the button around it by layout mode.
void CButton::ShowText()
{
    CElement* element = GetElement();
    CElement* label = m_label->GetElement();
    const bool icons = m_looks.HasAnyIcon();
    switch (m_layoutMode) {
    case BUTTON_ICON_LEFT:
    case BUTTON_ICON_RIGHT: {
        if (HolderFits()) {
            label->SetWidth(m_buttonWidth);
            m_label->SetText(m_text.c_str());
            if (icons) {
                element->SetWidth(m_icon->GetWidth() + label->GetWidth() + FITTED_ICON_EXTRA);
            }
        } else {
            const int32_t width = element->GetWidth() - m_icon->GetWidth() - ICON_GAP;
            m_holder->SetWidth(width);
            label->SetWidth(width);
            m_label->SetText(m_text.c_str());
        }
        if (!icons) {
            element->SetWidth(label->GetWidth());
            return;
        }
        m_holder->SetWidth(label->GetWidth());
        if (m_layoutMode == BUTTON_ICON_LEFT) {
            m_icon->SetX(ICON_EDGE);
            m_holder->SetX(m_icon->GetWidth() + ICON_GAP);
        } else {
            m_holder->SetX(ICON_EDGE);
            m_icon->SetX(m_holder->GetWidth() + ICON_GAP);
        }
        const int32_t height = element->GetHeight();
        label->SetY(height / 2 - label->GetHeight() / 2);
        if (m_icon->GetHeight() < height) {
            m_icon->SetY(height / 2 - m_icon->GetHeight() / 2);
        }
        return;
    }
    case BUTTON_ICON_ABOVE:
        label->SetWidth(m_buttonWidth);
        m_label->SetText(m_text.c_str());
        if (icons) {
            element->SetWidth(m_buttonWidth);
            element->SetHeight(m_icon->GetHeight() + label->GetHeight());
            m_icon->SetX(m_buttonWidth / 2 - m_icon->GetWidth() / 2);
            m_icon->SetY(0);
            m_holder->SetX(0);
            m_holder->SetY(m_icon->GetHeight());
            m_holder->SetWidth(m_buttonWidth);
            m_holder->SetHeight(label->GetHeight());
            label->SetX(m_buttonWidth / 2 - label->GetWidth() / 2);
            label->SetY(0);
        }
        return;
    default:
        if (!HolderFits()) {
            m_label->SetText(m_text.c_str());
            if (element->GetAutoSizeHeightOnly() && label->GetHeight() > element->GetHeight()) {
                m_holder->SetHeight(label->GetHeight() + FITTED_HEIGHT_EXTRA);
                element->SetHeight(label->GetHeight() + FITTED_HEIGHT_EXTRA);
            }
            // A label that fits its text sits in the middle of the holder, as beside an icon.
            if (label->GetHeight() < m_holder->GetHeight()) {
                label->SetY(m_holder->GetHeight() / 2 - label->GetHeight() / 2);
            }
            return;
        }
        label->SetWidth(m_buttonWidth);
        m_label->SetText(m_text.c_str());
        m_holder->SetWidth(label->GetWidth());
        element->SetWidth(label->GetWidth());
        return;
    }
}

void CButton::SetImage(const LOOK_IMAGE& image)
{
    m_looks.SetBackground(LOOK_NORMAL, image);
}

void CButton::SetImageA(const LOOK_IMAGE& image)
{
    m_looks.SetBackground(LOOK_HOVER, image);
}

void CButton::SetImageB(const LOOK_IMAGE& image)
{
    m_looks.SetBackground(LOOK_FOCUSED, image);
}

void CButton::ShowLook(WIDGET_LOOK look)
{
    CElement* element = GetElement();
    CElement* label = m_label->GetElement();
    const LOOK_IMAGE& image = m_looks.Background(look);
    const bool remembered = look == LOOK_FOCUSED && !IsFocused();
    if (look == LOOK_NORMAL && !image.IsSet()) {
        m_holder->SetDrawImage(false);
    }
    if (image.IsSet()) {
        image.LoadInto(m_holder);
    } else if (look != LOOK_FOCUSED || IsFocused()) {
        const ARGB colour = GetAttribute(CStateLooks::BACKGROUND_COLOUR[look]);
        if (colour != 0 && colour != element->GetBackgroundColour()) {
            element->SetBackgroundColour(colour);
        }
    } else if (const ARGB focused = GetAttribute(ATTRIBUTE_BACKGROUND_FOCUSED); focused != 0) {
        constexpr ARGB RGB_MASK = 0x00FFFFFF;
        constexpr uint32_t ALPHA_SHIFT = 24;
        element->SetBackgroundColour((focused & RGB_MASK) | (REMEMBERED_ALPHA << ALPHA_SHIFT));
    }
    if (m_holder->GetAlpha() != m_holderAlpha) {
        m_holder->SetAlpha(m_holderAlpha);
    }
    const ARGB text =
        remembered ? GetAttribute(ATTRIBUTE_REMEMBERED_TEXT) : GetAttribute(CStateLooks::TEXT_COLOUR[look]);
    if (text != 0 && text != label->GetTextColour()) {
        label->SetTextColour(text);
    }
    switch (look) {
    case LOOK_NORMAL:
    case LOOK_HOVER:
        if (label->GetBackgroundColour() != m_labelBackground) {
            label->SetBackgroundColour(m_labelBackground);
        }
        break;
    case LOOK_FOCUSED:
    case LOOK_HOVER_FOCUSED:
        if (m_focusedLabelBackground != 0) {
            label->SetBackgroundColour(m_focusedLabelBackground);
        }
        break;
    default:
        break;
    }
    const LOOK_IMAGE& icon = m_looks.Icon(look);
    if (m_layoutMode != BUTTON_TEXT_ONLY && icon.Index != 0) {
        icon.LoadInto(m_icon);
    }
}

void CButton::ApplyButtonLooks()
{
    if (m_label != nullptr) {
        ShowLook(GetLook());
    }
}

void CButton::FireCommand()
{
    const bool focusable = GetElement()->IsFocusable();
    if (m_reportHover && focusable) {
        uint32_t argument = 1;
        SendEvent(GUI_EVENT_HOVER_ENDS, &argument);
    }
    if (focusable || m_fireUnfocusable) {
        SendEvent(GUI_EVENT_ACTIVATE, nullptr);
    }
}

void CButton::Activate()
{
    // The handler may take the page down with this button; it stays alive until the looks are set.
    CRef<CWidget> self(this);
    CElementRef element(GetElement());
    FireCommand();
    ApplyButtonLooks();
}

void CButton::OnClick(int32_t, int32_t, uint32_t, CElement*)
{
    if (GetState() != STATE_ACTIVE || m_activateOnFocus) {
        return;
    }
    Activate();
}

bool CButton::OnNavigate(uint32_t action)
{
    if (action == ACTION_ENTER) {
        Activate();
        return true;
    }
    return CNodeWidget::OnNavigate(action);
}

void CButton::OnFocus()
{
    CNodeWidget::OnFocus();
    if (m_activateOnFocus) {
        if (GetState() == STATE_ACTIVE) {
            Activate();
        }
    } else if (GetElement()->IsFocusable()) {
        uint32_t argument = 1;
        SendEvent(GUI_EVENT_FOCUS_GAINED, &argument);
    }
    ApplyButtonLooks();
}

void CButton::SendHoverEnds()
{
    if (m_reportHover && GetElement()->IsFocusable()) {
        uint32_t argument = 1;
        SendEvent(GUI_EVENT_HOVER_ENDS, &argument);
    }
}

void CButton::OnBlur()
{
    CNodeWidget::OnBlur();
    if (IsHovered()) {
        CNodeWidget::OnPointerLeave(0, 0, 0, nullptr);
    }
    SendHoverEnds();
    if (GetElement()->IsFocusable()) {
        uint32_t argument = 0;
        SendEvent(GUI_EVENT_FOCUS_LOST, &argument);
    }
    ApplyButtonLooks();
}

void CButton::OnPointerEnter(int32_t x, int32_t y, uint32_t buttons, CElement* target)
{
    if (GetState() != STATE_ACTIVE || IsHovered()) {
        return;
    }
    CNodeWidget::OnPointerEnter(x, y, buttons, target);
    ApplyButtonLooks();
    // The widget that holds the button (a row, a box) is under the pointer as well.
    if (CElement* parent = GetElement()->GetParent()) {
        parent->PointerEnter(x, y, buttons, target);
    }
    if (m_reportHover && GetElement()->IsFocusable()) {
        uint32_t argument = 0;
        SendEvent(GUI_EVENT_HOVER_BEGINS, &argument);
    }
}

void CButton::OnPointerLeave(int32_t x, int32_t y, uint32_t buttons, CElement* target)
{
    if (GetState() != STATE_ACTIVE) {
        return;
    }
    CNodeWidget::OnPointerLeave(x, y, buttons, target);
    ApplyButtonLooks();
    if (CElement* parent = GetElement()->GetParent()) {
        parent->PointerLeave(x, y, buttons, target);
    }
    SendHoverEnds();
}

void CButton::SyncFocusPathFlag()
{
    CNodeWidget::SyncFocusPathFlag();
    ApplyButtonLooks();
}

void CButton::SetState(uint32_t state)
{
    CNodeWidget::SetState(state);
    if (state == STATE_HIDDEN) {
        GetElement()->SetVisible(false);
    } else {
        ApplyButtonLooks();
    }
}

void CButton::OnWidthChanged()
{
    CNodeWidget::OnWidthChanged();
    if (m_holder != nullptr && GetInnerElement() != nullptr) {
        m_holder->SetWidth(GetInnerElement()->GetWidth());
    }
}

void CButton::OnHeightChanged()
{
    CNodeWidget::OnHeightChanged();
    if (m_holder != nullptr && GetInnerElement() != nullptr) {
        m_holder->SetHeight(GetInnerElement()->GetHeight());
    }
}
