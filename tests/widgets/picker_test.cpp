// The date and time pickers: the steps of each field, what Set, Enter, Cancel and Esc report, and
// where a pointer release closes the editor.
#include <vector>

#include "gui/framework/image_cache.h"
#include "gui/widgets/controls/field_picker.h"
#include "gui/widgets/looks/property_list.h"
#include "gui/widgets/values/value_text.h"
#include "tests/widgets/widget_fixture.h"

namespace {

// One event as the handler saw it. Record is filled only for events that carry a time and is zero
// otherwise.
struct REPORT {
    uint32_t Code;
    uint32_t Argument; // 0 for none; the tick's number; 1 for a record
    EFI_TIME Record;
};
std::vector<REPORT> gReports;

// Tells the two kinds of argument apart by the code: a tick points to a number, and any other
// argument is taken as an EFI_TIME. The tick is tested first, so its number is not read as a
// record. The time is copied, so the tests can look at it after the handler has returned.
void RecordReport(void*, uint32_t* code, void* argument)
{
    REPORT report{*code, 0, {}};
    if (argument != nullptr && *code == GUI_EVENT_TICK) {
        report.Argument = *static_cast<uint32_t*>(argument);
    } else if (argument != nullptr) {
        report.Argument = 1;
        report.Record = *static_cast<EFI_TIME*>(argument);
    }
    gReports.push_back(report);
}

// The time of day sits at the edges: one step up takes hour 23 or second 59 round to 0, and one
// step down takes minute 0 round to 59.
EFI_TIME Date(uint16_t year, uint8_t month, uint8_t day)
{
    EFI_TIME time = {};
    time.Year = year;
    time.Month = month;
    time.Day = day;
    time.Hour = 23;
    time.Minute = 0;
    time.Second = 59;
    return time;
}

// A view of the caller's record, not a copy, so the record must outlive the use of the span. A
// temporary handed to MakePicker lives until that call ends, which covers SetItems.
std::span<const uint8_t> Bytes(const EFI_TIME& time)
{
    return {reinterpret_cast<const uint8_t*>(&time), sizeof(time)};
}

} // namespace

class PickerTest : public CWidgetTest {
protected:
    // Makes a focusable picker on the page that holds the given value, its editor still closed,
    // and starts with an empty list of reports. The caller opens the editor with Enter. The kind
    // is set before the value's bytes are handed over.
    template <typename PICKER>
    PICKER* MakePicker(const EFI_TIME& value, uint32_t kind)
    {
        gReports.clear();
        PICKER* picker = PICKER::Create(Page());
        picker->GetElement()->SetWidth(150);
        picker->GetElement()->SetHeight(30);
        picker->GetElement()->SetActive(true);
        picker->SetFocusable(true);
        picker->RegisterFocus();
        picker->SetCommandHandler(RecordReport, &m_data);
        picker->ApplyAttributes(nullptr);
        picker->SetValueKind(kind);
        picker->SetItems(Bytes(value));
        return picker;
    }
    // Only gives the handler a context pointer to carry. As a member it lives as long as the test,
    // and RecordReport does not read it.
    int m_data = 0;
};

TEST_F(PickerTest, DateStepsKeepTheDayInsideItsMonth)
{
    // Field counts the steps to the right from the day: 0 is the day, 1 the month, 2 the year.
    // Day, Month and Year are what the editor holds after one Action on that field.
    struct CASE {
        EFI_TIME Start;
        size_t Field;
        uint32_t Action;
        int32_t Day;
        int32_t Month;
        int32_t Year;
    };
    // A step wraps inside its own field and carries nothing over: 29 February goes up to 1
    // February, and December to January of the same year. A month or year step cuts the day to the
    // new month's length, so 31 January becomes 28 February, and 29 February 2096 becomes the 28th
    // in 2097. Years run from 1990 to 2100 and go round at both ends.
    const CASE CASES[] = {
        {Date(2000, 2, 28), 0, ACTION_UP, 29, 2, 2000},  {Date(2000, 2, 29), 0, ACTION_UP, 1, 2, 2000},
        {Date(2001, 2, 28), 0, ACTION_UP, 1, 2, 2001},   {Date(2024, 2, 1), 0, ACTION_DOWN, 29, 2, 2024},
        {Date(2023, 4, 1), 0, ACTION_DOWN, 30, 4, 2023}, {Date(2026, 1, 31), 1, ACTION_UP, 28, 2, 2026},
        {Date(2024, 12, 31), 1, ACTION_UP, 31, 1, 2024}, {Date(2100, 3, 1), 2, ACTION_UP, 1, 3, 1990},
        {Date(1990, 3, 1), 2, ACTION_DOWN, 1, 3, 2100},  {Date(2096, 2, 29), 2, ACTION_UP, 28, 2, 2097},
        {Date(2099, 2, 28), 2, ACTION_UP, 28, 2, 2100},
    };
    for (const CASE& c : CASES) {
        CDatePicker* picker = MakePicker<CDatePicker>(c.Start, VALUE_DATE);
        picker->GetElement()->Navigate(ACTION_ENTER);
        // The steps below are meant for the open editor, so a picker that did not open ends the
        // test here.
        ASSERT_TRUE(picker->IsOpen());
        for (size_t i = 0; i < c.Field; ++i) {
            picker->GetElement()->Navigate(ACTION_RIGHT);
        }
        picker->GetElement()->Navigate(c.Action);
        // The unary plus turns the one-byte month and day into int; without it the stream would
        // print them as characters.
        EXPECT_EQ(picker->GetWorking(0), c.Day) << c.Start.Year << "/" << +c.Start.Month << "/" << +c.Start.Day;
        EXPECT_EQ(picker->GetWorking(1), c.Month);
        EXPECT_EQ(picker->GetWorking(2), c.Year);
        picker->GetElement()->RemoveFromParent();
    }
}

TEST_F(PickerTest, EnterWritesTheRecordAndEscWritesNothing)
{
    CDatePicker* picker = MakePicker<CDatePicker>(Date(2026, 12, 18), VALUE_DATE);
    EXPECT_EQ(picker->GetValueText(), u"12/18/2026");
    picker->GetElement()->Navigate(ACTION_ENTER);
    ASSERT_EQ(gReports.size(), 1U);
    EXPECT_EQ(gReports[0].Argument, PICKER_EVENT_EDITOR_OPENED);
    // The day is padded with a space on each side, while the year, the last field, is not.
    EXPECT_EQ(picker->GetFieldText(0), u" 18 ");
    EXPECT_EQ(picker->GetFieldText(2), u"2026");
    // Left on the day field goes round to the year.
    picker->GetElement()->Navigate(ACTION_LEFT);
    EXPECT_EQ(picker->GetCurrent(), 2U);
    picker->GetElement()->Navigate(ACTION_UP);
    picker->GetElement()->Navigate(ACTION_ENTER);
    EXPECT_FALSE(picker->IsOpen());
    // The opening, then two reports from one Enter: the new record first and the closing of the
    // editor after it. Only the year changed, from 2026 to 2027.
    ASSERT_EQ(gReports.size(), 3U);
    EXPECT_EQ(gReports[1].Code, static_cast<uint32_t>(GUI_EVENT_ACTIVATE));
    EXPECT_EQ(gReports[1].Record.Year, 2027);
    EXPECT_EQ(gReports[1].Record.Day, 18);
    EXPECT_EQ(gReports[2].Argument, PICKER_EVENT_EDITOR_CLOSED);

    // The second round starts from the value just written. Up raises the day to 19 in the editor
    // only, so Esc reports the closing without an activation and the record keeps the 18th.
    gReports.clear();
    picker->GetElement()->Navigate(ACTION_ENTER);
    picker->GetElement()->Navigate(ACTION_UP);
    picker->GetElement()->Navigate(ACTION_ESC);
    ASSERT_EQ(gReports.size(), 2U);
    EXPECT_EQ(gReports[1].Argument, PICKER_EVENT_EDITOR_CLOSED);
    EXPECT_EQ(picker->GetRecord().Year, 2027);
    EXPECT_EQ(picker->GetRecord().Day, 18);
    // Closed, Esc is the page's.
    EXPECT_FALSE(picker->GetElement()->Navigate(ACTION_ESC));
}

TEST_F(PickerTest, AReleaseOnTheEditorKeepsItOpenAndElsewhereClosesIt)
{
    CDatePicker* picker = MakePicker<CDatePicker>(Date(2026, 12, 18), VALUE_DATE);
    // A box on the page that is no part of the picker, to release the pointer on. The last
    // argument of OnPointerUpOutside is the element under the release, and the element decides
    // whether the editor stays; the coordinates are the same both times.
    CElement* elsewhere = AddBox(Page(), 0, 100, 10, 10, 0xFF000000);
    picker->GetElement()->Navigate(ACTION_ENTER);
    picker->OnPointerUpOutside(0, 0, 0, picker->GetSetButton()->GetElement());
    EXPECT_TRUE(picker->IsOpen());
    picker->OnPointerUpOutside(0, 0, 0, elsewhere);
    EXPECT_FALSE(picker->IsOpen());
    // Opened and closed, with no activation between them: closing from outside writes no value.
    ASSERT_EQ(gReports.size(), 2U);
    EXPECT_EQ(gReports[1].Argument, PICKER_EVENT_EDITOR_CLOSED);
}

TEST_F(PickerTest, TimeFieldsWrapAndEnterKeepsTheDate)
{
    EFI_TIME start = Date(2026, 12, 18);
    // Minute 5 shows the leading zero, " 05 ", and puts the wrap a few steps away.
    start.Minute = 5;
    CTimePicker* picker = MakePicker<CTimePicker>(start, VALUE_TIME);
    picker->GetElement()->Navigate(ACTION_ENTER);
    EXPECT_EQ(picker->GetFieldText(1), u" 05 ");
    EXPECT_EQ(picker->GetFieldText(2), u"59");
    picker->GetElement()->Navigate(ACTION_UP);
    EXPECT_EQ(picker->GetFieldText(0), u" 00 ");
    picker->GetElement()->Navigate(ACTION_RIGHT);
    // Five steps take the minute from 5 to 0 and the sixth goes round to 59. The hour written
    // below is still 0, so the wrap borrowed nothing from it.
    for (int i = 0; i < 6; ++i) {
        picker->GetElement()->Navigate(ACTION_DOWN);
    }
    EXPECT_EQ(picker->GetWorking(1), 59);
    picker->GetElement()->Navigate(ACTION_RIGHT);
    picker->GetElement()->Navigate(ACTION_UP);
    EXPECT_EQ(picker->GetWorking(2), 0);
    picker->GetElement()->Navigate(ACTION_ENTER);
    ASSERT_GE(gReports.size(), 2U);
    // The closing of the editor is the last report, so the record is the one before it. The size
    // check above keeps the subtraction from going below zero.
    const EFI_TIME& written = gReports[gReports.size() - 2].Record;
    EXPECT_EQ(written.Hour, 0);
    EXPECT_EQ(written.Minute, 59);
    EXPECT_EQ(written.Second, 0);
    EXPECT_EQ(written.Year, 2026);
    EXPECT_EQ(written.Month, 12);
    EXPECT_EQ(written.Day, 18);
}

namespace {

// Which images the pickers' buttons asked for: the file's first byte and the index.
std::vector<std::pair<uint8_t, uint16_t>> gLoads;

// Hands back no data and notes the request with index 0, which marks it as one made without an
// index. The tests need only the requests, not a picture.
std::unique_ptr<uint8_t[]> RecordFvFile(const uint8_t* fileGuid, size_t* size)
{
    gLoads.emplace_back(fileGuid[0], 0);
    *size = 0;
    return nullptr;
}

// As above, but with the index that was asked for, so the two ways of loading can be told apart in
// gLoads.
std::unique_ptr<uint8_t[]> RecordResourceImage(const uint8_t* fileGuid, uint16_t index, size_t* size)
{
    gLoads.emplace_back(fileGuid[0], index);
    *size = 0;
    return nullptr;
}

} // namespace

// A file given alone shows its own image at once; a file and an index show once both are there,
// in either order; each look reaches the buttons of its group only.
TEST_F(PickerTest, ImageFilesAndIndexesReachTheirButtons)
{
    IMAGE_SOURCES sources;
    sources.ReadFvFile = RecordFvFile;
    sources.ReadResourceImage = RecordResourceImage;
    // The recording readers go in before the picker exists, so the check below also proves that a
    // picker without a style asks for no image.
    GetImageCache().SetSources(sources);
    gLoads.clear();
    CDatePicker* picker = MakePicker<CDatePicker>(Date(2024, 2, 1), VALUE_DATE);
    EXPECT_TRUE(gLoads.empty());

    // The first byte is what the readers record, so each file has its own there.
    const uint8_t upFile[16] = {0xA1};
    const uint8_t setFile[16] = {0xB2};
    const uint8_t downHoverFile[16] = {0xC3};
    CPropertyList style;
    // The step-up look gives its file first and its index second, the step-down hover look the
    // other way round. The Set look is a file alone, under a different attribute.
    style
        .SetBytes(CFieldPicker::ATTRIBUTE_INDEXED_FILE[CFieldPicker::GROUP_STEP_UP][CFieldPicker::IMAGE_NORMAL], upFile,
                  sizeof(upFile))
        .Set(CFieldPicker::ATTRIBUTE_IMAGE_INDEX[CFieldPicker::GROUP_STEP_UP][CFieldPicker::IMAGE_NORMAL], 41)
        .SetBytes(CFieldPicker::ATTRIBUTE_IMAGE_FILE[CFieldPicker::GROUP_SET][CFieldPicker::IMAGE_NORMAL], setFile,
                  sizeof(setFile))
        .Set(CFieldPicker::ATTRIBUTE_IMAGE_INDEX[CFieldPicker::GROUP_STEP_DOWN][CFieldPicker::IMAGE_HOVER], 43)
        .SetBytes(CFieldPicker::ATTRIBUTE_INDEXED_FILE[CFieldPicker::GROUP_STEP_DOWN][CFieldPicker::IMAGE_HOVER],
                  downHoverFile, sizeof(downHoverFile));
    picker->ApplyAttributes(style.List());
    // Each of the three step-up buttons asks for its image.
    EXPECT_EQ(gLoads, (std::vector<std::pair<uint8_t, uint16_t>>{{0xA1, 41}, {0xA1, 41}, {0xA1, 41}, {0xB2, 0}}));
    // The hover image is kept in the look but was not asked for yet: the list above has no 0xC3
    // entry. The request comes only when the pointer enters.
    const LOOK_IMAGE& downHover = picker->GetImage(CFieldPicker::GROUP_STEP_DOWN, CFieldPicker::IMAGE_HOVER);
    EXPECT_EQ(downHover.File[0], 0xC3);
    EXPECT_EQ(downHover.Index, 43);

    // The hover look shows when the pointer is over a step-down button.
    for (size_t field = 0; field < CFieldPicker::FIELDS; ++field) {
        // True picks the step-up button and false the step-down one. Image display is on for the
        // three step-up buttons even though the reader gave them no data.
        EXPECT_EQ(picker->GetStepButton(field, true)->GetContentElement()->GetDrawImage(), true);
    }
    ASSERT_TRUE(picker->GetElement()->Navigate(ACTION_ENTER));
    picker->GetStepButton(0, false)->OnPointerEnter(1, 1, 0, nullptr);
    // Only the last request counts here, as opening the editor may have asked for others before
    // it.
    EXPECT_EQ(gLoads.back(), (std::pair<uint8_t, uint16_t>{0xC3, 43}));
    // The image cache outlives this test, so its recording readers are taken out again.
    GetImageCache().SetSources({});
}
