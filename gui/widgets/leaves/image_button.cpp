#include "gui/widgets/leaves/image_button.h"

#include <new>

#include "gui/framework/event_context.h"
#include "gui/widgets/values/value_text.h"

namespace {

constexpr int32_t BADGE_HOT_LEFT = 15;
constexpr int32_t BADGE_HOT_ABOVE = 5;
constexpr int32_t BADGE_HOT_BELOW = 10;
constexpr int32_t ICON_EDGE = 2;
constexpr int32_t ICON_GAP = 5;
constexpr int32_t FITTED_EXTRA = 9;

} // namespace

CImageButton* CImageButton::Create(CElement* parent)
{
    auto* button = new (std::nothrow) CImageButton(parent);
    if (button != nullptr && (button->GetElement() == nullptr || button->m_label == nullptr)) {
        button->Release();
        return nullptr;
    }
    return button;
}

CImageButton::CImageButton(CElement* parent) : CNodeWidget(parent)
{
    CElement* inner = GetInnerElement();
    if (inner == nullptr) {
        return;
    }
    m_icon = CElement::Create(inner);
    m_content = m_icon != nullptr ? CElement::Create(inner) : nullptr;
    m_badge = m_content != nullptr ? CElement::Create(inner) : nullptr;
    m_label = m_badge != nullptr ? CTextLabel::Create(m_content) : nullptr;
    if (m_label == nullptr) {
        return;
    }
    m_normalAlpha = m_content->GetAlpha();
    m_label->SetFontSize(ScaleVertical(DEFAULT_FONT_SIZE));
    m_label->SetMultiLine(true);
    CElement* label = m_label->GetElement();
    label->SetTextColour(0xFF404040);
    label->SetAutoSizeBoth(true);
    label->SetAutoSizeHeightOnly(true);
    m_label->SetText(m_text.c_str());
    m_badge->SetVisible(false);
    GetElement()->SetFocusable(true);
}

void CImageButton::ApplyAttributes(const GUI_PROPERTY* list)
{
    CNodeWidget::ApplyAttributes(list);
    if (m_label == nullptr) {
        return;
    }
    CElement* label = m_label->GetElement();
    bool labelBackgroundGiven = false;
    for (const GUI_PROPERTY* p = list; p != nullptr; p = p->Next) {
        const uint32_t value = p->ReadUint32();
        const auto number = static_cast<int32_t>(value);
        switch (p->Id) {
        case ATTRIBUTE_LABEL_HORIZONTAL_ALIGN:
            label->SetHorizontalAlign(number);
            break;
        case ATTRIBUTE_LABEL_VERTICAL_ALIGN:
            label->SetVerticalAlign(number);
            break;
        case ATTRIBUTE_FIT_HEIGHT:
            label->SetAutoSizeHeightOnly(p->ReadBool());
            break;
        case ATTRIBUTE_FIT_BOTH:
            label->SetAutoSizeBoth(p->ReadBool());
            break;
        case ATTRIBUTE_LABEL_X:
            label->SetX(number);
            break;
        case ATTRIBUTE_CONTENT_FITS:
            m_content->SetAutoSizeBoth(p->ReadBool());
            break;
        case ATTRIBUTE_ICON_SIZE:
            m_icon->SetWidth(number);
            m_icon->SetHeight(number);
            break;
        case ATTRIBUTE_BUTTON_WIDTH:
            m_buttonWidth = number;
            GetElement()->SetWidth(number);
            break;
        case ATTRIBUTE_ICON_MODE:
            m_iconMode = value;
            break;
        case ATTRIBUTE_LABEL_BACKGROUND:
            m_labelBackground = value;
            labelBackgroundGiven = true;
            break;
        case ATTRIBUTE_BADGE:
            m_badgeIndex = p->ReadUint16();
            break;
        case ATTRIBUTE_BADGE_OVER:
            m_badgeOverIndex = p->ReadUint16();
            m_badge->SetWidth(BADGE_SIZE);
            m_badge->SetHeight(BADGE_SIZE);
            break;
        default:
            break;
        }
    }
    m_looks.Take(list);
    if (const uint8_t* font = m_looks.FontKey(); font != nullptr) {
        m_label->SetFontKey(font);
    }
    if (const uint32_t size = GetAttribute(ATTRIBUTE_FONT_SIZE); size != 0) {
        m_label->SetFontSize(static_cast<int32_t>(size));
    }
    m_otherLabelBackground = label->GetBackgroundColour();
    if (!labelBackgroundGiven) {
        m_labelBackground = label->GetBackgroundColour();
    }
    m_normalAlpha = m_content->GetAlpha();
    m_content->SetWidth(GetInnerElement()->GetWidth());
    m_content->SetHeight(GetInnerElement()->GetHeight());
    if (!label->GetAutoSizeBoth()) {
        label->SetWidth(GetElement()->GetWidth());
        label->SetHeight(GetElement()->GetHeight());
    }
    CentreLabel();
    PlaceBadge();
    ApplyImageLooks();
}

void CImageButton::SetItems(std::span<const uint8_t> value)
{
    m_text = FormatValueText(value, m_valueKind != 0 ? m_valueKind : VALUE_STRING, DISPLAY_SIGNED)
                 .value_or(std::u16string());
    CElement* label = m_label->GetElement();
    const bool fits = m_content->GetAutoSizeBoth();
    if (fits) {
        label->SetWidth(m_buttonWidth);
    }
    m_label->SetText(m_text.c_str());
    if (fits && (m_iconMode == 1 || m_iconMode == 2)) {
        const int32_t iconWidth = m_icon->GetWidth();
        const int32_t labelWidth = label->GetWidth();
        if (m_looks.HasAnyIcon()) {
            GetElement()->SetWidth(labelWidth + iconWidth + FITTED_EXTRA);
            m_content->SetWidth(labelWidth);
            m_icon->SetX(m_iconMode == 1 ? ICON_EDGE : labelWidth + ICON_GAP);
            m_content->SetX(m_iconMode == 1 ? iconWidth + ICON_GAP : ICON_EDGE);
            const int32_t height = GetInnerElement()->GetHeight();
            m_content->SetY((height - m_content->GetHeight()) / 2);
            if (m_icon->GetHeight() < height) {
                m_icon->SetY((height - m_icon->GetHeight()) / 2);
            }
        } else {
            GetElement()->SetWidth(labelWidth);
        }
    } else if (fits) {
        m_content->SetWidth(label->GetWidth());
        GetElement()->SetWidth(label->GetWidth());
    }
    CentreLabel();
    PlaceBadge();
}

// Without an alignment of its own the label stands in the middle of the content.
void CImageButton::CentreLabel()
{
    CElement* label = m_label->GetElement();
    if (label->GetVerticalAlign() == ALIGN_NONE) {
        label->SetY((m_content->GetHeight() - label->GetHeight()) / 2);
    }
}

void CImageButton::PlaceBadge()
{
    const CElement* inner = GetInnerElement();
    m_badge->SetX(inner->GetWidth() - m_badge->GetWidth() - BADGE_GAP);
    m_badge->SetY((inner->GetHeight() - m_badge->GetHeight()) / 2);
}

bool CImageButton::InActionColumn(int32_t x, int32_t y) const
{
    const int32_t width = GetInnerElement()->GetWidth();
    return x > width - ACTION_COLUMN && x <= width && y > 0 && y <= GetInnerElement()->GetHeight();
}

bool CImageButton::InBadgeArea(int32_t x, int32_t y) const
{
    const int32_t width = GetInnerElement()->GetWidth();
    const int32_t middle = GetInnerElement()->GetHeight() / 2;
    return x > width - BADGE_HOT_LEFT && x <= width - BADGE_GAP && y > middle - BADGE_HOT_ABOVE &&
           y <= middle + BADGE_HOT_BELOW;
}

void CImageButton::Send(uint32_t action)
{
    if (GetElement()->IsFocusable()) {
        CRef<CWidget> hold(this);
        CElementRef keepElement(GetElement());
        SendEvent(GUI_EVENT_ACTIVATE, &action);
    }
}

void CImageButton::OnClick(int32_t x, int32_t y, uint32_t, CElement*)
{
    if (GetState() == STATE_ACTIVE && InActionColumn(x, y)) {
        Send(IMAGE_BUTTON_PRIMARY);
    }
}

void CImageButton::OnPointerAux(int32_t x, int32_t y, uint32_t, CElement*)
{
    if (GetState() != STATE_ACTIVE || InActionColumn(x, y)) {
        return;
    }
    CRef<CWidget> hold(this);
    Send(IMAGE_BUTTON_SECONDARY);
    ApplyImageLooks();
}

void CImageButton::Activate()
{
    CRef<CWidget> hold(this);
    Send(IMAGE_BUTTON_SECONDARY);
    ApplyImageLooks();
}

bool CImageButton::OnNavigate(uint32_t action)
{
    if (action == ACTION_ENTER) {
        return true;
    }
    const uint16_t scan = GetEventContext().CurrentKey.Key.Key.ScanCode;
    if (scan == SCAN_F4 || scan == SCAN_DELETE) {
        Send(scan == SCAN_F4 ? IMAGE_BUTTON_SECONDARY : IMAGE_BUTTON_PRIMARY);
        return true;
    }
    return CNodeWidget::OnNavigate(action);
}

void CImageButton::OnPointerEnter(int32_t x, int32_t y, uint32_t buttons, CElement* target)
{
    if (GetState() != STATE_ACTIVE) {
        return;
    }
    const bool over = InBadgeArea(x, y);
    const bool changed = over != m_overBadge;
    m_overBadge = over;
    if (!changed && IsHovered()) {
        return;
    }
    CNodeWidget::OnPointerEnter(x, y, buttons, target);
    ApplyImageLooks();
    if (CElement* parent = GetElement()->GetParent()) {
        parent->PointerEnter(x, y, buttons, target);
    }
}

void CImageButton::OnPointerLeave(int32_t x, int32_t y, uint32_t buttons, CElement* target)
{
    if (GetState() != STATE_ACTIVE) {
        return;
    }
    CNodeWidget::OnPointerLeave(x, y, buttons, target);
    m_overBadge = false;
    ApplyImageLooks();
    if (CElement* parent = GetElement()->GetParent()) {
        parent->PointerLeave(x, y, buttons, target);
    }
}

void CImageButton::OnFocus()
{
    CNodeWidget::OnFocus();
    ApplyImageLooks();
}

void CImageButton::OnBlur()
{
    CNodeWidget::OnBlur();
    m_overBadge = false;
    ApplyImageLooks();
}

void CImageButton::SetState(uint32_t state)
{
    CNodeWidget::SetState(state);
    if (state != STATE_HIDDEN) {
        ApplyImageLooks();
    }
}

void CImageButton::SyncFocusPathFlag()
{
    CNodeWidget::SyncFocusPathFlag();
    ApplyImageLooks();
}

void CImageButton::OnHeightChanged()
{
    CNodeWidget::OnHeightChanged();
    if (m_content != nullptr) {
        m_content->SetHeight(GetInnerElement()->GetHeight());
        PlaceBadge();
    }
}

void CImageButton::ApplyImageLooks()
{
    if (m_label == nullptr) {
        return;
    }
    const WIDGET_LOOK look = ChooseLook(*this, IsOnFocusPath());
    const bool selectedOnly = look == LOOK_FOCUSED && !IsFocused();
    const LOOK_IMAGE& image = m_looks.Background(look == LOOK_FOCUSED ? LOOK_NORMAL : look);
    if (image.IsSet()) {
        image.LoadInto(m_content);
    } else {
        ARGB background = GetAttribute(CStateLooks::BACKGROUND_COLOUR[look]);
        if (selectedOnly) {
            constexpr ARGB RGB_MASK = 0x00FFFFFF;
            constexpr uint32_t ALPHA_SHIFT = 24;
            background = background != 0 ? (background & RGB_MASK) | (REMEMBERED_BACKGROUND_ALPHA << ALPHA_SHIFT) : 0;
        }
        if (background != GetElement()->GetBackgroundColour() && (background != 0 || look == LOOK_NORMAL)) {
            GetElement()->SetBackgroundColour(background);
        }
    }
    CElement* label = m_label->GetElement();
    if (const ARGB text = GetAttribute(CStateLooks::TEXT_COLOUR[look]); text != 0 && text != label->GetTextColour()) {
        label->SetTextColour(text);
    }
    label->SetBackgroundColour(look == LOOK_NORMAL ? m_labelBackground : m_otherLabelBackground);
    m_content->SetAlpha(selectedOnly ? SELECTED_ALPHA : m_normalAlpha);
    if (m_iconMode == 1 || m_iconMode == 2) {
        const WIDGET_LOOK iconLook = look == LOOK_HOVER_FOCUSED ? LOOK_HOVER : look;
        if (m_looks.Icon(iconLook).Index != 0) {
            m_looks.Icon(iconLook).LoadInto(m_icon);
        }
    }
    const bool badge = m_badgeIndex != 0 && m_badgeOverIndex != 0 && IsHovered() && look != LOOK_INACTIVE;
    m_badgeShown = badge ? (m_overBadge ? m_badgeOverIndex : m_badgeIndex) : 0;
    m_badge->SetVisible(badge);
    if (badge) {
        LOOK_IMAGE badgeImage = m_looks.Background(LOOK_NORMAL);
        badgeImage.FileGiven = false;
        badgeImage.Index = m_badgeShown;
        badgeImage.LoadInto(m_badge);
    }
    GetElement()->Invalidate();
}
