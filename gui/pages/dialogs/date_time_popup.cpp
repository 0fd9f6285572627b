#include "gui/pages/dialogs/date_time_popup.h"

#include <cstring>
#include <iterator>

#include "efi_globals.h"
#include "engine/input/input_actions.h"
#include "engine/library/format.h"
#include "gui/framework/front_end/graphical_setup.h"
#include "gui/pages/dialogs/confirm_dialog.h"
#include "gui/pages/dialogs/popup_pages.h"
#include "gui/pages/palette.h"
#include "gui/widgets/leaves/button.h"
#include "gui/widgets/node_widget.h"

EFI_TIME gDateTime = {};
bool gDateTimeLive = false;
GUI_NODE* gDateTimePage = nullptr;

namespace {

// Strings of the driver's package.
constexpr EFI_STRING_ID TITLE_TEXT = 507;
constexpr EFI_STRING_ID HINT_TEXT = 508;
constexpr EFI_STRING_ID YEAR_TEXT = 509;
constexpr EFI_STRING_ID MONTH_TEXT = 510;
constexpr EFI_STRING_ID DAY_TEXT = 511;
constexpr EFI_STRING_ID HOUR_TEXT = 512;
constexpr EFI_STRING_ID MINUTE_TEXT = 513;
constexpr EFI_STRING_ID SECOND_TEXT = 514;
constexpr EFI_STRING_ID DATE_SEPARATOR = 515;
constexpr EFI_STRING_ID TIME_SEPARATOR = 516;
constexpr EFI_STRING_ID SAVE_TEXT = 517;
constexpr EFI_STRING_ID CANCEL_TEXT = 518;

constexpr uint32_t ROOT_TAG = 0xA000;
constexpr uint32_t DATE_ROW_TAG = 0xA005;
constexpr uint32_t TIME_ROW_TAG = 0xA00F;
constexpr uint32_t BUTTON_ROW_TAG = 0xA018;
constexpr uint32_t ROW_KIND_POPUP = 0x10100;
constexpr uint32_t WHITE = 0xFFFFFFFF;
constexpr uint32_t BLACK = 0xFF000000;
constexpr uint32_t BAND = 0xFF2B2C2D;
constexpr uint32_t BACKDROP_ALPHA = 70;
constexpr UINT16 FIRST_YEAR = 1900;
constexpr UINT16 LAST_YEAR = 9999;

// The fields are buttons that show their value: they take the focus and report activation.
// clang-format off
const LAYOUT_RECORD DATE_TIME_RECORDS[] = {
    {HandlerWord(RefreshDateTimePage),  0,              0, NODE_ANIMATED_PAGE, 0,              ROOT_TAG,       0xA01B},
    {0,                                 0,              0, NODE_PAGE,          ROOT_TAG,       0xA001,         0xA01C},
    {0,                                 0,              0, NODE_PAGE,          ROOT_TAG,       0xA002,         0xA01D},
    {0,                                 TITLE_TEXT,     0, NODE_TEXT_ITEM,     ROOT_TAG,       0xA003,         0xA01E},
    {0,                                 HINT_TEXT,      0, NODE_TEXT_ITEM,     ROOT_TAG,       0xA004,         0xA01F},
    {0,                                 0,              0, NODE_PAGE,          ROOT_TAG,       DATE_ROW_TAG,   0xA020},
    {0,                                 MONTH_TEXT,     0, NODE_TEXT_ITEM,     DATE_ROW_TAG,   0xA009,         0xA024},
    {0,                                 DAY_TEXT,       0, NODE_TEXT_ITEM,     DATE_ROW_TAG,   0xA00C,         0xA027},
    {0,                                 YEAR_TEXT,      0, NODE_TEXT_ITEM,     DATE_ROW_TAG,   0xA006,         0xA021},
    {HandlerWord(OnDateTimeFieldEvent), 0,            111, NODE_BUTTON,        DATE_ROW_TAG,   0xA00A,         0xA025},
    {0,                                 DATE_SEPARATOR, 0, NODE_TEXT_ITEM,     DATE_ROW_TAG,   0xA00B,         0xA026},
    {HandlerWord(OnDateTimeFieldEvent), 0,            111, NODE_BUTTON,        DATE_ROW_TAG,   0xA00D,         0xA028},
    {0,                                 DATE_SEPARATOR, 0, NODE_TEXT_ITEM,     DATE_ROW_TAG,   0xA00E,         0xA029},
    {HandlerWord(OnDateTimeFieldEvent), 0,            111, NODE_BUTTON,        DATE_ROW_TAG,   0xA007,         0xA022},
    {0,                                 0,              0, NODE_PAGE,          ROOT_TAG,       TIME_ROW_TAG,   0xA02A},
    {0,                                 HOUR_TEXT,      0, NODE_TEXT_ITEM,     TIME_ROW_TAG,   0xA010,         0xA02B},
    {0,                                 MINUTE_TEXT,    0, NODE_TEXT_ITEM,     TIME_ROW_TAG,   0xA013,         0xA02E},
    {0,                                 SECOND_TEXT,    0, NODE_TEXT_ITEM,     TIME_ROW_TAG,   0xA016,         0xA031},
    {HandlerWord(OnDateTimeFieldEvent), 0,            111, NODE_BUTTON,        TIME_ROW_TAG,   0xA011,         0xA02C},
    {0,                                 TIME_SEPARATOR, 0, NODE_TEXT_ITEM,     TIME_ROW_TAG,   0xA012,         0xA02D},
    {HandlerWord(OnDateTimeFieldEvent), 0,            111, NODE_BUTTON,        TIME_ROW_TAG,   0xA014,         0xA02F},
    {0,                                 TIME_SEPARATOR, 0, NODE_TEXT_ITEM,     TIME_ROW_TAG,   0xA015,         0xA030},
    {HandlerWord(OnDateTimeFieldEvent), 0,            111, NODE_BUTTON,        TIME_ROW_TAG,   0xA017,         0xA032},
    {0,                                 0,              0, NODE_PAGE,          ROOT_TAG,       BUTTON_ROW_TAG, 0xA033},
    {HandlerWord(SaveDateTime),         SAVE_TEXT,      0, NODE_BUTTON,        BUTTON_ROW_TAG, 0xA019,         0xA034},
    {HandlerWord(CancelDateTime),       CANCEL_TEXT,    0, NODE_BUTTON,        BUTTON_ROW_TAG, 0xA01A,         0xA035},
    {},
};
// clang-format on

struct FIELD_TAG {
    uint32_t Tag;
    uint32_t Field;
};
constexpr FIELD_TAG FIELD_TAGS[] = {
    {0xA00A, DATE_TIME_MONTH}, {0xA00D, DATE_TIME_DAY},    {0xA007, DATE_TIME_YEAR},
    {0xA011, DATE_TIME_HOUR},  {0xA014, DATE_TIME_MINUTE}, {0xA017, DATE_TIME_SECOND},
};
constexpr SPECIAL_TAG DATE_TIME_KINDS[] = {
    {0xA00A, DATE_TIME_MONTH},  {0xA00D, DATE_TIME_DAY},    {0xA007, DATE_TIME_YEAR}, {0xA011, DATE_TIME_HOUR},
    {0xA014, DATE_TIME_MINUTE}, {0xA017, DATE_TIME_SECOND}, {0xA019, 0x10015},        {0xA01A, 0x10015},
};

#define LABEL_STYLE(id, x)                                                                                             \
    Style(id, ATTRIBUTE_X, x), Style(id, ATTRIBUTE_Y, 0), Style(id, ATTRIBUTE_WIDTH, 70),                              \
        Style(id, ATTRIBUTE_HEIGHT, 22), Style(id, ATTRIBUTE_FONT_SIZE, 13),                                           \
        Style(id, ATTRIBUTE_TEXT_COLOUR, PALETTE_SECONDARY_TEXT), EndRun(id)
#define FIELD_STYLE(id, x)                                                                                             \
    Style(id, ATTRIBUTE_X, x), Style(id, ATTRIBUTE_Y, 26), Style(id, ATTRIBUTE_WIDTH, 70),                             \
        Style(id, CButton::ATTRIBUTE_BUTTON_WIDTH, 70), Style(id, ATTRIBUTE_HEIGHT, 46),                               \
        Style(id, ATTRIBUTE_FONT_SIZE, 18), Style(id, ATTRIBUTE_TEXT_COLOUR, WHITE),                                   \
        Style(id, ATTRIBUTE_BACKGROUND, PALETTE_CONTROL), Style(id, ATTRIBUTE_BACKGROUND_FOCUSED, PALETTE_ACCENT),     \
        Style(id, ATTRIBUTE_TEXT_FOCUSED, PALETTE_BACKDROP), EndRun(id)
#define SEPARATOR_STYLE(id, x)                                                                                         \
    Style(id, ATTRIBUTE_X, x), Style(id, ATTRIBUTE_Y, 30), Style(id, ATTRIBUTE_WIDTH, 22),                             \
        Style(id, ATTRIBUTE_HEIGHT, 40), Style(id, ATTRIBUTE_FONT_SIZE, 24), Style(id, ATTRIBUTE_TEXT_COLOUR, WHITE),  \
        EndRun(id)
#define ROW_STYLE(id, y)                                                                                               \
    Style(id, ATTRIBUTE_X, 0), Style(id, ATTRIBUTE_Y, y), Style(id, ATTRIBUTE_WIDTH, 1024),                            \
        Style(id, ATTRIBUTE_HEIGHT, 80), EndRun(id)
#define BUTTON_STYLE(id, x) POPUP_BUTTON_STYLE(id, x, 130, 35)

STYLE_PROPERTY gDateTimeStyles[] = {
    POPUP_SCREEN_STYLE(0xA01B),
    // Half a second between the ticks that follow the clock.
    Style(0xA01B, ATTRIBUTE_PAGE_TICKS, 5),
    EndRun(0xA01B),
    POPUP_BACKDROP_STYLE(0xA01C),
    POPUP_BAND_STYLE(0xA01D, 216, 351),
    Style(0xA01E, ATTRIBUTE_X, 254),
    Style(0xA01E, ATTRIBUTE_Y, 224),
    Style(0xA01E, ATTRIBUTE_WIDTH, 512),
    Style(0xA01E, ATTRIBUTE_HEIGHT, 26),
    Style(0xA01E, ATTRIBUTE_FONT_SIZE, 18),
    Style(0xA01E, ATTRIBUTE_TEXT_COLOUR, WHITE),
    EndRun(0xA01E),
    Style(0xA01F, ATTRIBUTE_X, 254),
    Style(0xA01F, ATTRIBUTE_Y, 251),
    Style(0xA01F, ATTRIBUTE_WIDTH, 620),
    Style(0xA01F, ATTRIBUTE_HEIGHT, 44),
    Style(0xA01F, ATTRIBUTE_FONT_SIZE, 14),
    Style(0xA01F, ATTRIBUTE_TEXT_COLOUR, PALETTE_SECONDARY_TEXT),
    EndRun(0xA01F),
    ROW_STYLE(0xA020, 306),
    LABEL_STYLE(0xA024, 370),
    LABEL_STYLE(0xA027, 462),
    LABEL_STYLE(0xA021, 554),
    FIELD_STYLE(0xA025, 370),
    SEPARATOR_STYLE(0xA026, 440),
    FIELD_STYLE(0xA028, 462),
    SEPARATOR_STYLE(0xA029, 532),
    FIELD_STYLE(0xA022, 554),
    ROW_STYLE(0xA02A, 386),
    LABEL_STYLE(0xA02B, 370),
    LABEL_STYLE(0xA02E, 462),
    LABEL_STYLE(0xA031, 554),
    FIELD_STYLE(0xA02C, 370),
    SEPARATOR_STYLE(0xA02D, 440),
    FIELD_STYLE(0xA02F, 462),
    SEPARATOR_STYLE(0xA030, 532),
    FIELD_STYLE(0xA032, 554),
    Style(0xA033, ATTRIBUTE_X, 0),
    Style(0xA033, ATTRIBUTE_Y, 512),
    Style(0xA033, ATTRIBUTE_WIDTH, 1024),
    Style(0xA033, ATTRIBUTE_HEIGHT, 35),
    EndRun(0xA033),
    BUTTON_STYLE(0xA034, 493),
    BUTTON_STYLE(0xA035, 633),
    {},
};
#undef LABEL_STYLE
#undef FIELD_STYLE
#undef SEPARATOR_STYLE
#undef ROW_STYLE
#undef BUTTON_STYLE

LAYOUT_RECORD gDateTimeRecords[std::size(DATE_TIME_RECORDS)];

bool IsLeapYear(UINT16 year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

UINT8 DaysInMonth(UINT16 year, UINT8 month)
{
    static constexpr UINT8 DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) {
        return 31;
    }
    return month == 2 && IsLeapYear(year) ? 29 : DAYS[month - 1];
}

void ClampDay()
{
    const UINT8 last = DaysInMonth(gDateTime.Year, gDateTime.Month);
    if (gDateTime.Day > last) {
        gDateTime.Day = last;
    }
}

uint32_t FieldOfTag(uint32_t tag)
{
    for (const FIELD_TAG& f : FIELD_TAGS) {
        if (f.Tag == tag) {
            return f.Field;
        }
    }
    return 0;
}

// Every field shows the value it holds now.
void ShowFieldValues(GUI_NODE* node)
{
    for (; node != nullptr; node = node->NextSibling) {
        if (const uint32_t field = FieldOfTag(node->Tag); field != 0 && node->Widget != nullptr) {
            CHAR16 text[8] = {};
            FormatDateTimeField(field, text, std::size(text));
            static_cast<CButton*>(node->Widget)->SetText(text);
        }
        ShowFieldValues(node->FirstChild);
    }
}

void ReadClock()
{
    EFI_TIME now{};
    if (!EFI_ERROR(gRT->GetTime(&now, nullptr))) {
        gDateTime = now;
    }
}

} // namespace

void FormatDateTimeField(uint32_t field, CHAR16* text, UINTN size)
{
    switch (field) {
    case DATE_TIME_YEAR:
        (void)SPrintWide(text, size, u"%04d", gDateTime.Year);
        break;
    case DATE_TIME_MONTH:
        (void)SPrintWide(text, size, u"%02d", gDateTime.Month);
        break;
    case DATE_TIME_DAY:
        (void)SPrintWide(text, size, u"%02d", gDateTime.Day);
        break;
    case DATE_TIME_HOUR:
        (void)SPrintWide(text, size, u"%02d", gDateTime.Hour);
        break;
    case DATE_TIME_MINUTE:
        (void)SPrintWide(text, size, u"%02d", gDateTime.Minute);
        break;
    case DATE_TIME_SECOND:
        (void)SPrintWide(text, size, u"%02d", gDateTime.Second);
        break;
    default:
        text[0] = 0;
        break;
    }
}

bool SetDateTimeField(uint32_t field, uint32_t value)
{
    switch (field) {
    case DATE_TIME_YEAR:
        if (value < FIRST_YEAR || value > LAST_YEAR) {
            return false;
        }
        gDateTime.Year = static_cast<UINT16>(value);
        break;
    case DATE_TIME_MONTH:
        if (value < 1 || value > 12) {
            return false;
        }
        gDateTime.Month = static_cast<UINT8>(value);
        break;
    case DATE_TIME_DAY:
        if (value < 1 || value > DaysInMonth(gDateTime.Year, gDateTime.Month)) {
            return false;
        }
        gDateTime.Day = static_cast<UINT8>(value);
        break;
    case DATE_TIME_HOUR:
    case DATE_TIME_MINUTE:
    case DATE_TIME_SECOND: {
        const uint32_t last = field == DATE_TIME_HOUR ? 23 : 59;
        if (value > last) {
            return false;
        }
        UINT8& target = field == DATE_TIME_HOUR     ? gDateTime.Hour
                        : field == DATE_TIME_MINUTE ? gDateTime.Minute
                                                    : gDateTime.Second;
        target = static_cast<UINT8>(value);
        break;
    }
    default:
        return false;
    }
    gDateTimeLive = false;
    ClampDay();
    ShowFieldValues(gDateTimePage);
    return true;
}

namespace {

struct FIELD_RANGE {
    uint32_t Field;
    uint32_t First;
    uint32_t Last;
};

FIELD_RANGE RangeOf(uint32_t field)
{
    switch (field) {
    case DATE_TIME_YEAR:
        return {field, FIRST_YEAR, LAST_YEAR};
    case DATE_TIME_MONTH:
        return {field, 1, 12};
    case DATE_TIME_DAY:
        return {field, 1, DaysInMonth(gDateTime.Year, gDateTime.Month)};
    case DATE_TIME_HOUR:
        return {field, 0, 23};
    default:
        return {field, 0, 59};
    }
}

uint32_t ValueOf(uint32_t field)
{
    switch (field) {
    case DATE_TIME_YEAR:
        return gDateTime.Year;
    case DATE_TIME_MONTH:
        return gDateTime.Month;
    case DATE_TIME_DAY:
        return gDateTime.Day;
    case DATE_TIME_HOUR:
        return gDateTime.Hour;
    case DATE_TIME_MINUTE:
        return gDateTime.Minute;
    default:
        return gDateTime.Second;
    }
}

} // namespace

bool StepDateTimeField(const GUI_NODE_DATA* field, uint32_t action)
{
    if (field == nullptr || field->RowKind < DATE_TIME_YEAR || field->RowKind > DATE_TIME_SECOND ||
        (action != ACTION_PLUS && action != ACTION_MINUS)) {
        return false;
    }
    const FIELD_RANGE range = RangeOf(field->RowKind);
    const uint32_t value = ValueOf(field->RowKind);
    uint32_t next = value;
    if (action == ACTION_PLUS) {
        next = value >= range.Last ? range.First : value + 1;
    } else {
        next = value <= range.First ? range.Last : value - 1;
    }
    return SetDateTimeField(field->RowKind, next);
}

namespace {

// The digits typed in a row on one field, and their value.
struct TYPED_DIGITS {
    const GUI_NODE_DATA* Field = nullptr;
    uint32_t Value = 0;
    uint32_t Count = 0;
};
TYPED_DIGITS gTyped;

constexpr uint32_t YEAR_DIGITS = 4;
constexpr uint32_t FIELD_DIGITS = 2;

} // namespace

bool TypeDateTimeDigit(const GUI_NODE_DATA* field, CHAR16 digit)
{
    if (field == nullptr || field->RowKind < DATE_TIME_YEAR || field->RowKind > DATE_TIME_SECOND || digit < u'0' ||
        digit > u'9') {
        return false;
    }
    const uint32_t most = field->RowKind == DATE_TIME_YEAR ? YEAR_DIGITS : FIELD_DIGITS;
    if (gTyped.Field != field || gTyped.Count >= most) {
        gTyped = {field, 0, 0};
    }
    gTyped.Value = gTyped.Value * 10 + static_cast<uint32_t>(digit - u'0');
    ++gTyped.Count;
    // Typing stops the clock even while the value is not yet one the field takes.
    gDateTimeLive = false;
    (void)SetDateTimeField(field->RowKind, gTyped.Value);
    return true;
}

void ShowDateTimePopup()
{
    gTyped = {};
    gDateTimeLive = true;
    ReadClock();
    ReleaseDateTimePage();
    gDateTimePage =
        BuildPopupPage(gDateTimeRecords, DATE_TIME_RECORDS, DATE_TIME_KINDS, ROW_KIND_POPUP, gDateTimeStyles);
    if (gDateTimePage != nullptr) {
        ShowPopupPage(gDateTimePage, nullptr, ShowFieldValues);
    }
}

void OpenDateTimePopup(GUI_NODE_DATA* data, void*)
{
    gReturnFocus = data;
    ShowDateTimePopup();
}

void RefreshDateTimePage(GUI_NODE_DATA*, void*)
{
    if (gDateTimeLive) {
        ReadClock();
    }
    ShowFieldValues(gDateTimePage);
}

void OnDateTimeFieldEvent(GUI_NODE_DATA*, void* editing)
{
    if (editing != nullptr && *static_cast<const uint8_t*>(editing) != 0) {
        gDateTimeLive = false;
        return;
    }
    ShowFieldValues(gDateTimePage);
}

void SaveDateTime(GUI_NODE_DATA*, void*)
{
    EFI_TIME time = gDateTime;
    ClampDay();
    time.Day = gDateTime.Day;
    if (EFI_ERROR(gRT->SetTime(&time))) {
        // The clock refused: the popup stays with what was typed.
        gDateTimeLive = false;
        ShowFieldValues(gDateTimePage);
        return;
    }
    ShowPage(gReturnPageNode, gReturnFocus);
}

void CancelDateTime(GUI_NODE_DATA*, void*)
{
    ShowPage(gReturnPageNode, gReturnFocus);
}

void ReleaseDateTimePage()
{
    ReleasePopupPage(gDateTimePage);
}
