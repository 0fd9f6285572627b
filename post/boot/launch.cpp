#include "post/boot/launch.h"

#include "debug_console.h"
#include "efi_globals.h"
#include "engine/hooks/hooks.h"
#include "engine/library/device_path.h"
#include "engine/library/lookups.h"
#include "engine/library/nvram.h"
#include "engine/library/pool.h"
#include "engine/library/signal.h"
#include "engine/strings/hii_strings.h"
#include "pool_buffer.h"
#include "post/boot/boot_flow.h"
#include "post/boot/boot_options.h"
#include "post/boot/device_path_nodes.h"
#include "post/boot/driver_health.h"
#include "post/boot/legacy_groups.h"
#include "post/boot/usb_boot_handle.h"
#include "post/console/post_screen.h"
#include "post/logo/boot_logo.h"
#include "post/post_services.h"
#include "post/post_state.h"
#include "textui/boxes/message_box.h"
#include "textui/drive_security/hdd_unlock.h"
#include "textui/screen/screen_buffer.h"
#include "uefi/protocols/firmware_volume2.h"
#include "uefi/protocols/loaded_image.h"
#include "uefi/protocols/simple_file_system.h"
#include "vendor/console_control.h"
#include "vendor/legacy_bios.h"

namespace {

inline constexpr EFI_GUID READY_TO_BOOT_EVENT_GROUP = {
    0x7CE88FB3, 0x4BD7, 0x4679, {0x87, 0xA8, 0xA8, 0xD8, 0xDE, 0xE5, 0x0D, 0x2B}};
inline constexpr EFI_GUID BEFORE_IMAGE_START_GUID = {
    0x3677770F, 0xEFB2, 0x43B2, {0xB8, 0xAE, 0xB3, 0x02, 0xE9, 0x60, 0x48, 0x82}};
inline constexpr EFI_GUID AFTER_IMAGE_START_GUID = {
    0x8C12A959, 0x70BC, 0x4362, {0xB4, 0x37, 0xB8, 0x05, 0x14, 0xA1, 0x91, 0x6E}};

// A shell started from a boot option installs one of these.
inline constexpr EFI_GUID SHELL_PROTOCOL_GUIDS[] = {
    {0x47C7B223, 0xC42A, 0x11D2, {0x8E, 0x57, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}},
    {0x6302D008, 0x7F9B, 0x4F30, {0x87, 0xAC, 0x60, 0xC9, 0xFE, 0xF5, 0xDA, 0x4E}},
};
constexpr UINTN SHELL_TEXT_MODE = 3;

constexpr EFI_STRING_ID STRING_SECURE_BOOT_VIOLATION = 126;
constexpr EFI_STRING_ID STRING_SECURE_BOOT_VIOLATION_TEXT = 127;
constexpr EFI_STRING_ID STRING_OK = 56;
constexpr UINT32 BOX_STYLE_WHITE_ON_RED = 5;
constexpr UINT8 TEXT_ATTRIBUTE_DEFAULT = 0x07;

constexpr UINT32 STATUS_BOOT_LAUNCH = 0x03051001;
constexpr UINT32 STATUS_BOOT_LOAD_FAILED = 0x03051002;
constexpr UINT32 STATUS_BOOT_START_FAILED = 0x03051003;
constexpr UINT32 STATUS_ERROR_MAJOR = 0x80000002;

inline constexpr CHAR16 REMOVABLE_MEDIA_FILE[] = u"\\EFI\\BOOT\\BOOTX64.EFI";
inline constexpr CHAR16 BOOT_CURRENT_NAME[] = u"BootCurrent";

// Offsets in a hard-drive media node.
constexpr size_t HD_PARTITION_NUMBER_AT = 4;
constexpr size_t HD_SIGNATURE_AT = 24;
constexpr size_t HD_SIGNATURE_SIZE = 16;
constexpr size_t HD_SIGNATURE_TYPE_AT = 41;
constexpr size_t HD_NODE_SIZE = 42;

void EFIAPI IgnoreEvent(EFI_EVENT, void*) {}

// The arrival events of the two shell protocols while a boot option runs; NULL when closed.
EFI_EVENT gShellWatch[2] = {nullptr, nullptr};

void StopShellWatch()
{
    for (EFI_EVENT& event : gShellWatch) {
        if (event != nullptr) {
            (void)gBS->CloseEvent(event);
            event = nullptr;
        }
    }
}

// A shell started from the boot option: it gets a clear text screen of its own, once.
void EFIAPI OnShellStarted(EFI_EVENT, void*)
{
    InvalidateBootLogoTable();
    ClearGraphicsScreen();
    if (gST->ConOut != nullptr) {
        (void)gST->ConOut->ClearScreen(gST->ConOut);
        (void)gST->ConOut->EnableCursor(gST->ConOut, TRUE);
    }
    StopShellWatch();
    if (gST->ConOut != nullptr) {
        (void)gST->ConOut->SetMode(gST->ConOut, SHELL_TEXT_MODE);
    }
}

void StartShellWatch()
{
    StopShellWatch();
    for (size_t i = 0; i < std::size(SHELL_PROTOCOL_GUIDS); ++i) {
        void* registration = nullptr;
        if (EFI_ERROR(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, OnShellStarted, nullptr, &gShellWatch[i]))) {
            gShellWatch[i] = nullptr;
            continue;
        }
        if (EFI_ERROR(gBS->RegisterProtocolNotify(&SHELL_PROTOCOL_GUIDS[i], gShellWatch[i], &registration))) {
            (void)gBS->CloseEvent(gShellWatch[i]);
            gShellWatch[i] = nullptr;
        }
    }
}

EFI_STATUS SignalReadyToBoot()
{
    EFI_EVENT event = nullptr;
    const EFI_STATUS status =
        gBS->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, IgnoreEvent, nullptr, &READY_TO_BOOT_EVENT_GROUP, &event);
    if (EFI_ERROR(status)) {
        return status;
    }
    (void)gBS->SignalEvent(event); // the group's members have been told; ours does nothing
    (void)gBS->CloseEvent(event);
    return EFI_SUCCESS;
}

bool SameHardDriveNode(std::span<const UINT8> a, std::span<const UINT8> b)
{
    if (a.size() < HD_NODE_SIZE || b.size() < HD_NODE_SIZE) {
        return false;
    }
    for (size_t i = 0; i < sizeof(UINT32); ++i) {
        if (a[HD_PARTITION_NUMBER_AT + i] != b[HD_PARTITION_NUMBER_AT + i]) {
            return false;
        }
    }
    for (size_t i = 0; i < HD_SIGNATURE_SIZE; ++i) {
        if (a[HD_SIGNATURE_AT + i] != b[HD_SIGNATURE_AT + i]) {
            return false;
        }
    }
    return a[HD_SIGNATURE_TYPE_AT] == b[HD_SIGNATURE_TYPE_AT];
}

bool IsHardDriveNode(const DEVICE_PATH_NODE& node)
{
    return node.Type == MEDIA_DEVICE_PATH && node.SubType == MEDIA_HARDDRIVE_DP;
}

std::span<const UINT8> DevicePathOfHandle(EFI_HANDLE handle)
{
    void* path = nullptr;
    if (EFI_ERROR(gBS->HandleProtocol(handle, &EFI_DEVICE_PATH_PROTOCOL_GUID, &path)) || path == nullptr) {
        return {};
    }
    const UINTN size = DevicePathLength(static_cast<EFI_DEVICE_PATH_PROTOCOL*>(path));
    return {static_cast<const UINT8*>(path), size};
}

// A boot refused by the security policy is told, on the text screen, until the user answers.
void ShowSecurityViolationBox()
{
    DebugConsoleLine("post: boot refused by the security policy");
    SetTextModeToScreenSize();
    ClearScreen(TEXT_ATTRIBUTE_DEFAULT);
    CPoolBuffer<CHAR16> title(GetHiiString(ENGINE_PACKAGE_LIST, STRING_SECURE_BOOT_VIOLATION, nullptr));
    CPoolBuffer<CHAR16> text(GetHiiString(ENGINE_PACKAGE_LIST, STRING_SECURE_BOOT_VIOLATION_TEXT, nullptr));
    if (!title || !text) {
        return;
    }
    const EFI_STRING_ID ok = STRING_OK;
    UINT8 selection = 0;
    const EFI_STATUS shown =
        gPostServices.ShowPostMessageBoxEx(title.Get(), text.Get(), nullptr, BOX_STYLE_WHITE_ON_RED,
                                           MESSAGE_BOX_OPTIONS, &ok, 1, nullptr, 0, &selection, nullptr);
    DebugConsoleLineHex("post: security box answered ", shown);
}

void ShowBootSecurityMessage(EFI_STATUS status)
{
    if (status == EFI_SECURITY_VIOLATION) {
        ShowSecurityViolationBox();
    }
}

// The same over the logo, for a refused image load; the logo is gone afterwards.
void ShowBootSecurityMessageOverLogo(EFI_STATUS status)
{
    if (status != EFI_SECURITY_VIOLATION && status != EFI_ACCESS_DENIED) {
        return;
    }
    const UINT64 previous = gPostState;
    gPostState = POST_STATE_SETUP_RUNNING;
    ShowSecurityViolationBox();
    InvalidateBootLogoTable();
    gPostState = previous;
}

struct LOADED_IMAGE {
    EFI_HANDLE Handle = nullptr;
    EFI_STATUS Status = EFI_NOT_FOUND;
};

LOADED_IMAGE LoadFromPath(std::span<const UINT8> path)
{
    LOADED_IMAGE image{};
    EFI_DEVICE_PATH_PROTOCOL* copy = DuplicateDevicePathBytes(path);
    if (copy == nullptr) {
        image.Status = EFI_OUT_OF_RESOURCES;
        return image;
    }
    image.Status = gBS->LoadImage(TRUE, gImageHandle, copy, nullptr, 0, &image.Handle);
    ShowBootSecurityMessageOverLogo(image.Status);
    // An image refused by the security policy may still have been loaded: let it go.
    if (EFI_ERROR(image.Status) && image.Handle != nullptr) {
        (void)gBS->UnloadImage(image.Handle);
        image.Handle = nullptr;
    }
    (void)FreeAndClear(&copy);
    return image;
}

// The removable-media file of the file system's volume, loaded.
LOADED_IMAGE LoadRemovableMediaFileOn(EFI_HANDLE fileSystem)
{
    LOADED_IMAGE image{};
    EFI_DEVICE_PATH_PROTOCOL* filePath = BuildFilePathDevicePath(fileSystem, REMOVABLE_MEDIA_FILE);
    if (filePath == nullptr) {
        image.Status = EFI_OUT_OF_RESOURCES;
        return image;
    }
    image = LoadFromPath({reinterpret_cast<const UINT8*>(filePath), DevicePathLength(filePath)});
    (void)FreeAndClear(&filePath);
    return image;
}

// The removable-media file of the file system that the whole path names, or of the USB
// device that a class or WWID path describes.
LOADED_IMAGE LoadRemovableMediaFile(std::span<const UINT8> path)
{
    LOADED_IMAGE image{};
    if (IsUsbDescriptionPath(path)) {
        const EFI_HANDLE usbFileSystem = FindUsbBootHandle(path);
        return usbFileSystem != nullptr ? LoadRemovableMediaFileOn(usbFileSystem) : image;
    }
    EFI_DEVICE_PATH_PROTOCOL* copy = DuplicateDevicePathBytes(path);
    if (copy == nullptr) {
        image.Status = EFI_OUT_OF_RESOURCES;
        return image;
    }
    EFI_DEVICE_PATH_PROTOCOL* remaining = copy;
    EFI_HANDLE fileSystem = nullptr;
    const EFI_STATUS located = gBS->LocateDevicePath(&EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, &remaining, &fileSystem);
    const bool whole = !EFI_ERROR(located) && IsDevicePathEndNode(remaining);
    (void)FreeAndClear(&copy);
    return whole ? LoadRemovableMediaFileOn(fileSystem) : image;
}

LOADED_IMAGE LoadWithFallbacks(std::span<const UINT8> path)
{
    std::vector<UINT8> expanded;
    const auto first = FirstDevicePathNode(path);
    if (first && IsHardDriveNode(*first)) {
        expanded = ExpandHardDrivePath(path);
        if (!expanded.empty()) {
            path = expanded;
        }
    }
    LOADED_IMAGE image = LoadFromPath(path);
    // A device that its driver reports unhealthy may load once repaired.
    if (EFI_ERROR(image.Status) && !EFI_ERROR(ConnectDevicePathController(path))) {
        image = LoadFromPath(path);
    }
    if (EFI_ERROR(image.Status)) {
        image = LoadRemovableMediaFile(path);
    }
    return image;
}

void HandOverLoadOptions(EFI_HANDLE image, std::span<const UINT8> optionalData)
{
    void* interface = nullptr;
    if (optionalData.empty() || EFI_ERROR(gBS->HandleProtocol(image, &EFI_LOADED_IMAGE_PROTOCOL_GUID, &interface))) {
        return;
    }
    auto* loaded = static_cast<EFI_LOADED_IMAGE_PROTOCOL*>(interface);
    // Borrowed: the option record outlives the started image.
    loaded->LoadOptions = const_cast<UINT8*>(optionalData.data());
    loaded->LoadOptionsSize = UINT32(optionalData.size());
}

void ResetConsoleAfterFailedImage()
{
    if (gST->ConOut == nullptr) {
        return;
    }
    (void)gST->ConOut->EnableCursor(gST->ConOut, FALSE);
    (void)gST->ConOut->SetAttribute(gST->ConOut, EfiTextAttribute(EFI_WHITE, EFI_BLACK));
    (void)gST->ConOut->ClearScreen(gST->ConOut);
}

EFI_STATUS StartLoadedImage(EFI_HANDLE image, std::span<const UINT8> optionalData, bool report)
{
    if (gST->ConOut != nullptr) {
        (void)gST->ConOut->EnableCursor(gST->ConOut, FALSE);
    }
    HandOverLoadOptions(image, optionalData);
    RunHook(HOOK_BEFORE_EFI_BOOT, EmptyMethod);
    RestoreLogoResolution();
    (void)SignalGuidEvent(&BEFORE_IMAGE_START_GUID);
    StartShellWatch();
    const EFI_STATUS status = gBS->StartImage(image, nullptr, nullptr);
    StopShellWatch();
    RunHook(HOOK_AFTER_EFI_BOOT, EmptyMethod);
    (void)SignalGuidEvent(&AFTER_IMAGE_START_GUID);
    ClearGraphicsScreen();
    if (EFI_ERROR(status)) {
        if (report) {
            (void)ReportStatus(STATUS_ERROR_MAJOR, STATUS_BOOT_START_FAILED);
        }
        ResetConsoleAfterFailedImage();
        RedrawPostScreenLater();
    } else {
        InvalidateBootLogoTable();
    }
    return status;
}

// A legacy boot runs in text mode: the logo and its table go first.
void LeaveGraphicsForLegacyBoot()
{
    EFI_CONSOLE_CONTROL_SCREEN_MODE mode = EfiConsoleControlScreenText;
    if (gConsoleControl != nullptr && !EFI_ERROR(gConsoleControl->GetMode(gConsoleControl, &mode, nullptr, nullptr)) &&
        mode != EfiConsoleControlScreenText) {
        (void)gConsoleControl->SetMode(gConsoleControl, EfiConsoleControlScreenText);
        InvalidateBootLogoTable();
    }
}

EFI_STATUS LaunchLegacyPath(std::span<const UINT8> path)
{
    LeaveGraphicsForLegacyBoot();
    RunHook(HOOK_BEFORE_LEGACY_BOOT, EmptyMethod);
    RemoveBootLogoTable();
    LEGACY_BIOS_PROTOCOL* bios = LocateLegacyBios();
    EFI_STATUS status = EFI_UNSUPPORTED;
    if (bios != nullptr) {
        // Returns only when the device did not boot.
        status = bios->LegacyBoot(bios, const_cast<UINT8*>(path.data()), 0, nullptr);
    }
    if (EFI_ERROR(status)) {
        ShowBootSecurityMessage(status);
    }
    DebugConsoleLineHex("post: legacy boot returned ", status);
    RunHook(HOOK_AFTER_LEGACY_BOOT, EmptyMethod);
    (void)SignalGuidEvent(&AFTER_IMAGE_START_GUID);
    return status;
}

// The fast flow: the platform boots the first option itself.
EFI_STATUS LaunchWithFastBoot(std::span<const UINT8> path)
{
    if (IsLegacyDevicePath(path)) {
        RunHook(HOOK_BEFORE_LEGACY_BOOT, EmptyMethod);
        RemoveBootLogoTable();
    } else {
        RunHook(HOOK_BEFORE_EFI_BOOT, EmptyMethod);
        StopShellWatch();
        RestoreLogoResolution();
        (void)SignalGuidEvent(&BEFORE_IMAGE_START_GUID);
        StartShellWatch();
    }
    void* interface = nullptr;
    EFI_STATUS status = EFI_UNSUPPORTED;
    if (!EFI_ERROR(gBS->LocateProtocol(&PLATFORM_FAST_BOOT_PROTOCOL_GUID, nullptr, &interface)) &&
        interface != nullptr) {
        status = static_cast<PLATFORM_FAST_BOOT_PROTOCOL*>(interface)->Boot();
    }
    (void)SignalGuidEvent(&AFTER_IMAGE_START_GUID);
    return status;
}

} // namespace

std::vector<UINT8> ExpandHardDrivePath(std::span<const UINT8> shortPath)
{
    const auto first = FirstDevicePathNode(shortPath);
    if (!first || !IsHardDriveNode(*first)) {
        return {};
    }
    UINTN count = 0;
    EFI_HANDLE* handles = nullptr;
    if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &EFI_DEVICE_PATH_PROTOCOL_GUID, nullptr, &count, &handles))) {
        return {};
    }
    std::vector<UINT8> expanded;
    for (UINTN i = 0; i < count && expanded.empty(); ++i) {
        const std::span<const UINT8> path = DevicePathOfHandle(handles[i]);
        CDevicePathWalker walker(path);
        std::optional<DEVICE_PATH_NODE> last;
        size_t lastOffset = 0;
        while (auto node = walker.Next()) {
            lastOffset = walker.Offset() - node->Bytes.size();
            last = node;
        }
        if (walker.Damaged() || !last || !IsHardDriveNode(*last) || !SameHardDriveNode(last->Bytes, first->Bytes)) {
            continue;
        }
        const size_t handleNodes = lastOffset + last->Bytes.size();
        expanded.assign(path.begin(), path.begin() + handleNodes);
        const auto rest = shortPath.subspan(first->Bytes.size());
        expanded.insert(expanded.end(), rest.begin(), rest.end());
    }
    (void)FreeAndClear(&handles);
    return expanded;
}

EFI_STATUS LaunchBootOption(std::span<const UINT8> path, std::span<const UINT8> optionalData, bool report)
{
    const UINT64 previousState = gPostState;
    gPostState = POST_STATE_BOOTING;
    EFI_STATUS status = SignalReadyToBoot();
    if (EFI_ERROR(status)) {
        gPostState = previousState;
        return status;
    }
    KeepBootLogoTableTheOnlyOne();
    (void)ReportStatus(EFI_PROGRESS_CODE, STATUS_BOOT_LAUNCH);
    NotifyHddSecurityDevices();
    if (gBootFlow == BOOT_FLOW_FIRST_OPTION) {
        return LaunchWithFastBoot(path); // the state stays "booting": the platform has the boot
    }
    LimitScreenToConsole();

    if (IsLegacyDevicePath(path)) {
        status = LaunchLegacyPath(path);
        gPostState = previousState;
        return status;
    }
    const EFI_TPL found = gBS->RaiseTPL(TPL_HIGH_LEVEL);
    gBS->RestoreTPL(TPL_APPLICATION);

    const LOADED_IMAGE image = LoadWithFallbacks(path);
    if (EFI_ERROR(image.Status)) {
        if (report) {
            (void)ReportStatus(STATUS_ERROR_MAJOR, STATUS_BOOT_LOAD_FAILED);
        }
        status = image.Status;
    } else {
        status = StartLoadedImage(image.Handle, optionalData, report);
    }
    gPostState = previousState;
    if (found > TPL_APPLICATION) {
        (void)gBS->RaiseTPL(found);
    }
    return status;
}

EFI_STATUS BootOptionByNumber(UINT16 number, std::span<const UINT16> orderTail)
{
    const BOOT_OPTION* option = FindBootOption(number);
    if (option == nullptr) {
        return EFI_NOT_FOUND;
    }
    // Volatile: the booted program reads which option started it.
    (void)gRT->SetVariable(BOOT_CURRENT_NAME, &EFI_GLOBAL_VARIABLE_GUID,
                           EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS, sizeof(number), &number);
    if (gBootFlow != BOOT_FLOW_FIRST_OPTION) {
        // Without a legacy BIOS there is nothing to give priorities to.
        (void)PrioritizeLegacyBootOptions(*option, orderTail);
    }
    DebugConsoleLineHex("post: booting option ", number);
    const EFI_STATUS status = LaunchBootOption(option->FilePaths, option->OptionalData, true);
    DebugConsoleLineHex("post: boot option returned ", status);
    (void)gRT->SetVariable(BOOT_CURRENT_NAME, &EFI_GLOBAL_VARIABLE_GUID, 0, 0, nullptr);
    return status;
}

EFI_STATUS LaunchDevicePath(const CHAR16* filePath)
{
    UINTN count = 0;
    EFI_HANDLE* handles = nullptr;
    EFI_STATUS status =
        gBS->LocateHandleBuffer(ByProtocol, &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, nullptr, &count, &handles);
    if (EFI_ERROR(status)) {
        return status;
    }
    status = EFI_NOT_FOUND;
    for (UINTN i = 0; i < count && EFI_ERROR(status); ++i) {
        EFI_DEVICE_PATH_PROTOCOL* path = BuildFilePathDevicePath(handles[i], filePath);
        if (path != nullptr) {
            status = LaunchBootOption({reinterpret_cast<const UINT8*>(path), DevicePathLength(path)}, {}, false);
            (void)FreeAndClear(&path);
        }
    }
    (void)FreeAndClear(&handles);
    return status;
}

EFI_STATUS LaunchFvFile(const EFI_GUID& file)
{
    UINTN count = 0;
    EFI_HANDLE* handles = nullptr;
    if (EFI_ERROR(
            gBS->LocateHandleBuffer(ByProtocol, &EFI_FIRMWARE_VOLUME2_PROTOCOL_GUID, nullptr, &count, &handles))) {
        return EFI_UNSUPPORTED;
    }
    EFI_STATUS status = EFI_UNSUPPORTED;
    bool tried = false;
    for (UINTN i = 0; i < count && (!tried || EFI_ERROR(status)); ++i) {
        const std::span<const UINT8> volumePath = DevicePathOfHandle(handles[i]);
        if (volumePath.empty()) {
            continue;
        }
        MEDIA_FW_VOL_FILEPATH_DEVICE_PATH node{};
        node.Header = {MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_FILE_DP, {UINT8(sizeof(node)), UINT8(sizeof(node) >> 8)}};
        node.FvFileName = file;
        EFI_DEVICE_PATH_PROTOCOL* path =
            AppendDevicePathNode(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(volumePath.data()), &node.Header);
        if (path == nullptr) {
            continue;
        }
        tried = true;
        status = LaunchBootOption({reinterpret_cast<const UINT8*>(path), DevicePathLength(path)}, {}, false);
        (void)FreeAndClear(&path);
    }
    (void)FreeAndClear(&handles);
    return status;
}
