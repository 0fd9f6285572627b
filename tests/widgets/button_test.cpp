#include <cstring>
#include <vector>

#include "gui/widgets/leaves/button.h"
#include "gui/widgets/values/value_text.h"
#include "tests/widgets/widget_fixture.h"

namespace {

struct REPORT {
    uint32_t Code;
    uint32_t Argument;
};
std::vector<REPORT> gReports;
constexpr uint32_t NO_ARGUMENT = 0xFFFFFFFF;

void RecordReport(void*, uint32_t* code, void* argument)
{
    gReports.push_back({*code, argument != nullptr ? *static_cast<uint32_t*>(argument) : NO_ARGUMENT});
}

class CProperties {
public:
    CProperties& Set(uint32_t id, uint32_t value)
    {
        GUI_PROPERTY p;
        p.Id = id;
        p.Size = sizeof(value);
        std::memcpy(p.Value, &value, sizeof(value));
        m_entries.push_back(p);
        return *this;
    }
    const GUI_PROPERTY* List()
    {
        for (size_t i = 0; i + 1 < m_entries.size(); ++i) {
            m_entries[i].Next = &m_entries[i + 1];
        }
        return m_entries.empty() ? nullptr : m_entries.data();
    }

private:
    std::vector<GUI_PROPERTY> m_entries;
};

std::vector<uint32_t> Codes()
{
    std::vector<uint32_t> codes;
    for (const REPORT& r : gReports) {
        codes.push_back(r.Code);
    }
    return codes;
}

} // namespace

class ButtonTest : public CWidgetTest {
protected:
    CButton* MakeButton(CProperties properties, void* data)
    {
        gReports.clear();
        CButton* button = CButton::Create(Page());
        button->GetElement()->SetWidth(160);
        button->GetElement()->SetHeight(32);
        button->ApplyAttributes(properties.List());
        button->SetCommandHandler(RecordReport, data);
        button->GetElement()->SetActive(true);
        button->RegisterFocus();
        Page()->NotifyChildAdded(button->GetElement());
        return button;
    }
    int m_data = 0;
};

TEST_F(ButtonTest, EnterAndClickFireTheActionAndFocusIsReported)
{
    CButton* button = MakeButton(CProperties(), &m_data);
    SetFocus(GetEventContext(), button->GetElement());
    EXPECT_TRUE(button->GetElement()->Navigate(ACTION_ENTER));
    button->OnClick(5, 5, 0, nullptr);
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{GUI_EVENT_FOCUS_GAINED, GUI_EVENT_ACTIVATE, GUI_EVENT_ACTIVATE}));
    EXPECT_EQ(gReports[1].Argument, NO_ARGUMENT);
    button->SetState(STATE_INACTIVE);
    button->OnClick(5, 5, 0, nullptr);
    EXPECT_EQ(gReports.size(), 3U);
}

TEST_F(ButtonTest, HandlerDataZeroOrAllOnesIsNeverCalled)
{
    for (void* data : {static_cast<void*>(nullptr), reinterpret_cast<void*>(~uintptr_t{0})}) {
        CButton* button = MakeButton(CProperties().Set(CButton::ATTRIBUTE_REPORT_HOVER, 1), data);
        SetFocus(GetEventContext(), button->GetElement());
        button->GetElement()->Navigate(ACTION_ENTER);
        button->OnPointerEnter(1, 1, 0, nullptr);
        button->OnClick(1, 1, 0, nullptr);
        button->OnPointerLeave(1, 1, 0, nullptr);
        EXPECT_TRUE(gReports.empty());
        button->GetElement()->RemoveFromParent();
    }
}

TEST_F(ButtonTest, ActivateOnFocusFiresOnFocusAndNotOnClick)
{
    CButton* button = MakeButton(CProperties().Set(CButton::ATTRIBUTE_ACTIVATE_ON_FOCUS, 1), &m_data);
    button->OnClick(5, 5, 0, nullptr);
    EXPECT_TRUE(gReports.empty());
    SetFocus(GetEventContext(), button->GetElement());
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{GUI_EVENT_ACTIVATE}));
}

TEST_F(ButtonTest, UnfocusableButtonFiresOnlyWhenAskedAndNeverReportsHover)
{
    for (uint32_t fire : {0U, 1U}) {
        CButton* button = MakeButton(
            CProperties().Set(CButton::ATTRIBUTE_FIRE_UNFOCUSABLE, fire).Set(CButton::ATTRIBUTE_REPORT_HOVER, 1),
            &m_data);
        button->GetElement()->SetFocusable(false);
        button->OnPointerEnter(1, 1, 0, nullptr);
        button->OnClick(1, 1, 0, nullptr);
        button->OnPointerLeave(1, 1, 0, nullptr);
        EXPECT_EQ(Codes(), fire != 0 ? std::vector<uint32_t>{GUI_EVENT_ACTIVATE} : std::vector<uint32_t>{});
        button->GetElement()->RemoveFromParent();
    }
}

TEST_F(ButtonTest, HoverIsReportedOnceAndEndsOnLeave)
{
    CButton* button = MakeButton(CProperties().Set(CButton::ATTRIBUTE_REPORT_HOVER, 1), &m_data);
    button->OnPointerEnter(1, 1, 0, nullptr);
    button->OnPointerEnter(2, 2, 0, nullptr);
    EXPECT_EQ(button->GetLook(), LOOK_HOVER);
    button->OnPointerLeave(1, 1, 0, nullptr);
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{GUI_EVENT_HOVER_BEGINS, GUI_EVENT_HOVER_ENDS}));
    EXPECT_EQ(gReports[1].Argument, 1U);
    EXPECT_EQ(button->GetLook(), LOOK_NORMAL);

    // The widget that holds a button is hovered with it and left with it.
    CButton* inner = CButton::Create(button->GetContentElement());
    inner->OnPointerEnter(1, 1, 0, nullptr);
    EXPECT_EQ(button->GetLook(), LOOK_HOVER);
    inner->OnPointerLeave(1, 1, 0, nullptr);
    EXPECT_EQ(button->GetLook(), LOOK_NORMAL);
}

TEST_F(ButtonTest, LooksTakeTheirColoursAndARememberedButtonIsFaint)
{
    constexpr ARGB NORMAL = 0xFF20272F;
    constexpr ARGB FOCUSED = 0xFF1CECFE;
    constexpr ARGB FOCUSED_TEXT = 0xFF0D1116;
    CButton* button = MakeButton(CProperties()
                                     .Set(ATTRIBUTE_BACKGROUND, NORMAL)
                                     .Set(ATTRIBUTE_TEXT_COLOUR, 0xFFF2F5F7)
                                     .Set(ATTRIBUTE_BACKGROUND_FOCUSED, FOCUSED)
                                     .Set(ATTRIBUTE_TEXT_FOCUSED, FOCUSED_TEXT),
                                 &m_data);
    EXPECT_EQ(button->GetElement()->GetBackgroundColour(), NORMAL);
    SetFocus(GetEventContext(), button->GetElement());
    EXPECT_EQ(button->GetElement()->GetBackgroundColour(), FOCUSED);
    EXPECT_EQ(button->GetLabel()->GetElement()->GetTextColour(), FOCUSED_TEXT);
    // Remembered without the focus: the focused colour with a faint alpha.
    button->GetElement()->SetOnFocusPath(true);
    button->OnBlur();
    button->SyncFocusPathFlag();
    EXPECT_EQ(button->GetLook(), LOOK_FOCUSED);
    EXPECT_EQ(button->GetElement()->GetBackgroundColour(), 0x141CECFEU);
    // Without a focused colour a remembered button keeps its background.
    CButton* plain = MakeButton(CProperties().Set(ATTRIBUTE_BACKGROUND, NORMAL), &m_data);
    plain->GetElement()->SetOnFocusPath(true);
    plain->SyncFocusPathFlag();
    EXPECT_EQ(plain->GetElement()->GetBackgroundColour(), NORMAL);
}

TEST_F(ButtonTest, ValueAndFixedTextsAreShownAndAFittingButtonTakesTheLabelWidth)
{
    LoadFont();
    CButton* button = MakeButton(CProperties().Set(CButton::ATTRIBUTE_HOLDER_FITS, 1), &m_data);
    const std::u16string_view text = u"Save changes";
    std::vector<uint8_t> value((text.size() + 1) * sizeof(char16_t));
    std::memcpy(value.data(), text.data(), text.size() * sizeof(char16_t));
    button->SetValueKind(VALUE_STRING);
    button->SetItems(value);
    EXPECT_EQ(button->GetText(), text);
    EXPECT_EQ(button->GetLabel()->GetText(), text);
    const int32_t labelWidth = button->GetLabel()->GetElement()->GetWidth();
    EXPECT_GT(labelWidth, 0);
    EXPECT_LT(labelWidth, CButton::DEFAULT_WIDTH);
    EXPECT_EQ(button->GetElement()->GetWidth(), labelWidth);
    button->SetText(u"Ok");
    EXPECT_EQ(button->GetLabel()->GetText(), u"Ok");
    EXPECT_LT(button->GetElement()->GetWidth(), labelWidth);
}
