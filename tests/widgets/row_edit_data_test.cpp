// A setting row hands its options and limits to the library's value widgets as one edit record:
// the combo box shows the row's options and the edit box keeps typed numbers and texts within the
// row's limits, reporting what it keeps as the row expects it.
#include <cstring>
#include <string>
#include <vector>

#include "gui/framework/engine_pages/engine_rows.h"
#include "gui/widgets/controls/combo_box.h"
#include "gui/widgets/controls/edit_box.h"
#include "gui/widgets/values/value_text.h"
#include "tests/widgets/widget_fixture.h"

namespace {

struct REPORT {
    uint32_t Code = 0;
    uint64_t Number = 0;
    std::u16string Text;
};
std::vector<REPORT> gReports;
uint32_t gReportKind = 0;

void RecordReport(void*, uint32_t* code, void* argument)
{
    REPORT report;
    report.Code = *code;
    if (argument != nullptr && *code == GUI_EVENT_ACTIVATE) {
        if (IsNumberKind(gReportKind)) {
            std::memcpy(&report.Number, argument, NumberWidth(gReportKind));
        } else {
            report.Text = static_cast<const char16_t*>(argument);
        }
    }
    gReports.push_back(report);
}

class RowEditDataTest : public CWidgetTest {
protected:
    void SetUp() override
    {
        CWidgetTest::SetUp();
        gReports.clear();
    }

    void Type(CEditBox* box, std::u16string_view text)
    {
        for (char16_t c : text) {
            GetEventContext().CurrentKey.Key.Key.UnicodeChar = c;
            box->GetElement()->Navigate(c >= u'0' && c <= u'9' ? ACTION_DIGIT : ACTION_LETTER);
        }
        GetEventContext().CurrentKey.Key.Key.UnicodeChar = 0;
    }

    GUI_NODE_DATA m_data;
};

} // namespace

TEST_F(RowEditDataTest, AOneOfShowsTheRowsOptions)
{
    CComboBox* combo = CComboBox::Create(Page());
    combo->GetElement()->SetWidth(264);
    combo->GetElement()->SetHeight(28);
    NODE_EDIT_DATA edit;
    edit.Kind = EDIT_OPTION_LIST;
    edit.Options = {u"Logo", u"Messages"};
    combo->SetEditKind(edit.Kind);
    combo->SetEditData(edit);
    combo->SetValueKind(VALUE_OPTION_TEXT);
    const uint8_t second[] = {1, 0};
    combo->SetItems(second);
    EXPECT_EQ(combo->GetText(), u"Messages");
    EXPECT_EQ(combo->GetList()->GetRowCount(), 2U);
}

TEST_F(RowEditDataTest, TypedNumbersAndTextsAreKeptWithinTheRowsLimits)
{
    struct CASE {
        const char* Name;
        uint32_t ValueKind;
        uint32_t EditKind;
        uint64_t Maximum;
        std::u16string_view Typed;
        bool Reported;
        uint64_t Number;
        std::u16string_view Text;
    };
    const CASE cases[] = {
        {"number in range", VALUE_UINT8, EDIT_UNSIGNED_8, 30, u"12", true, 12, u""},
        {"number above the maximum", VALUE_UINT8, EDIT_UNSIGNED_8, 30, u"45", false, 0, u""},
        {"text within its length", VALUE_STRING, EDIT_TEXT_LIMITS, 4, u"abc", true, 0, u"abc"},
        {"text cut at its length", VALUE_STRING, EDIT_TEXT_LIMITS, 4, u"abcde", true, 0, u"abcd"},
    };
    for (const CASE& c : cases) {
        gReports.clear();
        gReportKind = c.ValueKind;
        NODE_EDIT_DATA edit;
        edit.Kind = c.EditKind;
        edit.Maximum = c.Maximum;
        edit.Display = DISPLAY_UNSIGNED;
        CEditBox* box = CEditBox::Create(Page());
        box->GetElement()->SetWidth(264);
        box->GetElement()->SetHeight(28);
        box->SetFocusable(true);
        box->SetCommandHandler(RecordReport, &m_data);
        box->SetEditKind(c.EditKind);
        box->SetEditData(edit);
        box->SetValueKind(c.ValueKind);
        const std::vector<uint8_t> old =
            c.ValueKind == VALUE_STRING ? std::vector<uint8_t>(10, 0) : std::vector<uint8_t>{3};
        box->SetItems(old);
        while (box->GetElement()->Navigate(ACTION_BACKSPACE)) {
        }
        Type(box, c.Typed);
        box->GetElement()->Navigate(ACTION_ENTER);
        std::vector<REPORT> commits;
        for (const REPORT& r : gReports) {
            if (r.Code == GUI_EVENT_ACTIVATE) {
                commits.push_back(r);
            }
        }
        ASSERT_EQ(commits.size(), c.Reported ? 1U : 0U) << c.Name;
        if (!c.Reported) {
            continue;
        }
        if (c.ValueKind == VALUE_STRING) {
            EXPECT_EQ(commits[0].Text, c.Text) << c.Name;
        } else {
            EXPECT_EQ(commits[0].Number, c.Number) << c.Name;
        }
    }
}
