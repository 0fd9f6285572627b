#include "gui/pages/dialogs/password_popup.h"

#include <cstring>
#include <iterator>
#include <vector>

#include "engine/forms/conditions.h"
#include "engine/forms/driver_callbacks.h"
#include "engine/forms/formset_loading.h"
#include "engine/forms/opcode_access.h"
#include "engine/input/input_actions.h"
#include "engine/library/pool.h"
#include "engine/values/control_values.h"
#include "engine/variables/variable_cache.h"
#include "gui/framework/engine_pages/engine_pages.h"
#include "gui/framework/front_end/graphical_setup.h"
#include "gui/pages/dialogs/confirm_dialog.h"
#include "gui/pages/dialogs/popup_pages.h"
#include "gui/pages/palette.h"
#include "gui/widgets/leaves/button.h"
#include "gui/widgets/node_widget.h"
#include "textui/drive_security/hdd_config.h"
#include "textui/password/password_data.h"
#include "textui/password/password_encoding.h"

GUI_NODE* gPasswordPopupPage = nullptr;
bool gPasswordInstalled = false;

namespace {

// Strings of the driver's package.
constexpr EFI_STRING_ID TITLE_TEXT = 19;
constexpr EFI_STRING_ID CURRENT_TEXT = 67;
constexpr EFI_STRING_ID NEW_TEXT = 68;
constexpr EFI_STRING_ID CONFIRM_TEXT_ID = 69;
constexpr EFI_STRING_ID OK_TEXT = 56;
constexpr EFI_STRING_ID CANCEL_TEXT = 57;
constexpr EFI_STRING_ID ERROR_TITLE = 71;
constexpr EFI_STRING_ID WARNING_TITLE = 72;
constexpr EFI_STRING_ID INVALID_PASSWORD = 20;
constexpr EFI_STRING_ID CLEAR_QUESTION = 70;
constexpr EFI_STRING_ID WRONG_CURRENT = 175;

constexpr uint32_t ROOT_TAG = 24;
constexpr uint32_t CURRENT_ROW_TAG = 29;
constexpr uint32_t FIELD_TAGS[PASSWORD_FIELD_COUNT] = {31, 34, 37};
constexpr uint32_t ROW_KIND_PASSWORD_ROOT = 0x10140;
constexpr uint32_t ROW_KIND_PASSWORD_FIELD = 0x10141;
constexpr uint32_t STATE_SHOWN = 0;
constexpr uint32_t STATE_HIDDEN = 2;
constexpr UINT32 INTERACTIVE_FLAG = 0x20;
constexpr UINTN CHANGED_SELECTOR = 1;
constexpr uint32_t WHITE = 0xFFFFFFFF;
constexpr uint32_t BLACK = 0xFF000000;
constexpr uint32_t BAND = 0xFF2B2C2D;
constexpr uint32_t BACKDROP_ALPHA = 70;
constexpr CHAR16 MASK = u'*';

// The fields are buttons that show a mask: they take the focus, and the page handler sends them the
// typed keys.
// clang-format off
const LAYOUT_RECORD PASSWORD_RECORDS[] = {
    {0,                                0,               0,   NODE_ANIMATED_PAGE, 0,        ROOT_TAG,        0x2000},
    {0,                                0,               0,   NODE_PAGE,          ROOT_TAG, 25,              0x2001},
    {0,                                0,               0,   NODE_PAGE,          ROOT_TAG, 26,              0x2002},
    {0,                                TITLE_TEXT,      0,   NODE_TEXT_ITEM,     ROOT_TAG, 27,              0x2003},
    {0,                                0,               0,   NODE_PAGE,          ROOT_TAG, 28,              0x2004},
    {0,                                0,               0,   NODE_PAGE,          28,       CURRENT_ROW_TAG, 0x2005},
    {0,                                CURRENT_TEXT,    0,   NODE_TEXT_ITEM,     29,       30,              0x2006},
    {HandlerWord(PasswordPopupOk),     0,               114, NODE_BUTTON,        29,       31,              0x2007},
    {0,                                0,               0,   NODE_PAGE,          28,       32,              0x2008},
    {0,                                NEW_TEXT,        0,   NODE_TEXT_ITEM,     32,       33,              0x2009},
    {HandlerWord(PasswordPopupOk),     0,               114, NODE_BUTTON,        32,       34,              0x2010},
    {0,                                0,               0,   NODE_PAGE,          28,       35,              0x2011},
    {0,                                CONFIRM_TEXT_ID, 0,   NODE_TEXT_ITEM,     35,       36,              0x2012},
    {HandlerWord(PasswordPopupOk),     0,               114, NODE_BUTTON,        35,       37,              0x2013},
    {0,                                0,               0,   NODE_PAGE,          ROOT_TAG, 40,              0x2016},
    {HandlerWord(PasswordPopupOk),     OK_TEXT,         0,   NODE_BUTTON,        40,       38,              0x2014},
    {HandlerWord(PasswordPopupCancel), CANCEL_TEXT,     0,   NODE_BUTTON,        40,       39,              0x2015},
    {},
};
// clang-format on

constexpr SPECIAL_TAG PASSWORD_KINDS[] = {
    {31, ROW_KIND_PASSWORD_FIELD},
    {34, ROW_KIND_PASSWORD_FIELD},
    {37, ROW_KIND_PASSWORD_FIELD},
    {38, 0x10030},
    {39, 0x10030},
};

#define ROW_STYLE(id, y)                                                                                               \
    Style(id, ATTRIBUTE_X, 0), Style(id, ATTRIBUTE_Y, y), Style(id, ATTRIBUTE_WIDTH, 1024),                            \
        Style(id, ATTRIBUTE_HEIGHT, 40), EndRun(id)
#define LABEL_STYLE(id)                                                                                                \
    Style(id, ATTRIBUTE_X, 200), Style(id, ATTRIBUTE_Y, 0), Style(id, ATTRIBUTE_WIDTH, 280),                           \
        Style(id, ATTRIBUTE_HEIGHT, 30), Style(id, ATTRIBUTE_FONT_SIZE, 15), Style(id, ATTRIBUTE_TEXT_COLOUR, WHITE),  \
        EndRun(id)
#define FIELD_STYLE(id)                                                                                                \
    Style(id, ATTRIBUTE_X, 500), Style(id, ATTRIBUTE_Y, 0), Style(id, ATTRIBUTE_WIDTH, 280),                           \
        Style(id, CButton::ATTRIBUTE_BUTTON_WIDTH, 280), Style(id, ATTRIBUTE_HEIGHT, 30),                              \
        Style(id, ATTRIBUTE_FONT_SIZE, 15), Style(id, ATTRIBUTE_TEXT_COLOUR, WHITE),                                   \
        Style(id, ATTRIBUTE_BACKGROUND, PALETTE_BACKDROP), Style(id, ATTRIBUTE_BACKGROUND_FOCUSED, PALETTE_ACCENT),    \
        Style(id, ATTRIBUTE_TEXT_FOCUSED, PALETTE_BACKDROP), EndRun(id)
#define BUTTON_STYLE(id, x) POPUP_BUTTON_STYLE(id, x, 100, 36)

STYLE_PROPERTY gPasswordStyles[] = {
    POPUP_SCREEN_STYLE(0x2000),
    EndRun(0x2000),
    POPUP_BACKDROP_STYLE(0x2001),
    POPUP_BAND_STYLE(0x2002, 229, 350),
    Style(0x2003, ATTRIBUTE_X, 200),
    Style(0x2003, ATTRIBUTE_Y, 244),
    Style(0x2003, ATTRIBUTE_WIDTH, 600),
    Style(0x2003, ATTRIBUTE_HEIGHT, 36),
    Style(0x2003, ATTRIBUTE_FONT_SIZE, 25),
    Style(0x2003, ATTRIBUTE_TEXT_COLOUR, WHITE),
    EndRun(0x2003),
    Style(0x2004, ATTRIBUTE_X, 0),
    Style(0x2004, ATTRIBUTE_Y, 330),
    Style(0x2004, ATTRIBUTE_WIDTH, 1024),
    Style(0x2004, ATTRIBUTE_HEIGHT, 180),
    EndRun(0x2004),
    ROW_STYLE(0x2005, 20),
    LABEL_STYLE(0x2006),
    FIELD_STYLE(0x2007),
    ROW_STYLE(0x2008, 80),
    LABEL_STYLE(0x2009),
    FIELD_STYLE(0x2010),
    ROW_STYLE(0x2011, 130),
    LABEL_STYLE(0x2012),
    FIELD_STYLE(0x2013),
    Style(0x2016, ATTRIBUTE_X, 0),
    Style(0x2016, ATTRIBUTE_Y, 526),
    Style(0x2016, ATTRIBUTE_WIDTH, 1024),
    Style(0x2016, ATTRIBUTE_HEIGHT, 36),
    EndRun(0x2016),
    BUTTON_STYLE(0x2014, 500),
    BUTTON_STYLE(0x2015, 636),
    {},
};
#undef ROW_STYLE
#undef LABEL_STYLE
#undef FIELD_STYLE
#undef BUTTON_STYLE

LAYOUT_RECORD gPasswordRecords[std::size(PASSWORD_RECORDS)];

// The question the popup is bound to, and what was typed (wiped before it is let go). The forms
// can be parsed again while the popup or its confirm dialog is open (a driver's forms come or go),
// which frees the old records: the popup keeps what names the question, and after a new parse
// looks its record up again.
struct BOUND_QUESTION {
    UINT64 HiiHandle = 0;
    EFI_QUESTION_ID QuestionId = 0;
    UINT16 Page = 0;
    UINT64 TablesInstance = 0;
};
BOUND_QUESTION gBound;
const CONTROL_RECORD* gQuestion = nullptr;
std::vector<CHAR16> gTyped[PASSWORD_FIELD_COUNT];

UINT64 TablesInstance()
{
    const CFormTables* tables = GetFormTables();
    return tables != nullptr ? tables->Instance() : 0;
}

void BindQuestion(const CONTROL_RECORD* control)
{
    gQuestion = control;
    if (control != nullptr) {
        gBound = {control->HiiHandle, control->QuestionId, control->PageNumber, TablesInstance()};
    }
}

// The record of now; null when its form has gone.
const CONTROL_RECORD* RefreshQuestion()
{
    if (gQuestion != nullptr && gBound.TablesInstance != TablesInstance()) {
        const CFormTables* tables = GetFormTables();
        BindQuestion(tables != nullptr ? tables->FindQuestion(gBound.HiiHandle, gBound.QuestionId, gBound.Page)
                                       : nullptr);
    }
    return gQuestion;
}

const UINT8* OpcodeOf(const CONTROL_RECORD* control)
{
    return control != nullptr ? reinterpret_cast<const UINT8*>(control->Opcode) : nullptr;
}

UINT16 QuestionWidth()
{
    return GetQuestionWidth(OpcodeOf(gQuestion));
}

UINT32 MaximumLength()
{
    return QuestionWidth() / sizeof(CHAR16);
}

bool IsDrivePassword(const CONTROL_RECORD* control)
{
    return control != nullptr && control->VariableIndex == VARIABLE_HDD_SECURITY;
}

bool IsSetupPassword(const CONTROL_RECORD* control)
{
    return control != nullptr &&
           (control->VariableIndex == VARIABLE_ENGINE_SETTINGS || control->VariableIndex == VARIABLE_HDD_SECURITY);
}

void Wipe(std::vector<CHAR16>& text)
{
    if (!text.empty()) {
        WipeMemory(text.data(), text.size() * sizeof(CHAR16));
    }
    text.clear();
}

// A zero-terminated copy of a field, upper-cased for the setup and drive passwords; wiped by the
// caller's scope.
class CTypedCopy {
public:
    explicit CTypedCopy(PASSWORD_FIELD field)
    {
        // Sized once, so that no unwiped copy is left behind by a reallocation.
        m_text.reserve(gTyped[field].size() + 1);
        m_text.assign(gTyped[field].begin(), gTyped[field].end());
        m_text.push_back(0);
        if (IsSetupPassword(gQuestion)) {
            UpperCaseString(m_text.data(), m_text.size() - 1);
        }
    }
    ~CTypedCopy() { Wipe(m_text); }
    CTypedCopy(const CTypedCopy&) = delete;
    CTypedCopy& operator=(const CTypedCopy&) = delete;

    CHAR16* Text() { return m_text.data(); }
    UINTN Length() const { return m_text.size() - 1; }

private:
    std::vector<CHAR16> m_text;
};

void ShowMasks(GUI_NODE* page)
{
    for (uint8_t field = 0; field < PASSWORD_FIELD_COUNT; ++field) {
        GUI_NODE* node = FindNodeByTag(page, FIELD_TAGS[field]);
        if (node != nullptr && node->Widget != nullptr) {
            static_cast<CButton*>(node->Widget)->SetText(std::u16string(gTyped[field].size(), MASK));
        }
    }
    GUI_NODE* current = FindNodeByTag(page, CURRENT_ROW_TAG);
    if (current != nullptr && current->Widget != nullptr) {
        current->Widget->SetState(gPasswordInstalled ? STATE_SHOWN : STATE_HIDDEN);
    }
}

// The question's stored value from the working cache; wiped by the caller.
std::vector<CHAR16> StoredValue()
{
    const UINT16 width = QuestionWidth();
    std::vector<CHAR16> value(width / sizeof(CHAR16) + 1, 0);
    CFormTables* tables = GetFormTables();
    if (gQuestion == nullptr || tables == nullptr ||
        EFI_ERROR(ReadQuestionBytes(*tables, *gQuestion, width, value.data()))) {
        value.assign(value.size(), 0);
    }
    return value;
}

bool CurrentMatches(CHAR16* typed, UINTN length)
{
    if (IsDrivePassword(gQuestion)) {
        return !EFI_ERROR(CheckHddPassword(gQuestion, typed, 1));
    }
    std::vector<CHAR16> stored = StoredValue();
    const UINTN bytes = QuestionWidth();
    bool match = false;
    if (IsPasswordEncoded(*gQuestion)) {
        CHAR16* encoded = EncodePasswordCopy(typed, bytes);
        match = encoded != nullptr && std::memcmp(encoded, stored.data(), bytes) == 0;
        if (encoded != nullptr && encoded != typed) {
            WipeMemory(encoded, bytes);
            (void)FreeAndClear(&encoded);
        }
    } else {
        match = length <= bytes / sizeof(CHAR16) && std::memcmp(typed, stored.data(), length * sizeof(CHAR16)) == 0 &&
                (length == bytes / sizeof(CHAR16) || stored[length] == 0);
    }
    Wipe(stored);
    return match;
}

// Writes a password (the empty one clears it). A drive password goes to the drive only; any other
// goes into the working cache, encoded when the question keeps it so.
bool StorePassword(CHAR16* text)
{
    CFormTables* tables = GetFormTables();
    if (gQuestion == nullptr || tables == nullptr) {
        return false;
    }
    SnapshotControlValue(*tables, gQuestion);
    const EFI_STATUS drive = SetHddPassword(gQuestion, text);
    if (IsDrivePassword(gQuestion)) {
        if (EFI_ERROR(drive)) {
            return false;
        }
    } else {
        const UINT16 width = QuestionWidth();
        std::vector<CHAR16> value(width / sizeof(CHAR16) + 1, 0);
        UINTN length = 0;
        while (text[length] != 0 && length < width / sizeof(CHAR16)) {
            ++length;
        }
        std::memcpy(value.data(), text, length * sizeof(CHAR16));
        CHAR16* stored = value.data();
        CHAR16* encoded = nullptr;
        if (IsPasswordEncoded(*gQuestion) && length != 0) {
            encoded = EncodePasswordCopy(value.data(), width);
            if (encoded == nullptr) {
                Wipe(value);
                return false;
            }
            stored = encoded;
        }
        const EFI_STATUS written = WriteQuestionBytes(*tables, *gQuestion, width, stored);
        if (encoded != nullptr && encoded != value.data()) {
            WipeMemory(encoded, width);
            (void)FreeAndClear(&encoded);
        }
        Wipe(value);
        if (EFI_ERROR(written)) {
            return false;
        }
    }
    RefreshHddSecurityVariable();
    if ((gQuestion->Flags & INTERACTIVE_FLAG) != 0) {
        (void)CallDriverCallback(*tables, *gQuestion, CHANGED_SELECTOR); // the driver's answer changes nothing here
    }
    return true;
}

bool LengthFits(UINTN length)
{
    const UINT8* opcode = OpcodeOf(gQuestion);
    return length >= GetNumericMin(opcode) && length <= GetNumericMax(opcode);
}

// Back to the page the popup came from, its rows read again: a password set or cleared changes
// what they show (a drive's state, the questions that a password greys).
void ReturnToChangedPage()
{
    if (gCurrentFormPage != nullptr) {
        RefreshNodeItems(gCurrentFormPage);
        UpdateNodeTree(gCurrentFormPage);
    }
    ShowPage(gReturnPageNode, gReturnFocus);
}

} // namespace

bool IsPasswordInstalled(const CONTROL_RECORD* control)
{
    const CONTROL_RECORD* saved = gQuestion;
    gQuestion = control;
    std::vector<CHAR16> stored = StoredValue();
    gQuestion = saved;
    const bool installed = !stored.empty() && stored[0] != 0;
    Wipe(stored);
    return installed;
}

void ApplyPasswordControl(GUI_NODE* page, const CONTROL_RECORD* control)
{
    BindQuestion(control);
    ClearPasswordFields();
    gPasswordInstalled =
        IsDrivePassword(control) ? !EFI_ERROR(CheckHddPassword(control, nullptr, 0)) : IsPasswordInstalled(control);
    if (page != nullptr && page->Widget != nullptr) {
        ShowMasks(page);
    }
}

void ShowPasswordPopup(const CONTROL_RECORD* control)
{
    if (gPasswordPopupPage == nullptr) {
        gPasswordPopupPage =
            BuildPopupPage(gPasswordRecords, PASSWORD_RECORDS, PASSWORD_KINDS, ROW_KIND_PASSWORD_ROOT, gPasswordStyles);
        if (gPasswordPopupPage == nullptr) {
            return;
        }
    }
    ApplyPasswordControl(gPasswordPopupPage, control);
    const uint32_t first = gPasswordInstalled ? FIELD_TAGS[PASSWORD_FIELD_CURRENT] : FIELD_TAGS[PASSWORD_FIELD_NEW];
    GUI_NODE* focus = FindNodeByTag(gPasswordPopupPage, first);
    ShowPopupPage(gPasswordPopupPage, focus != nullptr ? focus->Data : nullptr, ShowMasks);
}

void EditPasswordText(PASSWORD_FIELD field, CHAR16 character, uint32_t action)
{
    if (field >= PASSWORD_FIELD_COUNT || RefreshQuestion() == nullptr ||
        gQuestion->ControlType != CONTROL_TYPE_PASSWORD) {
        return;
    }
    std::vector<CHAR16>& text = gTyped[field];
    if (action == ACTION_BACKSPACE) {
        if (!text.empty()) {
            text.back() = 0;
            text.pop_back();
        }
    } else if (character != 0 && text.size() < MaximumLength()) {
        // Room for the longest password up front, so that no copy is left behind by a reallocation.
        text.reserve(MaximumLength() + 1);
        text.push_back(character);
    }
    ShowMasks(gPasswordPopupPage);
}

PASSWORD_FIELD PasswordFieldOfTag(uint32_t tag)
{
    for (uint8_t field = 0; field < PASSWORD_FIELD_COUNT; ++field) {
        if (FIELD_TAGS[field] == tag) {
            return static_cast<PASSWORD_FIELD>(field);
        }
    }
    return PASSWORD_FIELD_COUNT;
}

uint32_t PasswordFieldLength(PASSWORD_FIELD field)
{
    return field < PASSWORD_FIELD_COUNT ? static_cast<uint32_t>(gTyped[field].size()) : 0;
}

PASSWORD_RESULT ValidatePasswordEntry()
{
    if (RefreshQuestion() == nullptr) {
        gPasswordInstalled = false;
        return PASSWORD_INVALID;
    }
    CTypedCopy current(PASSWORD_FIELD_CURRENT);
    CTypedCopy fresh(PASSWORD_FIELD_NEW);
    CTypedCopy confirm(PASSWORD_FIELD_CONFIRM);
    const bool same = fresh.Length() == confirm.Length() &&
                      std::memcmp(fresh.Text(), confirm.Text(), fresh.Length() * sizeof(CHAR16)) == 0;
    PASSWORD_RESULT result = PASSWORD_INVALID;
    if (current.Length() != 0) {
        if (!CurrentMatches(current.Text(), current.Length())) {
            result = PASSWORD_WRONG_CURRENT;
        } else if (fresh.Length() == 0 && confirm.Length() == 0 && !IsDrivePassword(gQuestion)) {
            result = PASSWORD_CLEAR_ASKED;
        } else if (LengthFits(fresh.Length()) && LengthFits(confirm.Length()) && same) {
            result = StorePassword(fresh.Text()) ? PASSWORD_STORED : PASSWORD_INVALID;
        }
    } else if (!gPasswordInstalled && LengthFits(fresh.Length()) && same) {
        result = StorePassword(fresh.Text()) ? PASSWORD_STORED : PASSWORD_INVALID;
    }
    gPasswordInstalled = false;
    return result;
}

void ClearPasswordFields()
{
    for (std::vector<CHAR16>& text : gTyped) {
        Wipe(text);
    }
}

void PasswordPopupOk(GUI_NODE_DATA* data, void*)
{
    if (reinterpret_cast<uintptr_t>(data) == ~uintptr_t{0}) {
        return;
    }
    const PASSWORD_RESULT result = ValidatePasswordEntry();
    ClearPasswordFields();
    switch (result) {
    case PASSWORD_STORED:
        ReturnToChangedPage();
        break;
    case PASSWORD_CLEAR_ASKED:
        ShowConfirmDialog(MakeConfirmText(WARNING_TITLE, CLEAR_QUESTION), CONFIRM_CLEAR_PASSWORD);
        break;
    case PASSWORD_WRONG_CURRENT:
        ShowConfirmDialog(MakeConfirmText(ERROR_TITLE, WRONG_CURRENT), CONFIRM_INVALID_PASSWORD);
        break;
    default:
        ShowConfirmDialog(MakeConfirmText(ERROR_TITLE, INVALID_PASSWORD), CONFIRM_INVALID_PASSWORD);
        break;
    }
}

void PasswordPopupCancel(GUI_NODE_DATA* data, void*)
{
    if (reinterpret_cast<uintptr_t>(data) == ~uintptr_t{0}) {
        return;
    }
    ClearPasswordFields();
    ShowPage(gReturnPageNode, gReturnFocus);
}

void ClearPasswordConfirmed()
{
    CHAR16 empty[1] = {0};
    if (RefreshQuestion() != nullptr) {
        (void)StorePassword(empty);
    }
    ClearPasswordFields();
    ReturnToChangedPage();
}

void ReopenPasswordPopup()
{
    if (RefreshQuestion() != nullptr) {
        ShowPasswordPopup(gQuestion);
    } else {
        ShowPage(gReturnPageNode, gReturnFocus);
    }
}

void ReleasePasswordPopupPage()
{
    ClearPasswordFields();
    BindQuestion(nullptr);
    ReleasePopupPage(gPasswordPopupPage);
}
