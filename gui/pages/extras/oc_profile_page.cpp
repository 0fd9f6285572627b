#include "gui/pages/extras/oc_profile_page.h"

#include <cstring>
#include <new>
#include <vector>

#include "board/extension/setup_extension.h"
#include "efi_globals.h"
#include "engine/strings/hii_strings.h"
#include "gui/framework/event_context.h"
#include "gui/framework/front_end/graphical_setup.h"
#include "gui/framework/hot_keys.h"
#include "gui/pages/advanced_pages.h"
#include "gui/pages/dialogs/confirm_dialog.h"
#include "gui/pages/dialogs/text_input.h"
#include "gui/pages/extras/extras_message_box.h"
#include "gui/pages/extras/oc_profile.h"
#include "gui/pages/flash/usb_files.h"
#include "gui/pages/page_builder.h"
#include "gui/pages/palette.h"
#include "gui/widgets/leaves/button.h"
#include "gui/widgets/leaves/text_item.h"
#include "gui/widgets/values/value_text.h"
#include "pool_buffer.h"
#include "resources/string_ids.h"
#include "textui/boxes/message_box.h"
#include "uefi/protocols/simple_text_input_ex.h"

namespace {

constexpr UINT32 ROW_KIND_BUTTON = 0x10015;
constexpr UINT32 VALUE_KIND_TEXT = 105;
constexpr UINT32 ROW_HEIGHT = 30;
constexpr UINT32 WHITE = 0xFFFFFFFF;
// The firmware that the profiles belong to, as the page names it.
constexpr char16_t FIRMWARE_MODEL[] = u"VORNI M900K-L";
constexpr char16_t FIRMWARE_VERSION[] = u"5602";
constexpr char16_t FIRMWARE_DATE[] = u"07/14/2020";

// clang-format off
const LAYOUT_RECORD OC_RECORDS[] = {
    //  handler                          text                         kind             node type            parent    tag      node id
    {0,                                  0,                           0,               NODE_PAGE,           0,        0xAB000, 0xAB800},
    {0,                                  0,                           0,               NODE_DUAL_PANE_ITEM, 0xAB000,  0xAB001, 0xAB801},
    {0,                                  STR_OC_PROFILE_DESCRIPTION,  VALUE_KIND_TEXT, NODE_TEXT_ITEM,      0xAB000,  0xAB002, 0xAB802},
    {0,                                  STR_OC_PROFILE_FLASH,        VALUE_KIND_TEXT, NODE_TEXT_ITEM,      0xAB000,  0xAB006, 0xAB806},
    {0,                                  0,                           VALUE_KIND_TEXT, NODE_TEXT_ITEM,      0xAB000,  OC_PAGE_MODEL_TAG, 0xAB807},
    {0,                                  0,                           VALUE_KIND_TEXT, NODE_TEXT_ITEM,      0xAB000,  OC_PAGE_VERSION_TAG, 0xAB808},
    {0,                                  0,                           VALUE_KIND_TEXT, NODE_TEXT_ITEM,      0xAB000,  OC_PAGE_DATE_TAG, 0xAB809},
    {0,                                  0,                           VALUE_KIND_TEXT, NODE_TEXT_ITEM,      0xAB000,  0xAB00A, 0xAB80A},
    {0,                                  STR_OC_PROFILE_DRIVE,        VALUE_KIND_TEXT, NODE_TEXT_ITEM,      0xAB000,  0xAB00B, 0xAB80B},
    {0,                                  STR_OC_PROFILE_FOLDER,       VALUE_KIND_TEXT, NODE_TEXT_ITEM,      0xAB000,  0xAB00C, 0xAB80C},
    {0,                                  0,                           0,               NODE_PAGE,           0xAB000,  0xAB00D, 0xAB80D},
    {0,                                  0,                           0,               NODE_PAGE,           0xAB000,  0xAB00E, 0xAB80E},
    {0,                                  0,                           0,               NODE_VERTICAL_LIST,  0xAB00D,  0xAB00F, 0xAB80F},
    {0,                                  0,                           0,               NODE_VERTICAL_LIST,  0xAB00E,  0xAB010, 0xAB810},
    {0,                                  0,                           0,               NODE_PAGE,           0xAB000,  0xAB011, 0xAB811},
    {0,                                  STR_OC_PROFILE_HELP_TITLE,   VALUE_KIND_TEXT, NODE_TEXT_ITEM,      0xAB011,  0xAB013, 0xAB813},
    {0,                                  STR_OC_PROFILE_KEY_HELP,     VALUE_KIND_TEXT, NODE_TEXT_ITEM,      0xAB011,  0xAB014, 0xAB814},
    {0,                                  0,                           0,               NODE_PAGE,           0xAB000,  0xAB015, 0xAB815},
    {HandlerWord(OnOcProfileExit),       STR_OC_PROFILE_EXIT,         0,               NODE_BUTTON,         0xAB015,  0xAB016, 0xAB816},
    {},
};

constexpr SPECIAL_TAG OC_KINDS[] = {
    {0xAB016, ROW_KIND_BUTTON},
};

#define TEXT_STYLE(id, x, y, w, h)                                                                                     \
    Style(id, ATTRIBUTE_X, x), Style(id, ATTRIBUTE_Y, y), Style(id, ATTRIBUTE_WIDTH, w),                               \
        Style(id, ATTRIBUTE_HEIGHT, h), Style(id, ATTRIBUTE_FONT_SIZE, 14), Style(id, ATTRIBUTE_TEXT_COLOUR, WHITE),  \
        EndRun(id)
#define AREA_STYLE(id, x, y, w, h)                                                                                     \
    Style(id, ATTRIBUTE_X, x), Style(id, ATTRIBUTE_Y, y), Style(id, ATTRIBUTE_WIDTH, w),                               \
        Style(id, ATTRIBUTE_HEIGHT, h), Style(id, ATTRIBUTE_BACKGROUND, PALETTE_PANEL), EndRun(id)
#define LIST_STYLE(id, w, h)                                                                                           \
    Style(id, ATTRIBUTE_X, 0), Style(id, ATTRIBUTE_Y, 0), Style(id, ATTRIBUTE_WIDTH, w), Style(id, ATTRIBUTE_HEIGHT, h), \
        EndRun(id)
#define ROW_STYLE(id, w)                                                                                               \
    Style(id, ATTRIBUTE_WIDTH, w), Style(id, CButton::ATTRIBUTE_BUTTON_WIDTH, w), Style(id, ATTRIBUTE_HEIGHT, ROW_HEIGHT), \
        Style(id, ATTRIBUTE_FONT_SIZE, 14), Style(id, ATTRIBUTE_TEXT_COLOUR, WHITE),                                   \
        Style(id, ATTRIBUTE_BACKGROUND, PALETTE_CONTROL), Style(id, ATTRIBUTE_BACKGROUND_FOCUSED, PALETTE_ACCENT),     \
        Style(id, ATTRIBUTE_BACKGROUND_HOVER, PALETTE_RULE), Style(id, ATTRIBUTE_TEXT_FOCUSED, PALETTE_BACKDROP),      \
        EndRun(id)

const STYLE_PROPERTY OC_STYLES[] = {
    Style(0xAB800, ATTRIBUTE_X, 0), Style(0xAB800, ATTRIBUTE_Y, 0), Style(0xAB800, ATTRIBUTE_WIDTH, 1024),
    Style(0xAB800, ATTRIBUTE_HEIGHT, 768), Style(0xAB800, ATTRIBUTE_BACKGROUND, PALETTE_BACKDROP), EndRun(0xAB800),
    AREA_STYLE(0xAB801, 0, 0, 1024, 56),
    TEXT_STYLE(0xAB802, 47, 70, 900, 28),
    TEXT_STYLE(0xAB806, 47, 135, 56, 24),
    TEXT_STYLE(0xAB807, 105, 135, 250, 24),
    TEXT_STYLE(0xAB808, 365, 135, 250, 24),
    TEXT_STYLE(0xAB809, 818, 135, 180, 24),
    TEXT_STYLE(0xAB80A, 47, 175, 930, 24),
    TEXT_STYLE(0xAB80B, 80, 206, 180, 22),
    TEXT_STYLE(0xAB80C, 315, 206, 300, 22),
    AREA_STYLE(0xAB80D, 90, 230, 180, 300),
    AREA_STYLE(0xAB80E, 320, 230, 660, 300),
    LIST_STYLE(0xAB80F, 180, 300),
    LIST_STYLE(0xAB810, 660, 300),
    AREA_STYLE(0xAB811, 40, 585, 940, 105),
    TEXT_STYLE(0xAB813, 8, 6, 900, 22),
    TEXT_STYLE(0xAB814, 8, 30, 920, 70),
    Style(0xAB815, ATTRIBUTE_X, 0), Style(0xAB815, ATTRIBUTE_Y, 700), Style(0xAB815, ATTRIBUTE_WIDTH, 1024),
    Style(0xAB815, ATTRIBUTE_HEIGHT, 68), EndRun(0xAB815),
    Style(0xAB816, ATTRIBUTE_X, 860), Style(0xAB816, ATTRIBUTE_Y, 18), Style(0xAB816, ATTRIBUTE_WIDTH, 120),
    Style(0xAB816, CButton::ATTRIBUTE_BUTTON_WIDTH, 120), Style(0xAB816, ATTRIBUTE_HEIGHT, 35),
    Style(0xAB816, ATTRIBUTE_TEXT_COLOUR, WHITE), Style(0xAB816, ATTRIBUTE_BACKGROUND, PALETTE_CONTROL),
    Style(0xAB816, ATTRIBUTE_BACKGROUND_FOCUSED, PALETTE_ACCENT), Style(0xAB816, ATTRIBUTE_TEXT_FOCUSED, PALETTE_BACKDROP),
    EndRun(0xAB816),
    {},
};
const STYLE_PROPERTY DRIVE_ROW_STYLE[] = {ROW_STYLE(OC_PAGE_DRIVE_ROW_ID, 180)};
const STYLE_PROPERTY FILE_ROW_STYLE[] = {ROW_STYLE(OC_PAGE_FILE_ROW_ID, 660)};
#undef TEXT_STYLE
#undef AREA_STYLE
#undef LIST_STYLE
#undef ROW_STYLE
// clang-format on

LAYOUT_RECORD gOcRecords[std::size(OC_RECORDS)];

struct OC_PAGE_STATE {
    GUI_NODE* Page = nullptr;
    std::u16string PathLine;
    std::vector<GUI_NODE*> Retired; // rows replaced while a handler of theirs may still run
    HOT_KEY_HANDLER OuterF2 = nullptr;
};
OC_PAGE_STATE gPage;

bool AppendRow(GUI_NODE* list, UINT32 id, const STYLE_PROPERTY* style, NODE_HANDLER handler, size_t index)
{
    COMMAND_ROW row;
    row.Type = NODE_BUTTON;
    row.Id = id;
    row.RowKind = ROW_KIND_BUTTON;
    row.Style = style;
    row.Handler = handler;
    row.Extra = reinterpret_cast<void*>(static_cast<uintptr_t>(index));
    return AppendCommandRow(list, row) != nullptr;
}

// The file rows follow the folder: the old rows retire (their widgets go), new ones are made.
void ReplaceFileRows()
{
    GUI_NODE* list = FindNodeByTag(gPage.Page, OC_PAGE_FILE_LIST_TAG);
    if (list == nullptr) {
        return;
    }
    while (GUI_NODE* row = list->FirstChild) {
        DestroyNodeWidgets(row);
        RemoveChildNode(list, row);
        gPage.Retired.push_back(row);
    }
    for (size_t i = 0; i < gOcProfile.FileRows.size(); ++i) {
        if (!AppendRow(list, OC_PAGE_FILE_ROW_ID, FILE_ROW_STYLE, OnOcProfileFileRow, i)) {
            break;
        }
    }
    list->UpdateLevel = UPDATE_REBUILD;
}

void SetText(GUI_NODE* node, const std::u16string& text)
{
    if (node == nullptr || node->Widget == nullptr) {
        return;
    }
    std::vector<uint8_t> bytes((text.size() + 1) * sizeof(CHAR16), 0);
    std::memcpy(bytes.data(), text.data(), text.size() * sizeof(CHAR16));
    if (node->Type == NODE_TEXT_ITEM) {
        auto* item = static_cast<CTextItem*>(node->Widget);
        item->SetValueKind(VALUE_STRING);
        item->SetItems(bytes);
    } else if (node->Type == NODE_BUTTON) {
        static_cast<CButton*>(node->Widget)->SetText(text);
    }
}

void ShowTexts(GUI_NODE* page)
{
    FillTemplateTexts(page);
    gPage.PathLine = EngineString(STR_OC_PROFILE_PATH) + gOcProfile.Path;
    SetText(FindNodeByTag(page, OC_PAGE_PATH_TAG), gPage.PathLine);
    SetText(FindNodeByTag(page, OC_PAGE_MODEL_TAG), EngineString(STR_OC_PROFILE_MODEL) + u" " + FIRMWARE_MODEL);
    SetText(FindNodeByTag(page, OC_PAGE_VERSION_TAG), EngineString(STR_OC_PROFILE_VERSION) + u" " + FIRMWARE_VERSION);
    SetText(FindNodeByTag(page, OC_PAGE_DATE_TAG), EngineString(STR_OC_PROFILE_DATE) + FIRMWARE_DATE);
    size_t i = 0;
    for (GUI_NODE* row = FindNodeByTag(page, OC_PAGE_DRIVE_LIST_TAG)->FirstChild; row != nullptr;
         row = row->NextSibling) {
        if (i < gUsbVolumes.UsbNames.size()) {
            SetText(row, gUsbVolumes.UsbNames[i++]);
        }
    }
    i = 0;
    for (GUI_NODE* row = FindNodeByTag(page, OC_PAGE_FILE_LIST_TAG)->FirstChild; row != nullptr;
         row = row->NextSibling) {
        if (i < gOcProfile.FileRows.size()) {
            SetText(row, gOcProfile.FileRows[i++]);
        }
    }
}

UINT8 Ask(EFI_STRING_ID title, EFI_STRING_ID text, UINT8 kind);

class COcProfilePopup : public CModalPopup {
public:
    // F2 is a hot key, which matches only without a modifier; Control+F2 saves the settings as text.
    bool TakeKey(const EFI_KEY_DATA& key) override
    {
        const UINT32 shift = key.KeyState.KeyShiftState;
        if (key.Key.ScanCode != SCAN_F2 || (shift & (EFI_LEFT_CONTROL_PRESSED | EFI_RIGHT_CONTROL_PRESSED)) == 0) {
            return false;
        }
        (void)HotKeyOcProfileSave(0, 0, 0);
        return true;
    }
    // Esc leaves the page only when the user says so.
    void Escape() override
    {
        if (Ask(STR_OC_PROFILE_TITLE, STR_OC_PROFILE_EXIT_QUESTION, MESSAGE_BOX_YES_NO) == MESSAGE_BOX_YES) {
            End(MESSAGE_BOX_YES);
        }
    }

protected:
    void Resume() override { ShowPopupPage(gPage.Page, nullptr, ShowTexts); }
};
COcProfilePopup* gPopup = nullptr;

void Refresh()
{
    ReplaceFileRows();
    if (gPopup != nullptr) {
        ShowPopupPage(gPage.Page, nullptr, ShowTexts);
    }
}

bool BuildPage()
{
    std::memcpy(gOcRecords, OC_RECORDS, sizeof(gOcRecords));
    PAGE_TEMPLATE page;
    page.Records = gOcRecords;
    page.RecordCount = std::size(gOcRecords);
    page.SpecialTags = OC_KINDS;
    page.RootKind = ROW_KIND_POPUP_ROOT;
    page.Styles = OC_STYLES;
    page.RootHasHandler = true;
    gPage.Page = BuildPageFromLayout(page, false);
    GUI_NODE* drives = gPage.Page != nullptr ? FindNodeByTag(gPage.Page, OC_PAGE_DRIVE_LIST_TAG) : nullptr;
    if (drives == nullptr) {
        return false;
    }
    for (size_t i = 0; i < gUsbVolumes.UsbNames.size(); ++i) {
        if (!AppendRow(drives, OC_PAGE_DRIVE_ROW_ID, DRIVE_ROW_STYLE, OnOcProfileDriveRow, i)) {
            return false;
        }
    }
    ReplaceFileRows();
    return true;
}

void TearDownPage()
{
    if (gPage.Page != nullptr) {
        DestroyNodeWidgets(gPage.Page);
        FreeNodeTree(gPage.Page);
    }
    for (GUI_NODE* row : gPage.Retired) {
        FreeNodeTree(row);
    }
    gPage = OC_PAGE_STATE{};
}

size_t IndexOf(GUI_NODE_DATA* data)
{
    TEMPLATE_NODE_DATA* row = TemplateRowOf(data);
    return row != nullptr ? static_cast<size_t>(reinterpret_cast<uintptr_t>(row->Handler.Extra)) : SIZE_MAX;
}

UINT8 Ask(EFI_STRING_ID title, EFI_STRING_ID text, UINT8 kind)
{
    return ShowExtrasMessageBox(EngineString(title), EngineString(text), kind);
}

bool AskLoad()
{
    return Ask(STR_OC_PROFILE_TITLE, STR_OC_PROFILE_LOAD_QUESTION, MESSAGE_BOX_YES_NO) == 0;
}

// The name typed into the setup extension's text input; empty when there is none. asked is false
// when no box could be shown, so that the user hears why nothing happened.
std::u16string AskName(EFI_STRING_ID prompt, bool& asked)
{
    asked = false;
    void* interface = nullptr;
    if (EFI_ERROR(gBS->LocateProtocol(&VEXA_SETUP_EXTENSION_PROTOCOL_GUID, nullptr, &interface)) ||
        interface == nullptr) {
        return {};
    }
    CHAR16 name[OC_PROFILE_NAME_MAX + 1] = {};
    static_cast<VEXA_SETUP_EXTENSION_PROTOCOL*>(interface)->ShowExtensionTextInput(
        ENGINE_PACKAGE_LIST, STR_OC_PROFILE_TITLE, prompt, name, OC_PROFILE_NAME_MAX);
    // A box that was shown stays built until the next one is asked for.
    asked = gTextInputPage != nullptr;
    name[OC_PROFILE_NAME_MAX] = 0;
    return name;
}

} // namespace

GUI_NODE* OcProfilePage()
{
    return gPage.Page;
}

const std::u16string& OcProfilePathLine()
{
    return gPage.PathLine;
}

void OnOcProfileDriveRow(GUI_NODE_DATA* data, void*)
{
    ChooseOcProfileDrive(IndexOf(data));
    Refresh();
}

void OnOcProfileFileRow(GUI_NODE_DATA* data, void*)
{
    const size_t line = IndexOf(data);
    const std::u16string name = line < gOcProfile.FileNames.size() ? gOcProfile.FileNames[line] : std::u16string();
    const OC_PROFILE_RESULT result = ChooseOcProfileLine(line, AskLoad);
    TellOcProfileResult(result, gOcProfile.Path + name);
    Refresh();
}

void OnOcProfileExit(GUI_NODE_DATA*, void*)
{
    if (gPopup != nullptr) {
        gPopup->End(MESSAGE_BOX_YES);
    }
}

EFI_STATUS HotKeyOcProfileSave(UINTN, UINTN, UINTN)
{
    if (gPopup == nullptr || CModalPopup::Current() != gPopup) {
        return EFI_SUCCESS;
    }
    const UINT32 shift = GetEventContext().CurrentKey.Key.KeyState.KeyShiftState;
    const bool control = (shift & (EFI_LEFT_CONTROL_PRESSED | EFI_RIGHT_CONTROL_PRESSED)) != 0;
    bool asked = false;
    const std::u16string name = AskName(control ? STR_OC_PROFILE_EXPORT_QUESTION : STR_OC_PROFILE_SAVE_QUESTION, asked);
    if (!asked) {
        TellOcProfileResult(OC_PROFILE_RESULT::SAVE_FAILED, {});
    }
    if (name.empty()) {
        Refresh();
        return EFI_SUCCESS;
    }
    const OC_PROFILE_RESULT result = control ? ExportSettingsAs(name) : SaveOcProfileAs(name);
    TellOcProfileResult(result, gOcProfile.Path + name + (control ? u"_setting.txt" : u".CMO"));
    FillOcProfileFileList();
    Refresh();
    return EFI_SUCCESS;
}

EFI_STATUS RunOcProfilePage(OC_PROFILE_CALLBACK callback)
{
    if (gPopup != nullptr) {
        return EFI_ALREADY_STARTED;
    }
    if (!StartOcProfile(callback)) {
        (void)Ask(STR_OC_PROFILE_LAUNCH_TITLE, STR_OC_PROFILE_NO_DRIVE, MESSAGE_BOX_OK);
        return EFI_LOAD_ERROR;
    }
    if (!BuildPage()) {
        TearDownPage();
        EndOcProfile();
        return EFI_OUT_OF_RESOURCES;
    }
    GUI_NODE* before = GetLastShownPage();
    GUI_NODE_DATA* focus = gReturnFocus;
    // F2 is the page's while it runs; the other pages' F2 comes back afterwards.
    gPage.OuterF2 = GetHotKeyEntry(HOT_KEY_LOAD_PREVIOUS_VALUES).Handler;
    SetHotKeyHandler(HOT_KEY_LOAD_PREVIOUS_VALUES, HotKeyOcProfileSave);
    COcProfilePopup popup;
    gPopup = &popup;
    popup.Run(gPage.Page);
    gPopup = nullptr;
    SetHotKeyHandler(HOT_KEY_LOAD_PREVIOUS_VALUES, gPage.OuterF2);
    TearDownPage();
    EndOcProfile();
    if (before != nullptr) {
        ShowPage(before, focus);
    }
    return EFI_SUCCESS;
}

void StartOcProfilePage()
{
    SetOcProfilePageRunner(RunOcProfilePage);
    SetTextInputRunner(ShowTextInputBox);
}

void EndOcProfilePage()
{
    SetOcProfilePageRunner(nullptr);
    SetTextInputRunner(nullptr);
}
