#include "gui/widgets/leaves/clock.h"

#include <new>

#include "efi_globals.h"
#include "gui/widgets/values/calendar.h"
#include "gui/widgets/values/value_text.h"
#include "textui/services/boot_flow_services.h"

namespace {

constexpr const char16_t* WEEKDAYS[] = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                        u"Thursday", u"Friday", u"Saturday"};

// The real-time clock, when it answers with a date that can be shown.
bool ReadClock(EFI_TIME& time)
{
    if (gRT == nullptr || gRT->GetTime == nullptr) {
        return false;
    }
    return gRT->GetTime(&time, nullptr) == EFI_SUCCESS && IsShowableTime(time);
}

} // namespace

CClock* CClock::Create(CElement* parent)
{
    auto* clock = new (std::nothrow) CClock(parent);
    if (clock != nullptr && (clock->GetElement() == nullptr || clock->m_button == nullptr)) {
        clock->Release();
        return nullptr;
    }
    return clock;
}

CClock::CClock(CElement* parent) : CNodeWidget(parent)
{
    if (GetInnerElement() == nullptr) {
        return;
    }
    m_date = MakeLabel(ScaleVertical(SMALL_FONT_SIZE));
    m_time = m_date != nullptr ? MakeLabel(ScaleVertical(TIME_FONT_SIZE)) : nullptr;
    m_weekday = m_time != nullptr ? MakeLabel(ScaleVertical(SMALL_FONT_SIZE)) : nullptr;
    if (m_weekday == nullptr) {
        return;
    }
    m_button = CButton::Create(GetInnerElement());
    if (m_button == nullptr) {
        return;
    }
    CElement* button = m_button->GetElement();
    button->SetWidth(ScaleHorizontal(BUTTON_SIZE));
    button->SetHeight(ScaleVertical(BUTTON_SIZE));
    button->SetX(ScaleHorizontal(BUTTON_X));
    button->SetY(0);
    m_button->SetCommandHandler(OnButtonCommand, this);
    GetElement()->SetFocusable(true);
    m_timer = GetTimerManager().AddCallbackTimer(&m_refresh, 1);
}

CClock::~CClock()
{
    if (m_timer != CTimerManager::NO_TIMER) {
        GetTimerManager().RemoveTimer(m_timer);
    }
}

CTextLabel* CClock::MakeLabel(int32_t fontSize)
{
    CTextLabel* label = CTextLabel::Create(GetInnerElement());
    if (label != nullptr) {
        label->SetFontSize(fontSize);
        label->SetHorizontalAlignment(1);
        label->SetMultiLine(false);
        label->SetWordWrap(false);
        label->GetElement()->SetTextColour(LABEL_COLOUR);
    }
    return label;
}

void CClock::ApplyAttributes(const GUI_PROPERTY* list)
{
    CNodeWidget::ApplyAttributes(list);
    CStateLooks looks;
    looks.Take(list);
    // The last complete icon of the list shows on the button.
    const LOOK_IMAGE* icon = nullptr;
    for (const GUI_PROPERTY* p = list; p != nullptr; p = p->Next) {
        for (const WIDGET_LOOK look : {LOOK_NORMAL, LOOK_FOCUSED, LOOK_INACTIVE}) {
            const bool names = p->Id == CStateLooks::ICON_FILE[look] || p->Id == CStateLooks::ICON_INDEX[look];
            if (names && looks.Icon(look).Index != 0) {
                icon = &looks.Icon(look);
            }
        }
    }
    if (icon != nullptr) {
        icon->LoadInto(m_button->GetElement());
    }
    if (const uint8_t* font = looks.FontKey(); font != nullptr) {
        for (CTextLabel* label : {m_date, m_time, m_weekday}) {
            label->SetFontKey(font);
        }
    }
    LayOut();
    // The date follows with the first tick; time and weekday show at once.
    m_date->SetText(m_dateText.c_str());
    Refresh(false);
    ApplyClockColours();
}

// The clock's height is a screen measure already; only the design gaps are scaled.
void CClock::LayOut()
{
    const int32_t h = GetElement()->GetHeight();
    struct PLACE {
        CTextLabel* Label;
        int32_t X;
        int32_t Width;
        int32_t Height;
    };
    const PLACE places[] = {
        {m_date, 0, SIDE_WIDTH, SIDE_HEIGHT},
        {m_time, SIDE_WIDTH, TIME_WIDTH, TIME_HEIGHT},
        {m_weekday, 0, SIDE_WIDTH, SIDE_HEIGHT},
    };
    for (const PLACE& place : places) {
        CElement* e = place.Label->GetElement();
        e->SetX(ScaleHorizontal(place.X));
        e->SetWidth(ScaleHorizontal(place.Width));
        e->SetHeight(ScaleVertical(place.Height));
    }
    constexpr int32_t DATE_GAP = 4;
    constexpr int32_t TIME_GAP = 2;
    m_date->GetElement()->SetY(h / 4 - m_date->GetElement()->GetHeight() / 2 + ScaleVertical(DATE_GAP));
    m_time->GetElement()->SetY(h / 2 - m_time->GetElement()->GetHeight() / 2 - ScaleVertical(TIME_GAP));
    m_weekday->GetElement()->SetY(h / 4 + h / 2 - m_weekday->GetElement()->GetHeight() / 2);
}

void CClock::ShowIfChanged(CTextLabel* label, std::u16string& shown, std::u16string text)
{
    if (text == shown) {
        return;
    }
    shown = std::move(text);
    // The label keeps a pointer to the text: it gets the new one every time the text changes.
    label->SetText(shown.c_str());
    label->GetElement()->Invalidate();
}

void CClock::Refresh(bool withDate)
{
    EFI_TIME time = {};
    if (m_weekday == nullptr || !ReadClock(time)) {
        return;
    }
    const auto weekday = static_cast<size_t>(GetDayOfWeek(&time)) % std::size(WEEKDAYS);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&time);
    if (withDate) {
        ShowIfChanged(m_date, m_dateText, FormatValueText({bytes, sizeof(time)}, VALUE_DATE, 0).value_or(m_dateText));
    }
    ShowIfChanged(m_time, m_timeText, FormatTimeText(time, VALUE_SHORT_TIME).value_or(m_timeText));
    ShowIfChanged(m_weekday, m_weekdayText, WEEKDAYS[weekday]);
}

void CClock::Activate()
{
    if (GetElement()->IsFocusable()) {
        CRef<CWidget> hold(this);
        SendEvent(GUI_EVENT_ACTIVATE, nullptr);
    }
}

void CClock::OnButtonCommand(void* data, uint32_t* code, void*)
{
    if (*code != GUI_EVENT_HOVER_BEGINS && *code != GUI_EVENT_HOVER_ENDS) {
        static_cast<CClock*>(data)->Activate();
    }
}

void CClock::SetState(uint32_t state)
{
    CNodeWidget::SetState(state);
    m_button->SetState(state);
    if (state != STATE_HIDDEN) {
        ApplyClockColours();
    }
}

void CClock::OnClick(int32_t, int32_t, uint32_t, CElement*)
{
    if (GetState() == STATE_ACTIVE) {
        Activate();
    }
}

bool CClock::OnNavigate(uint32_t action)
{
    if (action == ACTION_ENTER) {
        Activate();
        return true;
    }
    return CNodeWidget::OnNavigate(action);
}

void CClock::OnPointerEnter(int32_t x, int32_t y, uint32_t buttons, CElement* target)
{
    if (GetState() != STATE_ACTIVE || IsHovered()) {
        return;
    }
    CNodeWidget::OnPointerEnter(x, y, buttons, target);
    ApplyClockColours();
    if (CElement* parent = GetElement()->GetParent()) {
        parent->PointerEnter(x, y, buttons, target);
    }
}

void CClock::OnPointerLeave(int32_t x, int32_t y, uint32_t buttons, CElement* target)
{
    if (GetState() != STATE_ACTIVE) {
        return;
    }
    CNodeWidget::OnPointerLeave(x, y, buttons, target);
    ApplyClockColours();
    if (CElement* parent = GetElement()->GetParent()) {
        parent->PointerLeave(x, y, buttons, target);
    }
}

void CClock::OnFocus()
{
    CNodeWidget::OnFocus();
    ApplyClockColours();
}

void CClock::OnBlur()
{
    CNodeWidget::OnBlur();
    ApplyClockColours();
}

void CClock::ApplyClockColours()
{
    uint32_t id = ATTRIBUTE_TEXT_COLOUR;
    if (IsHovered()) {
        id = ATTRIBUTE_TEXT_HOVER;
    } else if (IsFocused()) {
        id = ATTRIBUTE_TEXT_FOCUSED;
    }
    const ARGB colour = GetAttribute(id);
    for (CTextLabel* label : {m_date, m_time, m_weekday}) {
        if (colour != 0 && label->GetElement()->GetTextColour() != colour) {
            label->GetElement()->SetTextColour(colour);
        }
    }
    GetElement()->Invalidate();
}
