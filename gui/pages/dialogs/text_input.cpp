#include "gui/pages/dialogs/text_input.h"

#include <cstring>
#include <iterator>
#include <string>

#include "engine/core/entry.h"
#include "engine/input/input_actions.h"
#include "engine/strings/hii_strings.h"
#include "gui/framework/front_end/graphical_setup.h"
#include "gui/pages/dialogs/confirm_dialog.h"
#include "gui/pages/dialogs/dialog_strings.h"
#include "gui/pages/dialogs/popup_pages.h"
#include "gui/pages/palette.h"
#include "gui/widgets/leaves/button.h"
#include "gui/widgets/node_widget.h"
#include "pool_buffer.h"

GUI_NODE* gTextInputPage = nullptr;

namespace {

constexpr EFI_STRING_ID TITLE_TEXT = 503;
constexpr EFI_STRING_ID PROMPT_TEXT = 504;
constexpr EFI_STRING_ID OK_TEXT = 56;
constexpr EFI_STRING_ID CANCEL_TEXT = 57;
constexpr uint32_t ROOT_TAG = 0x9000;
constexpr uint32_t FIELD_TAG = 0x9006;
constexpr uint32_t FIELD_ID = 0xA006;
constexpr uint32_t ROW_KIND_POPUP = 0x10100;
constexpr uint32_t WHITE = 0xFFFFFFFF;
constexpr uint32_t BLACK = 0xFF000000;
constexpr uint32_t BAND = 0xFF2B2C2D;
constexpr uint32_t BACKDROP_ALPHA = 70;

// clang-format off
const LAYOUT_RECORD TEXT_INPUT_RECORDS[] = {
    {0,                            0,           0,   NODE_ANIMATED_PAGE, 0,        ROOT_TAG,  0xA000},
    {0,                            0,           0,   NODE_PAGE,          ROOT_TAG, 0x9001,    0xA001},
    {0,                            0,           0,   NODE_PAGE,          ROOT_TAG, 0x9002,    0xA002},
    {0,                            TITLE_TEXT,  0,   NODE_TEXT_ITEM,     ROOT_TAG, 0x9004,    0xA004},
    {0,                            PROMPT_TEXT, 0,   NODE_TEXT_ITEM,     ROOT_TAG, 0x9005,    0xA005},
    {HandlerWord(TextInputOk),     0,           105, NODE_BUTTON,        ROOT_TAG, FIELD_TAG, FIELD_ID},
    {0,                            0,           0,   NODE_PAGE,          ROOT_TAG, 0x9009,    0xA009},
    {HandlerWord(TextInputOk),     OK_TEXT,     0,   NODE_BUTTON,        0x9009,   0x9007,    0xA007},
    {HandlerWord(CloseTextInput),  CANCEL_TEXT, 0,   NODE_BUTTON,        0x9009,   0x9008,    0xA008},
    {},
};
// clang-format on

constexpr SPECIAL_TAG TEXT_INPUT_KINDS[] = {{FIELD_TAG, 0x1001F}, {0x9007, 0x10015}, {0x9008, 0x10015}};

#define BUTTON_STYLE(id, x) POPUP_BUTTON_STYLE(id, x, 130, 35)

STYLE_PROPERTY gTextInputStyles[] = {
    POPUP_SCREEN_STYLE(0xA000),
    EndRun(0xA000),
    POPUP_BACKDROP_STYLE(0xA001),
    POPUP_BAND_STYLE(0xA002, 229, 400),
    Style(0xA004, ATTRIBUTE_X, 222),
    Style(0xA004, ATTRIBUTE_Y, 239),
    Style(0xA004, ATTRIBUTE_WIDTH, 512),
    Style(0xA004, ATTRIBUTE_HEIGHT, 30),
    Style(0xA004, ATTRIBUTE_FONT_SIZE, 18),
    Style(0xA004, ATTRIBUTE_TEXT_COLOUR, WHITE),
    EndRun(0xA004),
    Style(0xA005, ATTRIBUTE_X, 222),
    Style(0xA005, ATTRIBUTE_Y, 275),
    Style(0xA005, ATTRIBUTE_WIDTH, 580),
    Style(0xA005, ATTRIBUTE_HEIGHT, 180),
    Style(0xA005, ATTRIBUTE_FONT_SIZE, 14),
    Style(0xA005, ATTRIBUTE_TEXT_COLOUR, PALETTE_SECONDARY_TEXT),
    Style(0xA005, ATTRIBUTE_TEXT_VERTICAL_ALIGN, 0),
    EndRun(0xA005),
    Style(FIELD_ID, ATTRIBUTE_X, 222),
    Style(FIELD_ID, ATTRIBUTE_Y, 475),
    Style(FIELD_ID, ATTRIBUTE_WIDTH, 522),
    Style(FIELD_ID, CButton::ATTRIBUTE_BUTTON_WIDTH, 522),
    Style(FIELD_ID, ATTRIBUTE_HEIGHT, 30),
    Style(FIELD_ID, ATTRIBUTE_FONT_SIZE, 16),
    Style(FIELD_ID, ATTRIBUTE_TEXT_COLOUR, WHITE),
    Style(FIELD_ID, ATTRIBUTE_BACKGROUND, PALETTE_BACKDROP),
    Style(FIELD_ID, ATTRIBUTE_BACKGROUND_FOCUSED, PALETTE_RULE),
    EndRun(FIELD_ID),
    Style(0xA009, ATTRIBUTE_X, 0),
    Style(0xA009, ATTRIBUTE_Y, 526),
    Style(0xA009, ATTRIBUTE_WIDTH, 1024),
    Style(0xA009, ATTRIBUTE_HEIGHT, 35),
    EndRun(0xA009),
    BUTTON_STYLE(0xA007, 470),
    BUTTON_STYLE(0xA008, 610),
    {},
};
#undef BUTTON_STYLE

LAYOUT_RECORD gTextInputRecords[std::size(TEXT_INPUT_RECORDS)];

CHAR16* gCallerBuffer = nullptr;
UINT16 gMaximum = 0;
std::u16string gEdited;

void ShowEdited(GUI_NODE* page)
{
    GUI_NODE* field = FindNodeById(page, FIELD_ID);
    if (field != nullptr && field->Widget != nullptr) {
        static_cast<CButton*>(field->Widget)->SetText(gEdited);
    }
}

class CTextInputPopup : public CModalPopup {
protected:
    void Resume() override
    {
        GUI_NODE* field = FindNodeById(Page(), FIELD_ID);
        ShowPopupPage(Page(), field != nullptr ? field->Data : nullptr, ShowEdited);
    }
};

// Strings 503 and 504 take the caller's title and prompt; without a handle they keep their texts.
void TakeCallerText(EFI_HII_HANDLE handle, EFI_STRING_ID id, EFI_STRING_ID target)
{
    if (handle == nullptr) {
        return;
    }
    CPoolBuffer<CHAR16> text(GetHiiString(handle, id, nullptr));
    (void)HiiSetStringAllLanguages(gEngineHiiHandle, target, u"%s", text ? text.Get() : u"");
}

} // namespace

void ShowTextInputBox(EFI_HII_HANDLE handle, EFI_STRING_ID title, EFI_STRING_ID prompt, CHAR16* buffer, UINT16 maximum)
{
    if (buffer == nullptr) {
        return;
    }
    gCallerBuffer = buffer;
    gMaximum = maximum;
    gEdited.clear();
    for (UINT16 i = 0; i < maximum && buffer[i] != 0; ++i) {
        gEdited.push_back(buffer[i]);
    }
    TakeCallerText(handle, title, TITLE_TEXT);
    TakeCallerText(handle, prompt, PROMPT_TEXT);
    ReleaseTextInputPage();
    gTextInputPage =
        BuildPopupPage(gTextInputRecords, TEXT_INPUT_RECORDS, TEXT_INPUT_KINDS, ROW_KIND_POPUP, gTextInputStyles);
    if (gTextInputPage == nullptr) {
        // Nothing was asked: the caller's buffer, on its stack, is not kept past the return.
        gCallerBuffer = nullptr;
        gEdited.clear();
        return;
    }
    const bool outermost = CModalPopup::Current() == nullptr;
    {
        CTextInputPopup popup;
        popup.Run(gTextInputPage);
    }
    gCallerBuffer = nullptr;
    gEdited.clear();
    if (outermost) {
        ShowPage(gReturnPageNode, gReturnFocus);
    }
}

void EditTextInput(CHAR16 character, uint32_t action)
{
    if (gCallerBuffer == nullptr) {
        return;
    }
    if (action == ACTION_BACKSPACE) {
        if (!gEdited.empty()) {
            gEdited.pop_back();
        }
    } else if (character >= u' ' && gEdited.size() < gMaximum) {
        gEdited.push_back(character);
    }
    ShowEdited(gTextInputPage);
}

void TextInputOk(GUI_NODE_DATA*, void*)
{
    if (gCallerBuffer != nullptr) {
        std::memcpy(gCallerBuffer, gEdited.c_str(), (gEdited.size() + 1) * sizeof(CHAR16));
    }
    if (CModalPopup* popup = CModalPopup::Current(); popup != nullptr && gPopupActive != 0) {
        popup->End(MESSAGE_BOX_YES);
    }
}

void CloseTextInput(GUI_NODE_DATA* data, void*)
{
    if (reinterpret_cast<uintptr_t>(data) == ~uintptr_t{0}) {
        return;
    }
    if (CModalPopup* popup = CModalPopup::Current(); popup != nullptr && gPopupActive != 0) {
        popup->End(MESSAGE_BOX_NO);
    }
}

void ReleaseTextInputPage()
{
    ReleasePopupPage(gTextInputPage);
}
