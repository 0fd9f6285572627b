// The value field of the form pages: what a list, a number and a text report to the page's handler
// for the keys a user presses, and what they refuse.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "gui/framework/event_context.h"
#include "gui/pages/advanced_value_field.h"
#include "gui/widgets/values/value_text.h"
#include "tests/gui/framework_fixture.h"

namespace {

// What the handler was given: the event code and the value's first bytes.
struct REPORT {
    uint32_t Code = 0;
    uint8_t Bytes[16] = {};
};
std::optional<REPORT> gReport;
int gRecord = 0;
// How many bytes the value of the report under test holds.
size_t gValueSize = 0;

void RecordEvent(void*, uint32_t* code, void* argument)
{
    REPORT report;
    report.Code = *code;
    if (argument != nullptr) {
        std::memcpy(report.Bytes, argument, gValueSize);
    }
    gReport = report;
}

class CValueFieldTest : public CFrameworkTest {
protected:
    CAdvancedValueField* MakeField(uint32_t valueKind, uint32_t editKind, const NODE_EDIT_DATA& edit,
                                   std::basic_string<uint8_t> value)
    {
        gReport.reset();
        CAdvancedValueField* field = CAdvancedValueField::Create(Page());
        field->SetEditKind(editKind);
        field->SetEditData(edit);
        field->SetValueKind(valueKind);
        field->SetItems(value);
        field->SetCommandHandler(RecordEvent, &gRecord);
        return field;
    }

    // A key as the loop gives it: the action, with the typed character in the current key record.
    static void Key(CAdvancedValueField* field, uint32_t action, char16_t typed = 0)
    {
        GetEventContext().CurrentKey.Key.Key.UnicodeChar = typed;
        (void)field->OnNavigate(action);
    }
    static void Type(CAdvancedValueField* field, std::u16string_view text)
    {
        for (char16_t c : text) {
            Key(field, c >= u'0' && c <= u'9' ? ACTION_DIGIT : ACTION_LETTER, c);
        }
    }
};

} // namespace

TEST_F(CValueFieldTest, AListStepsThroughItsOptionsAndWraps)
{
    NODE_EDIT_DATA edit;
    edit.Kind = EDIT_OPTION_LIST;
    edit.Options = {u"Auto", u"Disabled", u"Enabled"};
    const uint64_t index = 2;
    gValueSize = sizeof(uint32_t);
    CAdvancedValueField* field =
        MakeField(VALUE_OPTION_TEXT, EDIT_OPTION_LIST, edit, {reinterpret_cast<const uint8_t*>(&index), 8});
    EXPECT_EQ(field->GetShownText(), u"Enabled");
    Key(field, ACTION_ENTER);
    ASSERT_TRUE(gReport.has_value());
    EXPECT_EQ(gReport->Code, ACTION_ENTER);
    uint32_t chosen = 99;
    std::memcpy(&chosen, gReport->Bytes, sizeof(chosen));
    EXPECT_EQ(chosen, 0U);
    Key(field, ACTION_MINUS);
    std::memcpy(&chosen, gReport->Bytes, sizeof(chosen));
    EXPECT_EQ(chosen, 1U);
}

TEST_F(CValueFieldTest, TypedNumbersAndTextsAreKeptWithinTheirLimits)
{
    struct CASE {
        const char* Name;
        uint32_t ValueKind;
        uint32_t EditKind;
        uint64_t Maximum;
        std::u16string_view Typed;
        uint32_t Finish;
        bool Reported;
        uint64_t Number;
        std::u16string_view Text;
    };
    const CASE cases[] = {
        {"number in range", VALUE_UINT8, EDIT_UNSIGNED_8, 30, u"12", ACTION_ENTER, true, 12, u""},
        {"number above the maximum", VALUE_UINT8, EDIT_UNSIGNED_8, 30, u"45", ACTION_ENTER, false, 0, u""},
        {"not a number", VALUE_UINT8, EDIT_UNSIGNED_8, 30, u"x", ACTION_ENTER, false, 0, u""},
        {"Esc drops the typing", VALUE_UINT8, EDIT_UNSIGNED_8, 30, u"12", ACTION_ESC, false, 0, u""},
        {"text within its length", VALUE_STRING, EDIT_TEXT_LIMITS, 4, u"abc", ACTION_ENTER, true, 0, u"abc"},
        {"text too long", VALUE_STRING, EDIT_TEXT_LIMITS, 4, u"abcde", ACTION_ENTER, false, 0, u""},
    };
    for (const CASE& c : cases) {
        NODE_EDIT_DATA edit;
        edit.Kind = c.EditKind;
        edit.Maximum = c.Maximum;
        edit.Display = DISPLAY_UNSIGNED;
        const std::basic_string<uint8_t> old =
            c.ValueKind == VALUE_STRING ? std::basic_string<uint8_t>{'o', 0, 0, 0} : std::basic_string<uint8_t>{3};
        CAdvancedValueField* field = MakeField(c.ValueKind, c.EditKind, edit, old);
        const std::u16string shown = field->GetShownText();
        gValueSize = c.ValueKind == VALUE_STRING ? (c.Typed.size() + 1) * sizeof(char16_t) : sizeof(uint64_t);
        Type(field, c.Typed);
        EXPECT_TRUE(field->IsEditing()) << c.Name;
        Key(field, c.Finish);
        EXPECT_FALSE(field->IsEditing()) << c.Name;
        EXPECT_EQ(gReport.has_value(), c.Reported) << c.Name;
        if (!c.Reported) {
            EXPECT_EQ(field->GetShownText(), shown) << c.Name;
            continue;
        }
        if (c.ValueKind == VALUE_STRING) {
            EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(gReport->Bytes)), c.Text) << c.Name;
        } else {
            uint64_t number = 0;
            std::memcpy(&number, gReport->Bytes, sizeof(number));
            EXPECT_EQ(number, c.Number) << c.Name;
        }
    }
}
