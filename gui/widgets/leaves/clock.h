// The real-time clock on the overview pages: date, time and weekday, refreshed from a framework
// timer. Enter, a click, or its small button activates it, and the page then opens the date and
// time popup.
#pragma once

#include <cstdint>
#include <string>

#include "gui/framework/animation.h"
#include "gui/framework/text_label.h"
#include "gui/widgets/leaves/button.h"
#include "gui/widgets/looks/state_looks.h"
#include "gui/widgets/node_widget.h"

class CClock : public CNodeWidget {
public:
    static constexpr ARGB LABEL_COLOUR = 0xFFFFFFFF;
    static constexpr int32_t TIME_FONT_SIZE = 32;
    static constexpr int32_t SMALL_FONT_SIZE = 12;
    static constexpr int32_t BUTTON_SIZE = 18;
    static constexpr int32_t BUTTON_X = 152;
    static constexpr int32_t SIDE_WIDTH = 70;
    static constexpr int32_t SIDE_HEIGHT = 15;
    static constexpr int32_t TIME_WIDTH = 82;
    static constexpr int32_t TIME_HEIGHT = 36;
    static constexpr const char16_t* PLACEHOLDER_DATE = u"20130101";

    static CClock* Create(CElement* parent);

    void ApplyAttributes(const GUI_PROPERTY* list) override;
    CElement* GetContentElement() const override { return m_date != nullptr ? m_date->GetElement() : nullptr; }
    void Activate() override;
    void SetState(uint32_t state) override;
    void OnClick(int32_t x, int32_t y, uint32_t buttons, CElement* target) override;
    bool OnNavigate(uint32_t action) override;
    void OnPointerEnter(int32_t x, int32_t y, uint32_t buttons, CElement* target) override;
    void OnPointerLeave(int32_t x, int32_t y, uint32_t buttons, CElement* target) override;
    void OnFocus() override;
    void OnBlur() override;

    // Reads the real-time clock and shows what it says; a failed read or an unreadable date keeps the
    // texts shown. Labels change only when their text does.
    void Refresh(bool withDate = true);
    void ApplyClockColours();

    const std::u16string& GetDateText() const { return m_dateText; }
    const std::u16string& GetTimeText() const { return m_timeText; }
    const std::u16string& GetWeekdayText() const { return m_weekdayText; }
    CButton* GetButton() const { return m_button; }

private:
    class CRefresh : public ITimerCallback {
    public:
        explicit CRefresh(CClock* owner) : m_owner(owner) {}
        void OnTimer() override { m_owner->Refresh(true); }

    private:
        CClock* m_owner;
    };

    explicit CClock(CElement* parent);
    ~CClock() override;

    static void OnButtonCommand(void* data, uint32_t* code, void* argument);
    CTextLabel* MakeLabel(int32_t fontSize);
    void LayOut();
    static void ShowIfChanged(CTextLabel* label, std::u16string& shown, std::u16string text);

    CTextLabel* m_date = nullptr;
    CTextLabel* m_time = nullptr;
    CTextLabel* m_weekday = nullptr;
    CButton* m_button = nullptr;
    std::u16string m_dateText = PLACEHOLDER_DATE;
    std::u16string m_timeText;
    std::u16string m_weekdayText;
    CRefresh m_refresh{this};
    uint32_t m_timer = CTimerManager::NO_TIMER;
};
