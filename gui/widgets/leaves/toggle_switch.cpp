#include "gui/widgets/leaves/toggle_switch.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "gui/widgets/values/value_text.h"

namespace {

// The file GUIDs and the image indexes come in orders of their own.
constexpr SWITCH_IMAGE FILE_SLOTS[SWITCH_IMAGES] = {
    SWITCH_NORMAL_ON, SWITCH_NORMAL_OFF,       SWITCH_INACTIVE_ON,       SWITCH_INACTIVE_OFF, SWITCH_HOVER_ON,
    SWITCH_HOVER_OFF, SWITCH_HOVER_FOCUSED_ON, SWITCH_HOVER_FOCUSED_OFF, SWITCH_FOCUSED_ON,   SWITCH_FOCUSED_OFF,
};
constexpr SWITCH_IMAGE INDEX_SLOTS[SWITCH_IMAGES] = {
    SWITCH_NORMAL_ON,         SWITCH_NORMAL_OFF, SWITCH_INACTIVE_ON, SWITCH_INACTIVE_OFF, SWITCH_HOVER_FOCUSED_ON,
    SWITCH_HOVER_FOCUSED_OFF, SWITCH_HOVER_ON,   SWITCH_HOVER_OFF,   SWITCH_FOCUSED_ON,   SWITCH_FOCUSED_OFF,
};

} // namespace

CToggleSwitch* CToggleSwitch::Create(CElement* parent)
{
    auto* toggle = new (std::nothrow) CToggleSwitch(parent);
    if (toggle != nullptr && (toggle->GetElement() == nullptr || toggle->m_track == nullptr)) {
        toggle->Release();
        return nullptr;
    }
    return toggle;
}

CToggleSwitch::CToggleSwitch(CElement* parent) : CNodeWidget(parent)
{
    CElement* inner = GetInnerElement();
    if (inner == nullptr) {
        return;
    }
    for (IMAGE_SOURCE& image : m_images) {
        std::memcpy(image.File.data(), RESOURCE_IMAGE_FILE_GUID, image.File.size());
    }
    m_track = CElement::Create(inner);
    m_left = CTextLabel::Create(inner);
    m_right = CTextLabel::Create(inner);
    if (m_track == nullptr || m_left == nullptr || m_right == nullptr) {
        m_track = nullptr;
        return;
    }
    for (CTextLabel* label : {m_left, m_right}) {
        label->SetFontSize(ScaleVertical(LABEL_FONT_SIZE));
        label->GetElement()->SetTextColour(LABEL_COLOUR);
        label->GetElement()->SetAutoSizeBoth(true);
        label->SetHorizontalAlignment(1);
    }
}

void CToggleSwitch::ApplyAttributes(const GUI_PROPERTY* list)
{
    CNodeWidget::ApplyAttributes(list);
    for (const GUI_PROPERTY* p = list; p != nullptr; p = p->Next) {
        if (p->Id == ATTRIBUTE_LABELS) {
            m_labels = p->ReadUint32();
        } else if (p->Id >= ATTRIBUTE_FIRST_SOURCE && p->Id < ATTRIBUTE_FIRST_SOURCE + SWITCH_IMAGES) {
            // Image sources are file GUIDs whose image index is 0.
            IMAGE_SOURCE& image = m_images[p->Id - ATTRIBUTE_FIRST_SOURCE];
            image.Path = true;
            std::memcpy(image.File.data(), p->Value, std::min<size_t>(p->Size, image.File.size()));
        } else if (p->Id >= ATTRIBUTE_FIRST_FILE && p->Id < ATTRIBUTE_FIRST_FILE + SWITCH_IMAGES) {
            IMAGE_SOURCE& image = m_images[FILE_SLOTS[p->Id - ATTRIBUTE_FIRST_FILE]];
            std::memcpy(image.File.data(), p->Value, std::min<size_t>(p->Size, image.File.size()));
        } else if (p->Id >= ATTRIBUTE_FIRST_INDEX && p->Id < ATTRIBUTE_FIRST_INDEX + SWITCH_IMAGES) {
            m_images[INDEX_SLOTS[p->Id - ATTRIBUTE_FIRST_INDEX]].Index = p->ReadUint16();
        }
    }
    if (m_labels == SWITCH_NO_LABELS) {
        m_left->GetElement()->SetVisible(false);
        m_right->GetElement()->SetVisible(false);
        return;
    }
    MakeSideTexts(false);
    ApplySwitchLooks();
    OnXChanged();
    OnYChanged();
    OnWidthChanged();
    OnHeightChanged();
}

void CToggleSwitch::MakeSideTexts(bool upperCase)
{
    if (m_labels == SWITCH_NO_LABELS) {
        return;
    }
    if (m_leftText.empty()) {
        if (m_labels == SWITCH_PWM_DC) {
            m_leftText = u"PWM";
            m_rightText = u"DC";
        } else {
            m_leftText = upperCase ? u"ON" : u"On";
            m_rightText = upperCase ? u"OFF" : u"Off";
        }
    }
    m_left->SetText(m_leftText.c_str());
    m_right->SetText(m_rightText.c_str());
    m_left->GetElement()->SetVisible(true);
    m_right->GetElement()->SetVisible(true);
}

void CToggleSwitch::SetItems(std::span<const uint8_t> value)
{
    if (!value.empty()) {
        m_on = value[0] != 0;
    }
    MakeSideTexts(true);
}

uint32_t CToggleSwitch::ChooseImage() const
{
    const uint32_t side = m_on ? 0 : 1;
    const bool inactive = GetState() == STATE_INACTIVE;
    const bool disabledImages = HasImage(SWITCH_INACTIVE_ON) && HasImage(SWITCH_INACTIVE_OFF);
    const bool hoverImages = HasImage(SWITCH_HOVER_ON) && HasImage(SWITCH_HOVER_OFF);
    if (inactive) {
        return disabledImages ? SWITCH_INACTIVE_ON + side : SWITCH_IMAGES;
    }
    if (IsHovered() && IsFocused()) {
        const bool pair =
            (HasPath(SWITCH_HOVER_FOCUSED_ON) && HasPath(SWITCH_HOVER_FOCUSED_OFF)) ||
            (m_images[SWITCH_HOVER_FOCUSED_ON].Index != 0 && m_images[SWITCH_HOVER_FOCUSED_OFF].Index != 0);
        if (pair) {
            return SWITCH_HOVER_FOCUSED_ON + side;
        }
    }
    if (IsHovered()) {
        return hoverImages ? SWITCH_HOVER_ON + side : SWITCH_IMAGES;
    }
    if (IsFocused()) {
        return SWITCH_FOCUSED_ON + side;
    }
    return SWITCH_NORMAL_ON + side;
}

void CToggleSwitch::ApplySwitchLooks()
{
    const uint32_t slot = ChooseImage();
    if (slot < SWITCH_IMAGES) {
        m_track->SetDrawImage(true);
        m_track->LoadImage(m_images[slot].File.data(), m_images[slot].Path ? 0 : m_images[slot].Index);
    }
    uint32_t textAttribute = ATTRIBUTE_TEXT_COLOUR;
    if (GetState() == STATE_INACTIVE) {
        textAttribute = ATTRIBUTE_TEXT_INACTIVE;
    } else if (IsHovered() && IsFocused()) {
        textAttribute = ATTRIBUTE_TEXT_HOVER_FOCUSED;
    } else if (IsHovered()) {
        textAttribute = ATTRIBUTE_TEXT_HOVER;
    } else if (IsFocused()) {
        textAttribute = ATTRIBUTE_TEXT_FOCUSED;
    }
    const ARGB colour = GetAttribute(textAttribute);
    for (CTextLabel* label : {m_left, m_right}) {
        if (colour != 0 && colour != label->GetElement()->GetTextColour()) {
            label->GetElement()->SetTextColour(colour);
        }
    }
}

void CToggleSwitch::Activate()
{
    if (GetElement() == nullptr || !GetElement()->IsFocusable()) {
        return;
    }
    SWITCH_EVENT event{GUI_EVENT_ACTIVATE, 0, m_on ? 0U : 1U};
    if (HasCommandHandler()) {
        CRef<CWidget> hold(this);
        GetCommandHandler()(GetData(), &event.Code, &event.Value);
    }
}

void CToggleSwitch::OnClick(int32_t x, int32_t, uint32_t, CElement*)
{
    if (GetState() != STATE_ACTIVE) {
        return;
    }
    const int32_t half = GetElement()->GetWidth() / 2;
    if ((m_on && x > half) || (!m_on && x < half)) {
        Activate();
    }
}

bool CToggleSwitch::OnNavigate(uint32_t action)
{
    if (action == ACTION_ENTER) {
        Activate();
        return true;
    }
    return CNodeWidget::OnNavigate(action);
}

void CToggleSwitch::ReportHover(uint32_t code, uint32_t argument)
{
    if (GetElement()->IsFocusable()) {
        SendEvent(code, &argument);
    }
}

void CToggleSwitch::OnPointerEnter(int32_t x, int32_t y, uint32_t buttons, CElement* target)
{
    if (GetState() != STATE_ACTIVE || IsHovered()) {
        return;
    }
    CNodeWidget::OnPointerEnter(x, y, buttons, target);
    ApplySwitchLooks();
    ReportHover(GUI_EVENT_HOVER_BEGINS, 0);
}

void CToggleSwitch::OnPointerLeave(int32_t x, int32_t y, uint32_t buttons, CElement* target)
{
    if (GetState() != STATE_ACTIVE) {
        return;
    }
    CNodeWidget::OnPointerLeave(x, y, buttons, target);
    ApplySwitchLooks();
    ReportHover(GUI_EVENT_HOVER_ENDS, 1);
}

void CToggleSwitch::OnFocus()
{
    CNodeWidget::OnFocus();
    ApplySwitchLooks();
}

void CToggleSwitch::OnBlur()
{
    CNodeWidget::OnBlur();
    ApplySwitchLooks();
}

void CToggleSwitch::SetState(uint32_t state)
{
    CNodeWidget::SetState(state);
    if (m_track == nullptr) {
        return;
    }
    m_track->SetVisible(state != STATE_HIDDEN);
    if (state != STATE_HIDDEN) {
        ApplySwitchLooks();
    }
}

void CToggleSwitch::OnXChanged()
{
    if (m_track == nullptr) {
        return;
    }
    m_track->SetX(0);
    if (m_labels != SWITCH_NO_LABELS) {
        const int32_t width = m_track->GetWidth();
        m_left->GetElement()->SetX(width / 4 - m_left->GetElement()->GetWidth() / 2);
        m_right->GetElement()->SetX(3 * width / 4 - m_right->GetElement()->GetWidth() / 2);
    }
}

void CToggleSwitch::OnYChanged()
{
    if (m_track == nullptr) {
        return;
    }
    m_track->SetY(0);
    if (m_labels != SWITCH_NO_LABELS) {
        const int32_t height = m_track->GetHeight();
        m_left->GetElement()->SetY(height / 2 - m_left->GetElement()->GetHeight() / 2);
        m_right->GetElement()->SetY(height / 2 - m_right->GetElement()->GetHeight() / 2);
    }
}

void CToggleSwitch::OnWidthChanged()
{
    CNodeWidget::OnWidthChanged();
    if (m_track != nullptr) {
        m_track->SetWidth(GetInnerElement()->GetWidth());
        OnXChanged();
    }
}

void CToggleSwitch::OnHeightChanged()
{
    CNodeWidget::OnHeightChanged();
    if (m_track != nullptr) {
        m_track->SetHeight(GetInnerElement()->GetHeight());
        OnYChanged();
    }
}
