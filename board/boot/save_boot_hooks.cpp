#include "board/boot/save_boot_hooks.h"

#include <cstring>

#include "board/info/board_info.h"
#include "efi_globals.h"
#include "engine/library/device_path.h"
#include "engine/library/format.h"
#include "engine/library/lookups.h"
#include "engine/library/pool.h"
#include "engine/library/signal.h"
#include "engine/library/wide_string.h"
#include "engine/variables/variable_cache.h"
#include "hardware.h"
#include "pool_buffer.h"
#include "post/exit/exit_actions.h"
#include "uefi/protocols/block_io.h"
#include "uefi/protocols/simple_file_system.h"
#include "vendor/board_variables.h"
#include "vendor/boot_hooks.h"
#include "volume_file.h"

namespace {

constexpr const CHAR16* VGA_NOT_FOUND_NAME = u"VgaNotFoundFlag";
constexpr const CHAR16* FORCE_CSM_NAME = u"ForceCsmEnable";
constexpr const CHAR16* SAVE_COUNT_NAME = u"SetUpdateCountVar";
constexpr EFI_GUID SAVE_COUNT_GUID = {0x81C76078, 0xBFDE, 0x4368, {0x97, 0x90, 0x57, 0x09, 0x14, 0xC0, 0x1A, 0x65}};
constexpr const CHAR16* EXIT_FLAG_NAME = u"Exitflag";
constexpr EFI_GUID EXIT_FLAG_GUID = {0x01FA319E, 0xC36C, 0x4F19, {0x9D, 0x9D, 0xD0, 0x29, 0x0D, 0xBE, 0xE9, 0x28}};
constexpr const CHAR16* PCR_BITMAP_NAME = u"PCRBitmap";
constexpr EFI_GUID PCR_BITMAP_GUID = {0x70FFF0FF, 0xA543, 0x45B9, {0x8B, 0xE3, 0x1B, 0xDB, 0x90, 0x41, 0x20, 0x80}};
constexpr UINTN PCR_BITMAP_SIZE = 20;
constexpr const CHAR16* DEFAULT_BOOT_ORDER_NAME = u"DefaultBootOrder";
constexpr EFI_GUID DEFAULT_BOOT_ORDER_GUID = {
    0x45CF35F6, 0x0D6E, 0x4D04, {0x85, 0x6A, 0x03, 0x70, 0xA5, 0xB1, 0x6F, 0x53}};
constexpr const CHAR16* DEFAULT_LEGACY_ORDER_NAME = u"DefaultLegacyDevOrder";
constexpr EFI_GUID DEFAULT_LEGACY_ORDER_GUID = {
    0x3C4EAD08, 0x45AE, 0x4315, {0x8D, 0x15, 0xA6, 0x0E, 0xAA, 0x8C, 0xAF, 0x69}};
constexpr EFI_GUID VENDOR_LOADER_START_GUID = {
    0x3677770F, 0xEFB2, 0x43B2, {0xB4, 0xB8, 0xAE, 0xB3, 0x02, 0xE9, 0x60, 0x48}};

constexpr EFI_GUID ACPI_20_TABLE_GUID = {0x8868E871, 0xE4F1, 0x11D3, {0xBC, 0x22, 0x00, 0x80, 0xC7, 0x3C, 0x88, 0x81}};
constexpr EFI_GUID ACPI_10_TABLE_GUID = {0xEB9D2D30, 0x2D88, 0x11D3, {0x9A, 0x16, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
constexpr EFI_GUID SMBIOS_TABLE_GUID = {0xEB9D2D31, 0x2D88, 0x11D3, {0x9A, 0x16, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
constexpr UINTN RSDP_REVISION_OFFSET = 15;
constexpr UINTN RSDP_V1_SIZE = 20;
constexpr UINTN RSDP_V2_SIZE = 36;
constexpr UINTN SMBIOS_ENTRY_SIZE = 31;
constexpr UINTN LEGACY_ALIGNMENT = 16;
constexpr UINT8 LEGACY_MARKER[] = {'I', 'F', 'E', '$', 0};

constexpr UINT8 CSM_AUTOMATIC = 0;
constexpr UINT8 CSM_ENABLED = 1;
constexpr UINT8 CSM_DISABLED = 2;
constexpr UINT8 CSM_AUTOMATIC_POLICIES[SetupCsmPolicyCount] = {0, 5, 5, 2, 5};

constexpr UINT64 TPM_PRESENCE_ADDRESS = 0xFED40000;
constexpr UINT8 TPM_ABSENT_VALUE = 0xFF;
constexpr UINT32 SETUP_VARIABLE_INDEX = 0;
constexpr UINTN TCG_TPM_ABSENT = 0xFF;
constexpr UINTN TCG_PCR_BANK = 0xFE;

// Engine variable 0 offset, and where its value comes from: a TPM record byte, the absent
// flag, or a PCR bank bit.
struct TPM_SETTING {
    UINTN Offset;
    UINTN Source;
    UINT8 BankBit;
};
constexpr TPM_SETTING TPM_SETTINGS[] = {
    {0x14, 0x13, 0},
    {0x11, 3, 0},
    {0x09, 4, 0},
    {0x10, 8, 0},
    {0x0A, 9, 0},
    {0x0B, 10, 0},
    {0x0C, 11, 0},
    {0x0E, 12, 0},
    {0x0F, 13, 0},
    {0x13, 14, 0},
    {0x12, TCG_TPM_ABSENT, 0},
    {0x19, 0x17, 0},
    {0x1C, TCG_PCR_BANK, 0x01},
    {0x1D, TCG_PCR_BANK, 0x02},
    {0x1E, TCG_PCR_BANK, 0x04},
    {0x1F, TCG_PCR_BANK, 0x08},
    {0x20, TCG_PCR_BANK, 0x10},
};

constexpr UINT32 SYSTEM_CONFIGURATION_MSR = 0xC0010010;
constexpr UINT64 FIXED_RANGE_DRAM_BITS = (1ULL << 18) | (1ULL << 19);
constexpr UINT32 FIXED_RANGE_MTRRS[] = {0x26E, 0x26F, 0x26C, 0x26D};
constexpr UINT64 FIXED_RANGE_READ_WRITE_DRAM = 0x1818181818181818ULL;

constexpr const CHAR16* LOADER_PREFIX = u"EFI\\";
constexpr const CHAR16* LOADER_SUFFIX = u"\\Boot\\bootmgfw.efi";
constexpr UINTN LOADER_PATH_CHARS = 160;

struct CSM_WATCH {
    EFI_EVENT Event;
    void* Registration;
    UINT8 EntryState;
    bool ForceCsm;
};
CSM_WATCH gCsmWatch = {nullptr, nullptr, CSM_ENABLED, false};

LEGACY_REGION_PLACEMENT gRsdpPlacement = {};
bool gRsdpPlaced = false;
UINT64 gSavedFixedRanges[std::size(FIXED_RANGE_MTRRS)] = {};

template <typename T>
T* Locate(const EFI_GUID& guid, EFI_STATUS* status = nullptr)
{
    void* interface = nullptr;
    const EFI_STATUS located = gBS->LocateProtocol(&guid, nullptr, &interface);
    if (status != nullptr) {
        *status = located;
    }
    return EFI_ERROR(located) ? nullptr : static_cast<T*>(interface);
}

// A variable exists when a one-byte read finds it, whatever its size.
bool VariableExists(const CHAR16* name, const EFI_GUID& guid)
{
    UINT8 byte = 0;
    UINTN size = sizeof(byte);
    const EFI_STATUS status = gRT->GetVariable(name, &guid, nullptr, &size, &byte);
    return status == EFI_SUCCESS || status == EFI_BUFFER_TOO_SMALL;
}

// Stock firmware refuses a delete with attributes: attributes 0, size 0.
void DeleteVariable(const CHAR16* name, const EFI_GUID& guid)
{
    (void)gRT->SetVariable(name, &guid, 0, 0, nullptr);
}

// A fixed-size read into a zeroed buffer; false unless the variable has exactly that size.
bool ReadFixedVariable(const CHAR16* name, const EFI_GUID& guid, void* buffer, UINTN size)
{
    std::memset(buffer, 0, size);
    UINTN read = size;
    if (EFI_ERROR(gRT->GetVariable(name, &guid, nullptr, &read, buffer)) || read != size) {
        std::memset(buffer, 0, size);
        return false;
    }
    return true;
}

UINT8 StoredCsmState()
{
    UINT8 setup[BOARD_SETUP_SIZE];
    if (!ReadFixedVariable(BOARD_SETUP_NAME, BOARD_SETUP_GUID, setup, sizeof(setup))) {
        return CSM_ENABLED;
    }
    return setup[SetupCsmState];
}

bool IsRemovableVolume(EFI_HANDLE handle)
{
    void* interface = nullptr;
    if (EFI_ERROR(gBS->HandleProtocol(handle, &EFI_BLOCK_IO_PROTOCOL_GUID, &interface))) {
        return true;
    }
    const auto* blocks = static_cast<EFI_BLOCK_IO_PROTOCOL*>(interface);
    return blocks->Media == nullptr || blocks->Media->RemovableMedia;
}

void StartLoaderOn(EFI_HANDLE handle, const CHAR16* path)
{
    CPoolBuffer<EFI_DEVICE_PATH_PROTOCOL> filePath(BuildFilePathDevicePath(handle, path));
    if (filePath.Get() == nullptr) {
        return;
    }
    EFI_HANDLE image = nullptr;
    if (EFI_ERROR(gBS->LoadImage(TRUE, gImageHandle, filePath.Get(), nullptr, 0, &image))) {
        return;
    }
    (void)SignalGuidEvent(&VENDOR_LOADER_START_GUID);
    (void)gBS->StartImage(image, nullptr, nullptr);
}

} // namespace

bool BuildVendorLoaderPath(const CHAR16* directory, CHAR16* path, UINTN pathChars)
{
    const UINTN length = WideStringLengthN(directory, OS_LOADER_DIRECTORY_CHARS);
    if (length == 0 || length >= OS_LOADER_DIRECTORY_CHARS) {
        return false;
    }
    for (UINTN i = 0; i < length; ++i) {
        if (directory[i] == u'\\' || directory[i] == u'/' || directory[i] == u':' ||
            (directory[i] == u'.' && i + 1 < length && directory[i + 1] == u'.')) {
            return false;
        }
    }
    return SPrintWide(path, pathChars, u"%s%s%s", LOADER_PREFIX, directory, LOADER_SUFFIX) > 0 &&
           WideStringLength(path) + 1 < pathChars;
}

EFI_STATUS NotifyOsLoaderHintOnSetup()
{
    EFI_STATUS status = EFI_SUCCESS;
    auto* hint = Locate<OS_LOADER_HINT_PROTOCOL>(OS_LOADER_HINT_PROTOCOL_GUID, &status);
    return hint == nullptr ? status : hint->SetupEntered();
}

EFI_STATUS PrepareCsmSettingsWatch()
{
    DeleteVariable(VGA_NOT_FOUND_NAME, BOARD_SETUP_GUID);
    gCsmWatch.EntryState = StoredCsmState();
    gCsmWatch.ForceCsm = VariableExists(FORCE_CSM_NAME, BOARD_SETUP_GUID);
    // One watch for the life of the driver: it runs at every save, so a second save of the
    // same visit stores the CSM bytes in agreement too.
    if (gCsmWatch.Event != nullptr) {
        return EFI_SUCCESS;
    }
    EFI_STATUS status =
        gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, SyncCsmSettingsOnSave, nullptr, &gCsmWatch.Event);
    if (EFI_ERROR(status)) {
        gCsmWatch.Event = nullptr;
        return status;
    }
    status = gBS->RegisterProtocolNotify(&SAVE_STARTED_GUID, gCsmWatch.Event, &gCsmWatch.Registration);
    if (EFI_ERROR(status)) {
        (void)gBS->CloseEvent(gCsmWatch.Event);
        gCsmWatch.Event = nullptr;
    }
    return status;
}

void EFIAPI SyncCsmSettingsOnSave(EFI_EVENT, void*)
{
    UINT8* setup = FindBoardWorkingVariable(BOARD_SETUP_NAME, BOARD_SETUP_GUID, BOARD_SETUP_SIZE);
    const UINT8* secureBoot =
        FindBoardWorkingVariable(SECURE_BOOT_SETUP_NAME, SECURE_BOOT_SETUP_GUID, SECURE_BOOT_SETUP_SIZE);
    if (setup == nullptr || secureBoot == nullptr) {
        return;
    }
    if (setup[SetupCsmSelection] == CSM_AUTOMATIC) {
        setup[SetupCsmState] = secureBoot[0] == 1 ? CSM_DISABLED : CSM_ENABLED;
        std::memcpy(setup + SetupCsmPolicyFirst, CSM_AUTOMATIC_POLICIES, sizeof(CSM_AUTOMATIC_POLICIES));
        if (gCsmWatch.ForceCsm) {
            setup[SetupCsmState] = CSM_ENABLED;
        }
    } else {
        setup[SetupCsmState] = setup[SetupCsmSelection];
    }
    // Switching the CSM on makes the default boot orders of the UEFI-only boot stale.
    if (gCsmWatch.EntryState == CSM_DISABLED && setup[SetupCsmState] == CSM_ENABLED) {
        DeleteVariable(DEFAULT_BOOT_ORDER_NAME, DEFAULT_BOOT_ORDER_GUID);
        DeleteVariable(DEFAULT_LEGACY_ORDER_NAME, DEFAULT_LEGACY_ORDER_GUID);
    }
}

EFI_STATUS CountSaves()
{
    UINT32 count = 0;
    // A counter of another size is no count of ours: counting starts again.
    if (!ReadFixedVariable(SAVE_COUNT_NAME, SAVE_COUNT_GUID, &count, sizeof(count))) {
        count = 0;
    }
    ++count;
    return gRT->SetVariable(SAVE_COUNT_NAME, &SAVE_COUNT_GUID, EFI_VARIABLE_NV_BS_RT, sizeof(count), &count);
}

EFI_STATUS RestoreTpmSettingsAfterDefaults()
{
    const UINT8* setup = FindBoardWorkingVariable(BOARD_SETUP_NAME, BOARD_SETUP_GUID, BOARD_SETUP_SIZE);
    if (setup == nullptr) {
        return EFI_NOT_FOUND;
    }
    UINT8 bitmap[PCR_BITMAP_SIZE];
    UINTN size = sizeof(bitmap);
    std::memset(bitmap, 0, sizeof(bitmap));
    if (EFI_ERROR(gRT->GetVariable(PCR_BITMAP_NAME, &PCR_BITMAP_GUID, nullptr, &size, bitmap))) {
        bitmap[0] = 0;
    }
    const UINT8 tpmAbsent = setup[SetupTpmDevice] != 0 && MmioRead8(TPM_PRESENCE_ADDRESS) == TPM_ABSENT_VALUE ? 1 : 0;
    EFI_STATUS status = EFI_SUCCESS;
    const auto* record = Locate<UINT8>(TCG_SETUP_DEFAULTS_PROTOCOL_GUID, &status);
    if (record == nullptr) {
        return status;
    }
    for (const TPM_SETTING& setting : TPM_SETTINGS) {
        UINT8 value = 0;
        if (setting.Source == TCG_TPM_ABSENT) {
            value = tpmAbsent;
        } else if (setting.Source == TCG_PCR_BANK) {
            value = bitmap[0] & setting.BankBit;
        } else {
            value = record[setting.Source];
        }
        (void)WriteCacheValue(SETUP_VARIABLE_INDEX, setting.Offset, sizeof(value), &value);
    }
    return EFI_SUCCESS;
}

EFI_STATUS PublishLegacyTableCopies()
{
    const auto* rsdp = static_cast<const UINT8*>(FindConfigurationTable(gST, &ACPI_20_TABLE_GUID));
    if (rsdp == nullptr) {
        rsdp = static_cast<const UINT8*>(FindConfigurationTable(gST, &ACPI_10_TABLE_GUID));
    }
    if (rsdp == nullptr) {
        return EFI_NOT_FOUND;
    }
    EFI_STATUS status = EFI_SUCCESS;
    auto* region = Locate<LEGACY_REGION_COPY_PROTOCOL>(LEGACY_REGION_COPY_PROTOCOL_GUID, &status);
    if (region == nullptr) {
        return status;
    }
    if (VariableExists(EXIT_FLAG_NAME, EXIT_FLAG_GUID)) {
        return EFI_SUCCESS;
    }
    // A revision-0 pointer is the 20-byte ACPI 1.0 structure: nothing after it is its own.
    const UINTN rsdpSize = rsdp[RSDP_REVISION_OFFSET] == 0 ? RSDP_V1_SIZE : RSDP_V2_SIZE;
    status = region->CopyToLegacyRegion(rsdp, LEGACY_ALIGNMENT, rsdpSize, &gRsdpPlacement);
    gRsdpPlaced = !EFI_ERROR(status);
    status = region->CopyToLegacyRegion(LEGACY_MARKER, LEGACY_ALIGNMENT, sizeof(LEGACY_MARKER), nullptr);
    if (const void* smbios = FindConfigurationTable(gST, &SMBIOS_TABLE_GUID)) {
        status = region->CopyToLegacyRegion(smbios, LEGACY_ALIGNMENT, SMBIOS_ENTRY_SIZE, nullptr);
    }
    return status;
}

EFI_STATUS ClearLegacyTableCopies()
{
    if (!gRsdpPlaced || gRsdpPlacement.Address == 0 || StoredCsmState() != CSM_ENABLED) {
        return EFI_SUCCESS;
    }
    OpenLegacyRegion(true);
    gBS->SetMem(reinterpret_cast<void*>(static_cast<UINTN>(gRsdpPlacement.Address)),
                static_cast<UINTN>(gRsdpPlacement.Size), 0);
    OpenLegacyRegion(false);
    return EFI_SUCCESS;
}

void OpenLegacyRegion(bool open)
{
    const UINT64 configuration = MsrRead(SYSTEM_CONFIGURATION_MSR);
    MsrWrite(SYSTEM_CONFIGURATION_MSR, configuration | FIXED_RANGE_DRAM_BITS);
    for (UINTN i = 0; i < std::size(FIXED_RANGE_MTRRS); ++i) {
        if (open) {
            gSavedFixedRanges[i] = MsrRead(FIXED_RANGE_MTRRS[i]);
            MsrWrite(FIXED_RANGE_MTRRS[i], FIXED_RANGE_READ_WRITE_DRAM);
        } else {
            MsrWrite(FIXED_RANGE_MTRRS[i], gSavedFixedRanges[i]);
        }
    }
    MsrWrite(SYSTEM_CONFIGURATION_MSR, configuration);
}

EFI_STATUS NotifyBoardBeforeEfiBoot()
{
    EFI_STATUS status = EFI_SUCCESS;
    auto* notify = Locate<VEXA_BOOT_NOTIFY_PROTOCOL>(VEXA_BOOT_NOTIFY_PROTOCOL_GUID, &status);
    return notify == nullptr ? status : notify->BeforeEfiBoot();
}

EFI_STATUS NotifyBoardAfterEfiBoot()
{
    EFI_STATUS status = EFI_SUCCESS;
    auto* notify = Locate<VEXA_BOOT_NOTIFY_PROTOCOL>(VEXA_BOOT_NOTIFY_PROTOCOL_GUID, &status);
    return notify == nullptr ? status : notify->AfterEfiBoot();
}

EFI_STATUS LaunchVendorOsLoader()
{
    EFI_STATUS status = EFI_SUCCESS;
    auto* hint = Locate<OS_LOADER_HINT_PROTOCOL>(OS_LOADER_HINT_PROTOCOL_GUID, &status);
    if (hint == nullptr) {
        return status;
    }
    OS_LOADER_HINT_RECORD record{};
    if (EFI_ERROR(hint->GetLoaderRecord(&record)) || record.Enabled != 1 || !hint->LoaderWanted()) {
        return EFI_SUCCESS;
    }
    // The record is another driver's: its name is read no further than its field.
    record.Directory[OS_LOADER_DIRECTORY_CHARS - 1] = 0;
    CHAR16 path[LOADER_PATH_CHARS] = {};
    if (!BuildVendorLoaderPath(record.Directory, path, std::size(path))) {
        return EFI_INVALID_PARAMETER;
    }
    CPoolBuffer<EFI_HANDLE> handles;
    UINTN count = 0;
    if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, nullptr, &count,
                                          handles.Adopt()))) {
        return EFI_SUCCESS;
    }
    for (UINTN i = 0; i < count; ++i) {
        if (!IsRemovableVolume(handles[i]) && VolumeHasFile(handles[i], path)) {
            StartLoaderOn(handles[i], path);
        }
    }
    return EFI_SUCCESS;
}
