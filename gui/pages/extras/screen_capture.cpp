#include "gui/pages/extras/screen_capture.h"

#include <cstring>
#include <new>

#include "debug_console.h"
#include "efi_globals.h"
#include "engine/library/format.h"
#include "engine/strings/hii_strings.h"
#include "gui/framework/compositor.h"
#include "gui/framework/front_end/graphical_setup.h"
#include "gui/framework/hot_keys.h"
#include "gui/pages/dialogs/confirm_dialog.h"
#include "gui/pages/extras/extras_message_box.h"
#include "gui/pages/flash/usb_files.h"
#include "gui/pages/page_builder.h"
#include "gui/pages/palette.h"
#include "gui/widgets/leaves/button.h"
#include "gui/widgets/widget_services.h"
#include "pool_buffer.h"
#include "resources/string_ids.h"

SCREEN_CAPTURE_STATE gScreenCapture;

namespace {

constexpr INT32 FILL_ROWS = -1;
constexpr INT32 ESCAPE_ON_LIST = -2;
constexpr size_t FILE_NAME_CHARACTERS = 100;
constexpr UINT32 INFO_HEADER_SIZE = 40;
constexpr UINT16 BITS_PER_PIXEL = 32;
constexpr UINT32 ROW_KIND_DRIVE = 0x10015;
constexpr UINT32 ROW_KIND_LIST = 0x10029;
constexpr UINT32 ROW_KIND_CANCEL = 0x10015;
constexpr UINT32 EDIT_KIND_OPTIONS = 202;
constexpr UINT32 BACKDROP_ALPHA = 70;
constexpr UINT32 BLACK = 0xFF000000;
constexpr UINT32 BAND_COLOUR = 0xFF2B2C2D;
constexpr UINT32 RULE_COLOUR = 0xFF777777;
constexpr UINT32 WHITE = 0xFFFFFFFF;
constexpr UINT32 DRIVE_ROW_HEIGHT = 36;

// clang-format off
const LAYOUT_RECORD CAPTURE_RECORDS[] = {
    //  handler                              text                        kind  node type            parent   tag      node id
    {0,                                      0,                          0,    NODE_ANIMATED_PAGE,  0,       0xA000,  0xA00A},
    {0,                                      0,                          0,    NODE_DUAL_PANE_ITEM, 0xA000,  0xA001,  0xA00B},
    {0,                                      0,                          0,    NODE_DUAL_PANE_ITEM, 0xA000,  0xA001,  0xA00C},
    {0,                                      0,                          0,    NODE_PAGE,           0xA000,  0xA003,  0xA00D},
    {0,                                      STR_CAPTURE_SELECT_DRIVE,   0,    NODE_TEXT_ITEM,      0xA003,  0xA004,  0xA00E},
    {0,                                      0,                          0,    NODE_GLOW_PANEL,     0xA003,  0xA006,  0xA010},
    {0,                                      0,                          106,  NODE_VERTICAL_LIST,  0xA003,  0xA007,  0xA011},
    {HandlerWord(CloseCaptureDrivePage),     STR_CANCEL,                 0,    NODE_BUTTON,         0xA000,  0xA009,  CAPTURE_CANCEL_ID},
    {},
};
// clang-format on

constexpr SPECIAL_TAG CAPTURE_KINDS[] = {
    {0xA007, ROW_KIND_LIST},
    {0xA009, ROW_KIND_CANCEL},
};

// The page at 1024 x 768 (its root reaches a little below the screen): a dimmed screen, a band
// across it, the title, a rule, the drives and Cancel below them.
// clang-format off
const STYLE_PROPERTY CAPTURE_STYLES[] = {
    Style(0xA00A, ATTRIBUTE_X, 0), Style(0xA00A, ATTRIBUTE_Y, 0), Style(0xA00A, ATTRIBUTE_WIDTH, 1024),
    Style(0xA00A, ATTRIBUTE_HEIGHT, 786), EndRun(0xA00A),
    Style(0xA00B, ATTRIBUTE_X, 0), Style(0xA00B, ATTRIBUTE_Y, 0), Style(0xA00B, ATTRIBUTE_WIDTH, 1024),
    Style(0xA00B, ATTRIBUTE_HEIGHT, 768), Style(0xA00B, ATTRIBUTE_BACKGROUND, BLACK),
    Style(0xA00B, ATTRIBUTE_ALPHA, BACKDROP_ALPHA), EndRun(0xA00B),
    Style(0xA00C, ATTRIBUTE_X, 0), Style(0xA00C, ATTRIBUTE_Y, 229), Style(0xA00C, ATTRIBUTE_WIDTH, 1024),
    Style(0xA00C, ATTRIBUTE_HEIGHT, 410), Style(0xA00C, ATTRIBUTE_BACKGROUND, BAND_COLOUR), EndRun(0xA00C),
    Style(0xA00D, ATTRIBUTE_X, 256), Style(0xA00D, ATTRIBUTE_Y, 239), Style(0xA00D, ATTRIBUTE_WIDTH, 512),
    Style(0xA00D, ATTRIBUTE_HEIGHT, 340), EndRun(0xA00D),
    Style(0xA00E, ATTRIBUTE_X, 0), Style(0xA00E, ATTRIBUTE_Y, 0), Style(0xA00E, ATTRIBUTE_WIDTH, 512),
    Style(0xA00E, ATTRIBUTE_HEIGHT, 30), Style(0xA00E, ATTRIBUTE_FONT_SIZE, 18),
    Style(0xA00E, ATTRIBUTE_TEXT_COLOUR, WHITE), EndRun(0xA00E),
    Style(0xA010, ATTRIBUTE_X, 0), Style(0xA010, ATTRIBUTE_Y, 30), Style(0xA010, ATTRIBUTE_WIDTH, 512),
    Style(0xA010, ATTRIBUTE_HEIGHT, 10), Style(0xA010, ATTRIBUTE_TEXT_COLOUR, RULE_COLOUR), EndRun(0xA010),
    Style(0xA011, ATTRIBUTE_X, 0), Style(0xA011, ATTRIBUTE_Y, 40), Style(0xA011, ATTRIBUTE_WIDTH, 512),
    Style(0xA011, ATTRIBUTE_HEIGHT, 300), EndRun(0xA011),
    Style(CAPTURE_CANCEL_ID, ATTRIBUTE_X, 638), Style(CAPTURE_CANCEL_ID, ATTRIBUTE_Y, 594),
    Style(CAPTURE_CANCEL_ID, ATTRIBUTE_WIDTH, 130), Style(CAPTURE_CANCEL_ID, CButton::ATTRIBUTE_BUTTON_WIDTH, 130),
    Style(CAPTURE_CANCEL_ID, ATTRIBUTE_HEIGHT, 35), Style(CAPTURE_CANCEL_ID, ATTRIBUTE_FONT_SIZE, 16),
    Style(CAPTURE_CANCEL_ID, ATTRIBUTE_TEXT_COLOUR, WHITE), Style(CAPTURE_CANCEL_ID, ATTRIBUTE_BACKGROUND, PALETTE_CONTROL),
    Style(CAPTURE_CANCEL_ID, ATTRIBUTE_BACKGROUND_FOCUSED, PALETTE_ACCENT),
    Style(CAPTURE_CANCEL_ID, ATTRIBUTE_BACKGROUND_HOVER, PALETTE_RULE),
    Style(CAPTURE_CANCEL_ID, ATTRIBUTE_TEXT_FOCUSED, PALETTE_BACKDROP), EndRun(CAPTURE_CANCEL_ID),
    {},
};
const STYLE_PROPERTY DRIVE_ROW_STYLE[] = {
    Style(CAPTURE_DRIVE_ROW_ID, ATTRIBUTE_WIDTH, 512), Style(CAPTURE_DRIVE_ROW_ID, CButton::ATTRIBUTE_BUTTON_WIDTH, 512),
    Style(CAPTURE_DRIVE_ROW_ID, ATTRIBUTE_HEIGHT, DRIVE_ROW_HEIGHT), Style(CAPTURE_DRIVE_ROW_ID, ATTRIBUTE_FONT_SIZE, 16),
    Style(CAPTURE_DRIVE_ROW_ID, ATTRIBUTE_TEXT_COLOUR, WHITE),
    Style(CAPTURE_DRIVE_ROW_ID, ATTRIBUTE_BACKGROUND, PALETTE_CONTROL),
    Style(CAPTURE_DRIVE_ROW_ID, ATTRIBUTE_BACKGROUND_FOCUSED, PALETTE_ACCENT),
    Style(CAPTURE_DRIVE_ROW_ID, ATTRIBUTE_BACKGROUND_HOVER, PALETTE_RULE),
    Style(CAPTURE_DRIVE_ROW_ID, ATTRIBUTE_TEXT_FOCUSED, PALETTE_BACKDROP), EndRun(CAPTURE_DRIVE_ROW_ID),
};
// clang-format on

LAYOUT_RECORD gCaptureRecords[std::size(CAPTURE_RECORDS)];

EFI_STATUS CaptureScreen(GUI_NODE* current);

// An Ok box whose title is a string of the driver's own package.
void TellUser(EFI_STRING_ID title, const std::u16string& text)
{
    (void)ShowExtrasMessageBox(EngineString(title), text, MESSAGE_BOX_OK);
}

void ReturnToCapturedPage()
{
    ShowPage(gScreenCapture.CapturedPage, gScreenCapture.CapturedFocus);
}

void TearDownPage()
{
    if (gScreenCapture.Page == nullptr) {
        return;
    }
    DestroyNodeWidgets(gScreenCapture.Page);
    FreeNodeTree(gScreenCapture.Page);
    gScreenCapture.Page = nullptr;
}

// A drive row's command: the row keeps its volume's place among the USB volumes.
void OnDriveRow(GUI_NODE_DATA* data, void*)
{
    TEMPLATE_NODE_DATA* row = TemplateRowOf(data);
    if (row == nullptr) {
        return;
    }
    INT32 index = static_cast<INT32>(reinterpret_cast<uintptr_t>(row->Handler.Extra));
    SaveScreenCaptureBmp(data, &index);
}

// One button per USB volume under the list node.
bool AppendDriveRows(GUI_NODE* list)
{
    for (UINT64 i = 0; i < gUsbVolumes.UsbVolumeCount && i < gUsbVolumes.UsbDisplayNames.size(); ++i) {
        COMMAND_ROW row;
        row.Type = NODE_BUTTON;
        row.Id = CAPTURE_DRIVE_ROW_ID;
        row.RowKind = ROW_KIND_DRIVE;
        row.Style = DRIVE_ROW_STYLE;
        row.Handler = OnDriveRow;
        row.Extra = reinterpret_cast<void*>(static_cast<uintptr_t>(i));
        row.EditKind = EDIT_KIND_OPTIONS;
        if (AppendCommandRow(list, row) == nullptr) {
            return false;
        }
    }
    return true;
}

// The drive rows show the volumes' display names once their widgets exist.
void ShowDriveNames(GUI_NODE* page)
{
    GUI_NODE* list = FindNodeByTag(page, CAPTURE_LIST_TAG);
    UINT64 i = 0;
    for (GUI_NODE* row = list != nullptr ? list->FirstChild : nullptr; row != nullptr; row = row->NextSibling, ++i) {
        if (row->Widget != nullptr && i < gUsbVolumes.UsbDisplayNames.size()) {
            static_cast<CButton*>(row->Widget)->SetText(gUsbVolumes.UsbDisplayNames[i]);
        }
    }
}

void SetEditKind(GUI_NODE* node)
{
    for (; node != nullptr; node = node->NextSibling) {
        node->EditKind = EDIT_KIND_OPTIONS;
        SetEditKind(node->FirstChild);
    }
}

bool BuildCaptureDrivePage()
{
    std::memcpy(gCaptureRecords, CAPTURE_RECORDS, sizeof(gCaptureRecords));
    PAGE_TEMPLATE page;
    page.Records = gCaptureRecords;
    page.RecordCount = std::size(gCaptureRecords);
    page.SpecialTags = CAPTURE_KINDS;
    page.RootKind = ROW_KIND_POPUP_ROOT;
    page.Styles = CAPTURE_STYLES;
    page.RootHasHandler = true;
    gScreenCapture.Page = BuildPageFromLayout(page, false);
    if (gScreenCapture.Page == nullptr) {
        return false;
    }
    SetEditKind(gScreenCapture.Page);
    if (GUI_NODE* list = FindNodeByTag(gScreenCapture.Page, CAPTURE_LIST_TAG);
        list == nullptr || !AppendDriveRows(list)) {
        TearDownPage();
        return false;
    }
    return true;
}

bool KeepScreen()
{
    CBitmap* screen = GetCompositor().GetScreenBitmap();
    if (screen == nullptr || screen->Pixels() == nullptr || screen->Width() <= 0 || screen->Height() <= 0) {
        return false;
    }
    const size_t count = static_cast<size_t>(screen->Width()) * static_cast<size_t>(screen->Height());
    gScreenCapture.Pixels.assign(screen->Pixels(), screen->Pixels() + count);
    gScreenCapture.Width = static_cast<UINT32>(screen->Width());
    gScreenCapture.Height = static_cast<UINT32>(screen->Height());
    return true;
}

void TellNoStick()
{
    TellUser(STR_CAPTURE_FAILED, EngineString(STR_CAPTURE_NO_DRIVE));
}

EFI_TIME Now()
{
    EFI_TIME now{};
    if (EFI_ERROR(gRT->GetTime(&now, nullptr))) {
        now = EFI_TIME{};
        now.Year = 2000;
        now.Month = 1;
        now.Day = 1;
    }
    return now;
}

// The capture as the file on the chosen volume. An existing file of the name is left as it is.
EFI_STATUS SaveOnVolume(UINT64 usbIndex, std::u16string& fileName)
{
    const std::u16string& volume = gUsbVolumes.UsbNames[usbIndex];
    fileName = CaptureFileName(volume, Now());
    if (USB_FILE existing = OpenUsbFile(gUsbVolumes, fileName.c_str(), USB_OPEN_READ); existing != nullptr) {
        return EFI_ACCESS_DENIED;
    }
    USB_FILE file = OpenUsbFile(gUsbVolumes, fileName.c_str(), USB_OPEN_CREATE);
    if (file == nullptr) {
        return EFI_WRITE_PROTECTED;
    }
    const EFI_STATUS status = WriteCaptureBmp(file.get(), gScreenCapture.Pixels.data(), gScreenCapture.Pixels.size(),
                                              gScreenCapture.Width, gScreenCapture.Height);
    if (EFI_ERROR(status)) {
        // The file is ours and incomplete: it goes, so that no broken picture is left behind.
        EFI_FILE_PROTOCOL* handle = file.release();
        if (EFI_ERROR(handle->Delete(handle))) {
            // Delete closes the handle even when it cannot remove the file.
        }
        return EFI_VOLUME_FULL;
    }
    DebugConsoleLineHex("capture: picture saved, bytes ",
                        sizeof(CAPTURE_BMP_HEADER) + gScreenCapture.Pixels.size() * 4);
    return EFI_SUCCESS;
}

std::u16string SavedText(const std::u16string& fileName)
{
    std::u16string text = EngineString(STR_CAPTURE_SAVED_IN) + u" " + fileName;
    if (text.size() > FILE_NAME_CHARACTERS) {
        text.resize(FILE_NAME_CHARACTERS);
    }
    return text;
}

void ReportSave(EFI_STATUS status, const std::u16string& fileName)
{
    switch (status) {
    case EFI_SUCCESS:
        TellUser(STR_CAPTURE_SUCCEEDED, SavedText(fileName));
        break;
    case EFI_WRITE_PROTECTED:
        TellUser(STR_CAPTURE_FAILED, EngineString(STR_CAPTURE_NOT_WRITABLE));
        break;
    default:
        TellUser(STR_CAPTURE_FAILED, EngineString(STR_CAPTURE_OUT_OF_SPACE));
        break;
    }
}

} // namespace

std::u16string CaptureFileName(const std::u16string& volume, const EFI_TIME& time)
{
    CHAR16 name[FILE_NAME_CHARACTERS + 1] = {};
    (void)SPrintWide(name, FILE_NAME_CHARACTERS + 1, u"%s%02d%02d%02d%02d%02d%02d.BMP", volume.c_str(),
                     static_cast<int>(time.Year >= 2000 ? time.Year - 2000 : 0) % 100, time.Month, time.Day, time.Hour,
                     time.Minute, time.Second);
    return name;
}

EFI_STATUS WriteCaptureBmp(EFI_FILE_PROTOCOL* file, const UINT32* pixels, UINTN pixelCount, UINT32 width, UINT32 height)
{
    if (file == nullptr || pixels == nullptr || width == 0 || height == 0 ||
        static_cast<UINT64>(width) * height != pixelCount ||
        pixelCount > (UINT32_MAX - sizeof(CAPTURE_BMP_HEADER)) / 4) {
        return EFI_INVALID_PARAMETER;
    }
    const UINTN imageBytes = pixelCount * sizeof(UINT32);
    const UINTN fileBytes = sizeof(CAPTURE_BMP_HEADER) + imageBytes;
    CPoolBuffer<UINT8> image;
    if (!image.AllocateZeroed(fileBytes)) {
        return EFI_OUT_OF_RESOURCES;
    }
    CAPTURE_BMP_HEADER header{};
    header.Signature[0] = 'B';
    header.Signature[1] = 'M';
    header.FileSize = static_cast<UINT32>(fileBytes);
    header.PixelOffset = sizeof(CAPTURE_BMP_HEADER);
    header.InfoSize = INFO_HEADER_SIZE;
    header.Width = static_cast<INT32>(width);
    header.Height = static_cast<INT32>(height);
    header.Planes = 1;
    header.BitsPerPixel = BITS_PER_PIXEL;
    header.ImageSize = static_cast<UINT32>(imageBytes);
    std::memcpy(image.Get(), &header, sizeof(header));
    const UINTN rowBytes = static_cast<UINTN>(width) * sizeof(UINT32);
    UINT8* to = image.Get() + sizeof(header);
    for (UINT32 row = height; row-- > 0; to += rowBytes) {
        std::memcpy(to, pixels + static_cast<UINTN>(row) * width, rowBytes);
    }
    const UINTN written = WriteWholeUsbFile(file, image.Get(), fileBytes);
    if (written != fileBytes) {
        return EFI_VOLUME_FULL;
    }
    return file->Flush(file);
}

void SaveScreenCaptureBmp(GUI_NODE_DATA*, void* index)
{
    const INT32 chosen = index != nullptr ? *static_cast<const INT32*>(index) : FILL_ROWS;
    if (chosen == FILL_ROWS) {
        return; // the rows are made with the page, one per USB volume
    }
    if (chosen == ESCAPE_ON_LIST) {
        CloseCaptureDrivePage(nullptr, nullptr);
        return;
    }
    if (chosen < 0 || static_cast<UINT64>(chosen) >= gUsbVolumes.UsbVolumeCount ||
        static_cast<size_t>(chosen) >= gUsbVolumes.UsbNames.size()) {
        return;
    }
    DebugConsoleLineHex("capture: saving on USB volume ", static_cast<UINT64>(chosen));
    std::u16string fileName;
    const EFI_STATUS status = SaveOnVolume(static_cast<UINT64>(chosen), fileName);
    ReturnToCapturedPage();
    ReportSave(status, fileName);
    FreeUsbFileSystemList();
    ReturnToCapturedPage();
}

void CloseCaptureDrivePage(GUI_NODE_DATA*, void*)
{
    FreeUsbFileSystemList();
    ReturnToCapturedPage();
}

EFI_STATUS HotKeyScreenCapture(UINTN, UINTN, UINTN)
{
    GUI_NODE* current = GetLastShownPage();
    if (gScreenCapture.Busy || (current != nullptr && current == gScreenCapture.Page)) {
        return EFI_SUCCESS;
    }
    // Showing a page may hand the pressed key to the hot keys once more: one capture at a time.
    gScreenCapture.Busy = true;
    const EFI_STATUS status = CaptureScreen(current);
    gScreenCapture.Busy = false;
    return status;
}

namespace {

EFI_STATUS CaptureScreen(GUI_NODE* current)
{
    DebugConsoleLine("capture: screen capture asked");
    gScreenCapture.CapturedPage = current;
    gScreenCapture.CapturedFocus = gReturnFocus;
    if (EFI_ERROR(ListUsbFileSystems()) || gUsbVolumes.UsbVolumeCount == 0) {
        FreeUsbFileSystemList();
        DebugConsoleLine("capture: no USB stick");
        TellNoStick();
        if (GetLastShownPage() != current) {
            ReturnToCapturedPage();
        }
        return EFI_SUCCESS;
    }
    // The picture is taken before anything of the drive page is drawn.
    if (!KeepScreen()) {
        FreeUsbFileSystemList();
        return EFI_SUCCESS;
    }
    TearDownPage();
    if (!BuildCaptureDrivePage()) {
        FreeUsbFileSystemList();
        // The picture is kept nowhere: the user is told rather than left waiting for the page.
        DebugConsoleLine("capture: drive page not built");
        TellUser(STR_CAPTURE_FAILED, u"");
        if (GetLastShownPage() != current) {
            ReturnToCapturedPage();
        }
        return EFI_OUT_OF_RESOURCES;
    }
    // Esc on the page goes where the page's root sends it: back to the page of the capture.
    gReturnPageNode = gScreenCapture.CapturedPage;
    gReturnFocus = gScreenCapture.CapturedFocus;
    ShowPopupPage(gScreenCapture.Page, nullptr, ShowDriveNames);
    DebugConsoleLineHex("capture: drive page shown, USB volumes ", gUsbVolumes.UsbVolumeCount);
    return EFI_SUCCESS;
}

} // namespace

void StartScreenCapture()
{
    SetHotKeyHandler(HOT_KEY_SCREEN_CAPTURE, HotKeyScreenCapture);
}

void EndScreenCapture()
{
    SetHotKeyHandler(HOT_KEY_SCREEN_CAPTURE, nullptr);
    TearDownPage();
    gScreenCapture = SCREEN_CAPTURE_STATE{};
}
