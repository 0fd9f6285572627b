// The list box and the combo box: rows from the options, the highlight and the committed row, the
// option markups, and the drop-down's opening, closing and reports.
#include <cstring>
#include <string>
#include <vector>

#include "gui/widgets/containers/stack_layout.h"
#include "gui/widgets/controls/combo_box.h"
#include "gui/widgets/controls/list_box.h"
#include "gui/widgets/looks/property_list.h"
#include "gui/widgets/values/option_markup.h"
#include "gui/widgets/values/value_text.h"
#include "gui/widgets/widget_services.h"
#include "tests/widgets/widget_fixture.h"

namespace {

struct REPORT {
    uint32_t Code;
    uint32_t Index;
};
std::vector<REPORT> gReports;

void RecordReport(void*, uint32_t* code, void* argument)
{
    gReports.push_back({*code, argument != nullptr ? *static_cast<uint32_t*>(argument) : 0xFFFFFFFF});
}

WIDGET_OPTION_LIST Options(std::vector<std::u16string> texts)
{
    WIDGET_OPTION_LIST list;
    for (std::u16string& text : texts) {
        list.Options.push_back({VALUE_STRING, std::move(text)});
    }
    return list;
}

WIDGET_OPTION_LIST NumberedOptions(size_t count)
{
    std::vector<std::u16string> texts;
    for (size_t i = 0; i < count; ++i) {
        texts.push_back(u"Option " + FormatUnsigned(i));
    }
    return Options(texts);
}

std::vector<uint8_t> Index(uint16_t index)
{
    return {static_cast<uint8_t>(index & 0xFF), static_cast<uint8_t>(index >> 8)};
}

// Coloured: length 05, red text on black.
constexpr const char16_t* COLOURED = u"[:C,05,FFFF0000,FF000000,HelloWorld";
// A status marker: mode A, seven characters, red.
constexpr const char16_t* STATUS = u"[:A,07,R....]Too hot now";
constexpr const char16_t* DROP_DOWN_STATUS = u"[:N,07,R....]Too hot now";

} // namespace

class ChoiceTest : public CWidgetTest {
protected:
    void SetUp() override
    {
        CWidgetTest::SetUp();
        LoadFont();
        gReports.clear();
        gPopupActive = false;
        gPopupListChosen = false;
    }

    CListBox* MakeList(const WIDGET_OPTION_LIST& options, uint16_t committed = 0)
    {
        CListBox* list = CListBox::Create(Page());
        list->GetElement()->SetWidth(140);
        list->GetElement()->SetHeight(100);
        list->SetValueKind(VALUE_OPTION_TEXT);
        list->SetEditKind(EDIT_KIND_OPTION_LIST);
        list->SetFocusable(true);
        list->SetCommandHandler(RecordReport, &m_data);
        CPropertyList style;
        style.Set(ATTRIBUTE_FONT_SIZE, 14).Set(ATTRIBUTE_TEXT_FOCUSED, 0xFF1CECFE);
        list->ApplyAttributes(style.List());
        list->SetOptionList(options);
        list->SetItems(Index(committed));
        return list;
    }

    CComboBox* MakeCombo(const WIDGET_OPTION_LIST& options, uint16_t committed, int32_t y = 0,
                         CElement* parent = nullptr)
    {
        CComboBox* combo = CComboBox::Create(parent != nullptr ? parent : Page());
        combo->GetElement()->SetY(y);
        combo->GetElement()->SetWidth(120);
        combo->GetElement()->SetHeight(24);
        combo->SetFocusable(true);
        combo->RegisterFocus();
        combo->SetValueKind(VALUE_OPTION_TEXT);
        combo->SetEditKind(EDIT_KIND_OPTION_LIST);
        combo->SetCommandHandler(RecordReport, &m_data);
        CPropertyList style;
        style.Set(ATTRIBUTE_FONT_SIZE, 14).Set(ATTRIBUTE_TEXT_COLOUR, 0xFFF2F5F7);
        combo->ApplyAttributes(style.List());
        combo->SetOptionList(options);
        combo->SetItems(Index(committed));
        return combo;
    }

    int m_data = 0;
};

TEST_F(ChoiceTest, RowsFollowTheOptionsAndTheListFitsTenOfThem)
{
    CListBox* list = MakeList(NumberedOptions(25));
    ASSERT_EQ(list->GetRowCount(), 25U);
    EXPECT_EQ(list->GetPageRows(), 10);
    int32_t sum = 0;
    for (size_t i = 0; i < 10; ++i) {
        sum += list->GetRow(i)->GetLabel()->GetElement()->GetHeight();
    }
    EXPECT_GT(sum, 0);
    EXPECT_EQ(list->GetElement()->GetHeight(), sum + CListBox::HEIGHT_EXTRA);
    EXPECT_EQ(list->GetRow(3)->GetLabel()->GetElement()->GetX(), CListBox::LABEL_X);
    EXPECT_EQ(list->GetRow(3)->GetElement()->GetWidth(), list->GetContentElement()->GetWidth());
    EXPECT_EQ(list->GetRow(3)->GetText(), u"Option 3");

    // A shorter list removes the surplus rows and keeps the committed row inside it.
    list->SetItems(Index(20));
    EXPECT_EQ(list->GetCommitted(), 20);
    list->SetOptionList(NumberedOptions(4));
    EXPECT_EQ(list->GetRowCount(), 4U);
    size_t children = 0;
    for (CElement* c = list->GetContentElement()->GetFirstChild(); c != nullptr; c = c->GetNextSibling()) {
        ++children;
    }
    EXPECT_EQ(children, 4U);
    EXPECT_EQ(list->GetCommitted(), 3);
    EXPECT_EQ(list->GetHighlighted(), 3);
    EXPECT_TRUE(list->GetElement()->Navigate(ACTION_ENTER));
    ASSERT_EQ(gReports.size(), 1U);
    EXPECT_EQ(gReports[0].Index, 3U);
}

// New rows for a list that has the focus: its highlighted row stays lit, and only that one.
TEST_F(ChoiceTest, AFocusedListKeepsItsHighlightThroughNewRows)
{
    CListBox* list = MakeList(NumberedOptions(5), 2);
    list->RegisterFocus();
    SetFocus(GetEventContext(), list->GetElement());
    ASSERT_TRUE(list->GetRow(2)->IsHighlighted());
    list->SetOptionList(NumberedOptions(4));
    for (size_t i = 0; i < list->GetRowCount(); ++i) {
        EXPECT_EQ(list->GetRow(i)->IsHighlighted(), i == 2) << i;
    }
    list->OnBlur();
    list->SetOptionList(NumberedOptions(6));
    for (size_t i = 0; i < list->GetRowCount(); ++i) {
        EXPECT_FALSE(list->GetRow(i)->IsHighlighted()) << i;
    }
}

TEST_F(ChoiceTest, KeysMoveTheHighlightAndStepTheCommittedRow)
{
    struct CASE {
        uint16_t Committed;
        uint32_t Action;
        int32_t Highlighted;
        int32_t Reported; // -1: no report
    };
    static constexpr CASE CASES[] = {
        {0, ACTION_UP, 0, -1},  {4, ACTION_DOWN, 4, -1}, {2, ACTION_DOWN, 3, -1},
        {4, ACTION_PLUS, 0, 0}, {0, ACTION_MINUS, 4, 4}, {1, ACTION_HOME, 0, -1},
        {1, ACTION_END, 4, -1}, {2, ACTION_ENTER, 2, 2}, {3, ACTION_PAGE_UP, 3, -1},
    };
    for (const CASE& c : CASES) {
        gReports.clear();
        CListBox* list = MakeList(NumberedOptions(5), c.Committed);
        list->OnFocus();
        EXPECT_TRUE(list->GetElement()->Navigate(c.Action)) << c.Action;
        EXPECT_EQ(list->GetHighlighted(), c.Highlighted) << c.Action;
        if (c.Reported < 0) {
            EXPECT_TRUE(gReports.empty()) << c.Action;
        } else {
            ASSERT_EQ(gReports.size(), 1U) << c.Action;
            EXPECT_EQ(gReports[0].Code, static_cast<uint32_t>(GUI_EVENT_ACTIVATE));
            EXPECT_EQ(gReports[0].Index, static_cast<uint32_t>(c.Reported));
        }
        list->GetElement()->RemoveFromParent();
    }
}

TEST_F(ChoiceTest, EscReportsACancelAndTheNextKeyStartsFromTheCommittedRow)
{
    CListBox* list = MakeList(NumberedOptions(6), 2);
    list->OnFocus();
    list->GetElement()->Navigate(ACTION_DOWN);
    list->GetElement()->Navigate(ACTION_DOWN);
    EXPECT_EQ(list->GetHighlighted(), 4);
    EXPECT_TRUE(list->GetElement()->Navigate(ACTION_ESC));
    ASSERT_EQ(gReports.size(), 1U);
    EXPECT_EQ(gReports[0].Code, static_cast<uint32_t>(GUI_EVENT_CANCEL));
    EXPECT_EQ(list->GetHighlighted(), 2);
    EXPECT_TRUE(list->GetRow(2)->IsHighlighted());
    EXPECT_FALSE(list->GetRow(4)->IsHighlighted());
    list->GetElement()->Navigate(ACTION_DOWN);
    EXPECT_EQ(list->GetHighlighted(), 3);
}

TEST_F(ChoiceTest, AnEmptyListTakesTheKeysAndDoesNothing)
{
    CListBox* list = MakeList(WIDGET_OPTION_LIST{});
    for (uint32_t action : {ACTION_UP, ACTION_DOWN, ACTION_PAGE_UP, ACTION_PAGE_DOWN, ACTION_ENTER, ACTION_PLUS,
                            ACTION_MINUS, ACTION_HOME, ACTION_END}) {
        EXPECT_TRUE(list->GetElement()->Navigate(action));
    }
    EXPECT_TRUE(gReports.empty());
}

TEST_F(ChoiceTest, StepKeysKeepTheListsOwnFocusableFlag)
{
    CListBox* list = MakeList(NumberedOptions(3), 1);
    list->GetElement()->Navigate(ACTION_PLUS);
    EXPECT_TRUE(list->GetElement()->IsFocusable());
    // A closed drop-down is not focusable and stays so, yet its step is reported.
    list->GetElement()->SetFocusable(false);
    list->GetElement()->Navigate(ACTION_MINUS);
    EXPECT_FALSE(list->GetElement()->IsFocusable());
    ASSERT_EQ(gReports.size(), 2U);
    EXPECT_EQ(gReports[1].Index, 1U);
}

TEST_F(ChoiceTest, ColouredOptionsShowTheirTextInTheirColours)
{
    struct CASE {
        const char16_t* Text;
        const char16_t* Shown;
        ARGB TextColour; // 0: the list's own colour
    };
    static constexpr CASE CASES[] = {
        {COLOURED, u"Hello", 0xFFFF0000},
        // The length reaches past the text: only what is there.
        {u"[:C,30,FFFF0000,FF000000,Hi", u"Hi", 0xFFFF0000},
        // A header cut short is plain text.
        {u"[:C,05,FFFF0000", u"[:C,05,FFFF0000", 0},
        {u"[:C,00,FFFF0000,FF000000,HelloWorld", u"[:C,00,FFFF0000,FF000000,HelloWorld", 0},
    };
    for (const CASE& c : CASES) {
        CListBox* list = MakeList(Options({u"Plain", c.Text}));
        CListItem* row = list->GetRow(1);
        EXPECT_EQ(row->GetText(), c.Shown);
        if (c.TextColour != 0) {
            EXPECT_EQ(row->GetLabel()->GetElement()->GetTextColour(), c.TextColour);
            EXPECT_EQ(row->GetElement()->GetBackgroundColour(), 0xFF000000U);
        }
        // A plain option that takes the place of a coloured one has the list's colours again.
        const ARGB plain = list->GetRow(0)->GetLabel()->GetElement()->GetTextColour();
        list->SetOptionList(Options({u"Plain", u"Plain again"}));
        EXPECT_EQ(list->GetRow(1)->GetLabel()->GetElement()->GetTextColour(), plain);
        list->GetElement()->RemoveFromParent();
    }
}

TEST_F(ChoiceTest, AStatusMarkerIsNoRowAndThePopupEndsWithTheChosenRow)
{
    CListBox* marker = MakeList(Options({u"Auto", u"Manual", STATUS}));
    EXPECT_TRUE(marker->IsMarkerCase());
    EXPECT_EQ(marker->GetRowCount(), 2U);
    marker->GetElement()->Navigate(ACTION_PLUS);
    marker->GetElement()->Navigate(ACTION_PLUS);
    EXPECT_EQ(marker->GetCommitted(), 0);

    gReports.clear();
    CListBox* popup = MakeList(NumberedOptions(8));
    popup->OnFocus();
    gPopupActive = true;
    for (int i = 0; i < 4; ++i) {
        popup->GetElement()->Navigate(ACTION_DOWN);
    }
    GetEventContext().ModalQuit = false;
    popup->GetElement()->Navigate(ACTION_ENTER);
    EXPECT_TRUE(GetEventContext().ModalQuit);
    EXPECT_TRUE(gPopupListChosen);
    EXPECT_EQ(gPopupListIndex, 4);
    EXPECT_TRUE(gReports.empty());
}

TEST_F(ChoiceTest, ComboLayoutLeavesRoomForTheButton)
{
    CComboBox* combo = MakeCombo(NumberedOptions(3), 0);
    CPropertyList style;
    style.Set(ATTRIBUTE_HORIZONTAL_MARGIN, 10).Set(CComboBox::ATTRIBUTE_BUTTON_WIDTH, 40);
    combo->GetElement()->SetWidth(400);
    combo->ApplyAttributes(style.List());
    EXPECT_EQ(combo->GetLabel()->GetElement()->GetWidth(), 300);
    EXPECT_EQ(combo->GetButton()->GetElement()->GetX(), 330);
    EXPECT_EQ(combo->GetList()->GetElement()->GetWidth(), 400);
}

TEST_F(ChoiceTest, ComboOpensPicksAndClosesInPlace)
{
    // The box stands in a stacked column, second of three.
    CElement* column = CElement::Create(Page());
    column->SetWidth(140);
    column->SetHeight(120);
    CStackLayout* layout = CStackLayout::Create(STACK_VERTICAL);
    column->SetLayoutObserver(layout);
    layout->Release();
    AddRow(column, 20, false);
    CComboBox* combo = MakeCombo(NumberedOptions(5), 1, 0, column);
    AddRow(column, 20, false);
    const int32_t y = combo->GetElement()->GetY();
    EXPECT_EQ(y, 20);
    EXPECT_EQ(combo->GetText(), u"Option 1");

    SetFocus(GetEventContext(), combo->GetElement());
    EXPECT_TRUE(combo->GetElement()->Navigate(ACTION_ENTER));
    EXPECT_TRUE(combo->IsOpen());
    EXPECT_FALSE(gPageAnimationIdle);
    EXPECT_TRUE(combo->GetList()->GetElement()->IsVisible());
    combo->GetElement()->Navigate(ACTION_DOWN);
    combo->GetElement()->Navigate(ACTION_ENTER);
    EXPECT_FALSE(combo->IsOpen());
    EXPECT_TRUE(gPageAnimationIdle);
    ASSERT_EQ(gReports.size(), 1U);
    EXPECT_EQ(gReports[0].Code, static_cast<uint32_t>(GUI_EVENT_ACTIVATE));
    EXPECT_EQ(gReports[0].Index, 2U);
    EXPECT_EQ(combo->GetElement()->GetY(), y);
    EXPECT_EQ(combo->GetElement()->GetPreviousSibling()->GetNextSibling(), combo->GetElement());
    EXPECT_EQ(column->GetLastChild()->GetY(), 20 + combo->GetElement()->GetHeight());

    // Left closes without a report; '+' on the closed box commits the next option at once.
    combo->GetElement()->Navigate(ACTION_ENTER);
    combo->GetElement()->Navigate(ACTION_LEFT);
    EXPECT_FALSE(combo->IsOpen());
    combo->SetItems(Index(4));
    combo->GetElement()->Navigate(ACTION_PLUS);
    EXPECT_FALSE(combo->IsOpen());
    ASSERT_EQ(gReports.size(), 2U);
    EXPECT_EQ(gReports[1].Index, 0U);
}

TEST_F(ChoiceTest, ComboOpensUpwardsNearTheBottom)
{
    CElement* panel = CContainer::Create(Page())->GetElement();
    panel->SetWidth(SCREEN_WIDTH);
    panel->SetHeight(SCREEN_HEIGHT);
    CElement* holder = CContainer::Create(panel)->GetElement();
    holder->SetWidth(SCREEN_WIDTH);
    holder->SetHeight(SCREEN_HEIGHT);
    CComboBox* combo = MakeCombo(NumberedOptions(4), 0, SCREEN_HEIGHT - 30, holder);
    RunFrameWork(GetEventContext());
    combo->OpenList();
    EXPECT_LT(combo->GetList()->GetElement()->GetY(), 0);
    combo->CloseList();
    CPropertyList down;
    down.Set(CComboBox::ATTRIBUTE_OPEN_UPWARDS, 0);
    combo->ApplyAttributes(down.List());
    combo->OpenList();
    EXPECT_GT(combo->GetList()->GetElement()->GetY(), 0);
}

TEST_F(ChoiceTest, ComboShowsMarkupWithoutItsHeader)
{
    // A status marker with a mode other than "N": the status text alone, without the drop-down.
    CComboBox* status = MakeCombo(Options({u"Auto", u"Manual", STATUS}), 0);
    EXPECT_TRUE(status->IsStatusMode());
    EXPECT_EQ(status->GetText(), u"Too hot");
    EXPECT_EQ(status->GetLabel()->GetElement()->GetTextColour(), STATUS_COLOUR_RED);
    EXPECT_FALSE(status->GetElement()->GetFrame());
    EXPECT_FALSE(status->GetElement()->GetShadow());
    EXPECT_FALSE(status->GetButton()->GetElement()->IsVisible());

    CComboBox* dropDown = MakeCombo(Options({u"Auto", u"Manual", DROP_DOWN_STATUS}), 1, 40);
    EXPECT_FALSE(dropDown->IsStatusMode());
    EXPECT_EQ(dropDown->GetText(), u"Manual");
    EXPECT_EQ(dropDown->GetList()->GetRowCount(), 2U);
    EXPECT_TRUE(dropDown->GetElement()->GetFrame());

    // A coloured option of a three-option one-of shows without markup, and a plain one afterwards
    // has the box's own colours back.
    CComboBox* coloured = MakeCombo(Options({u"Auto", COLOURED, u"Off"}), 1, 80);
    EXPECT_EQ(coloured->GetText(), u"Hello");
    EXPECT_EQ(coloured->GetLabel()->GetElement()->GetTextColour(), 0xFFFF0000U);
    coloured->SetItems(Index(0));
    EXPECT_EQ(coloured->GetText(), u"Auto");
    EXPECT_EQ(coloured->GetLabel()->GetElement()->GetTextColour(), 0xFFF2F5F7U);
}
