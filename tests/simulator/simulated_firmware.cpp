/*
 * Builds a UEFI system table with its boot and runtime services in host memory and points the
 * global gST, gBS, gRT and gImageHandle at it. Service entries are static functions without a
 * context argument, so they find their instance through Current(), test the rules with
 * CheckBootServices and CheckTpl where these apply, and then work on its members. A broken rule
 * goes to Violation, which either fails the running test or hands the message to a listening
 * CExpectViolation. A reset leaves by exception, while the shared variable store lives on for a
 * later boot. A change to a table must be followed by UpdateTableCrcs.
 */
#include "tests/simulator/simulated_firmware.h"

#include "efi_globals.h"
#include "uefi/protocols/loaded_image.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

// The instance the static services act on. The constructor sets it before it builds any part, and
// the destructor clears it after the parts it resets.
CSimulatedFirmware* gCurrentFirmware = nullptr;

constexpr UINT64 EFI_SYSTEM_TABLE_SIGNATURE = 0x5453595320494249ULL;
constexpr UINT64 EFI_BOOT_SERVICES_SIGNATURE = 0x56524553544f4f42ULL;
constexpr UINT64 EFI_RUNTIME_SERVICES_SIGNATURE = 0x56524553544e5552ULL;
// The major version sits in the upper 16 bits and the minor version times ten in the lower ones,
// so this is 2.7, or 0x00020046.
constexpr UINT32 EFI_SPECIFICATION_REVISION = (2u << 16) | 70u;
constexpr UINT32 SIM_FIRMWARE_REVISION = 0x00010000;
// This is the bit-reversed form of the polynomial, which is why Crc32 shifts right and tests the
// lowest bit.
constexpr UINT32 CRC32_POLYNOMIAL = 0xEDB88320u;
constexpr VIRTUAL_TIME WATCHDOG_TICKS_PER_UNIT = TICKS_PER_SECOND;

// Standard CRC-32, one bit at a time: it starts from all ones and inverts the result. With size 0
// the loop is skipped and the result is 0. SealTable and the CalculateCrc32 service share it, so a
// caller can verify a table header with the service.
UINT32 Crc32(const uint8_t* data, size_t size)
{
    UINT32 crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ ((crc & 1u) != 0 ? CRC32_POLYNOMIAL : 0u);
        }
    }
    return ~crc;
}

template <typename TABLE>
void SealTable(TABLE& table)
{
    // The checksum covers its own field, which has to count as zero. Without this line a second
    // sealing would mix the old checksum into the new one.
    table.Hdr.CRC32 = 0;
    table.Hdr.CRC32 = Crc32(reinterpret_cast<const uint8_t*>(&table), sizeof(TABLE));
}

} // namespace

std::string SimGuidText(const EFI_GUID& g)
{
    char text[40];
    // The text is 36 characters plus the terminator, 37 bytes in all, so the buffer of 40 does not
    // cut it.
    std::snprintf(text, sizeof(text), "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

CSimulatedFirmware::CSimulatedFirmware(SIM_CONFIG config)
    : CSimulatedFirmware(std::make_shared<CVariableStore>(), config)
{
}

CSimulatedFirmware::CSimulatedFirmware(std::shared_ptr<CVariableStore> store, SIM_CONFIG config)
    : m_config(config), m_store(std::move(store))
{
    // A second instance would take the globals away from the first, and its destructor would then
    // null them under the survivor, so construction is refused before anything is changed.
    if (gCurrentFirmware != nullptr) {
        throw std::logic_error("only one simulated firmware may exist at a time");
    }
    gCurrentFirmware = this;
    // The store may come from a run that ended without Reset, so volatile variables are dropped
    // here as well as there.
    m_store->DropVolatile();
    // BuildTables calls m_images->Install, so the image service has to exist first. The other
    // services it installs are direct members and already do.
    m_images = std::make_unique<CImageService>();
    BuildTables();

    // A device path made of nothing but the end node: type, subtype and a two-byte little-endian
    // length.
    std::vector<uint8_t> testPath = {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, END_DEVICE_PATH_LENGTH, 0};
    m_testImage = m_images->CreateImage(nullptr, nullptr, std::move(testPath), nullptr, EFI_SUCCESS);
    InstallDevices();

    gST = &m_systemTable;
    gBS = &m_bootServices;
    gRT = &m_runtimeServices;
    gImageHandle = m_testImage;
}

CSimulatedFirmware::~CSimulatedFirmware()
{
    // With the hook gone, Idle returns false, so nothing in the teardown can hand control back to
    // a scenario. Events are closed while the devices still exist.
    m_idleHook = nullptr;
    m_events.CloseAll();
    m_files.reset();
    m_hii.reset();
    m_hardware.reset();
    m_graphics.reset();
    m_pointer.reset();
    m_console.reset();
    m_images.reset();
    gST = nullptr;
    gBS = nullptr;
    gRT = nullptr;
    gImageHandle = nullptr;
    // Cleared last so that Current() still works while the parts above are destroyed. Direct
    // members such as m_memory and m_protocols are destroyed after this body, when Current()
    // already throws.
    gCurrentFirmware = nullptr;
}

CSimulatedFirmware& CSimulatedFirmware::Current()
{
    if (gCurrentFirmware == nullptr) {
        throw std::logic_error("a firmware service was called with no simulated firmware");
    }
    return *gCurrentFirmware;
}

bool CSimulatedFirmware::Exists()
{
    return gCurrentFirmware != nullptr;
}

void CSimulatedFirmware::BuildTables()
{
    m_systemTable.Hdr = {EFI_SYSTEM_TABLE_SIGNATURE, EFI_SPECIFICATION_REVISION, sizeof(EFI_SYSTEM_TABLE), 0, 0};
    m_systemTable.FirmwareVendor = m_vendor.data();
    m_systemTable.FirmwareRevision = SIM_FIRMWARE_REVISION;
    m_systemTable.BootServices = &m_bootServices;
    m_systemTable.RuntimeServices = &m_runtimeServices;

    m_bootServices.Hdr = {EFI_BOOT_SERVICES_SIGNATURE, EFI_SPECIFICATION_REVISION, sizeof(EFI_BOOT_SERVICES), 0, 0};
    m_memory.Install(m_bootServices);
    m_events.Install(m_bootServices);
    m_protocols.Install(m_bootServices);
    m_images->Install(m_bootServices);
    InstallMiscServices();

    m_runtimeServices.Hdr = {EFI_RUNTIME_SERVICES_SIGNATURE, EFI_SPECIFICATION_REVISION, sizeof(EFI_RUNTIME_SERVICES),
                             0, 0};
    InstallRuntimeServices();
    UpdateTableCrcs();
}

// Runs after BuildTables, because the devices are installed through services that must be in
// place. The pointer goes on the console's input handle, so the console comes first.
void CSimulatedFirmware::InstallDevices()
{
    m_console = std::make_unique<CTextConsole>();
    m_console->Install(m_systemTable);
    m_pointer = std::make_unique<CPointerDevice>();
    m_pointer->Install(m_console->InputHandle());
    m_graphics = std::make_unique<CGraphicsConsole>();
    m_graphics->Install();
    m_hii = std::make_unique<CHiiDatabase>();
    m_hii->Install();
    m_collation.Install();
    m_files = std::make_unique<CFileSystems>();
    // Created even when hardwareAccess is false, since Hardware() dereferences it without a test.
    // The setting only decides whether it is installed.
    m_hardware = std::make_unique<CHardwareSpace>(m_store->cmos);
    if (m_config.hardwareAccess) {
        m_hardware->Install();
    }
    // The console was given the system table to install itself in, so the checksums made by
    // BuildTables may no longer match.
    UpdateTableCrcs();
}

// Must run after every change to the tables or to m_configTables. The system table holds a raw
// pointer into that vector, which push_back can move, so the pointer and count are refreshed
// before the checksum is taken.
void CSimulatedFirmware::UpdateTableCrcs()
{
    m_systemTable.NumberOfTableEntries = m_configTables.size();
    m_systemTable.ConfigurationTable = m_configTables.empty() ? nullptr : m_configTables.data();
    SealTable(m_bootServices);
    SealTable(m_runtimeServices);
    SealTable(m_systemTable);
}

void CSimulatedFirmware::InstallMiscServices()
{
    m_bootServices.InstallConfigurationTable = InstallConfigurationTableService;
    m_bootServices.ExitBootServices = ExitBootServices;
    m_bootServices.GetNextMonotonicCount = GetNextMonotonicCount;
    m_bootServices.SetWatchdogTimer = SetWatchdogTimer;
    m_bootServices.ConnectController = ConnectController;
    m_bootServices.DisconnectController = DisconnectController;
    m_bootServices.CalculateCrc32 = CalculateCrc32;
    m_bootServices.CopyMem = CopyMem;
    m_bootServices.SetMem = SetMem;
}

void CSimulatedFirmware::InstallRuntimeServices()
{
    m_runtimeServices.GetVariable = CVariableService::GetVariable;
    m_runtimeServices.GetNextVariableName = CVariableService::GetNextVariableName;
    m_runtimeServices.SetVariable = CVariableService::SetVariable;
    m_runtimeServices.QueryVariableInfo = CVariableService::QueryVariableInfo;
    m_runtimeServices.GetNextHighMonotonicCount = GetNextHighMonotonicCount;
    m_runtimeServices.ResetSystem = ResetSystem;
    m_runtimeServices.SetVirtualAddressMap = SetVirtualAddressMap;
    m_runtimeServices.ConvertPointer = ConvertPointer;
    m_runtimeServices.UpdateCapsule = UpdateCapsule;
    m_runtimeServices.QueryCapsuleCapabilities = QueryCapsuleCapabilities;
    m_rtc.Install(m_runtimeServices);
    m_rtc.Start(m_config.bootTime, 0);
}

// ADD_FAILURE is non-fatal, so control returns to the service, which can still answer its caller
// with an error status.
void CSimulatedFirmware::Violation(const std::string& message)
{
    if (m_violationSink != nullptr) {
        m_violationSink->push_back(message);
        return;
    }
    ADD_FAILURE() << "firmware rule broken: " << message;
}

// The limit itself is allowed. With TPL_NOTIFY (16) as the highest, a call at 16 passes, while one
// at 31 reports "called at TPL 31, above its limit 16" and returns false.
bool CSimulatedFirmware::CheckTpl(const char* service, EFI_TPL highest)
{
    if (m_events.CurrentTpl() > highest) {
        Violation(std::string(service) + " called at TPL " + std::to_string(m_events.CurrentTpl()) +
                  ", above its limit " + std::to_string(highest));
        return false;
    }
    return true;
}

bool CSimulatedFirmware::CheckBootServices(const char* service)
{
    if (m_bootServicesEnded) {
        Violation(std::string(service) + " called after ExitBootServices");
        return false;
    }
    return true;
}

// False when no hook is set or when the hook did not hand over, so a caller that waits can tell
// that nobody else ran.
bool CSimulatedFirmware::Idle(SIM_IDLE_KIND kind)
{
    return m_idleHook && m_idleHook(kind);
}

void CSimulatedFirmware::Poll(bool empty)
{
    // Time moves before the idle hand-over, so timers due within this step have fired by the time
    // the hook runs. This also lets a loop that only polls make progress in virtual time.
    m_events.Advance(m_config.pollStep);
    if (empty) {
        (void)Idle(SIM_IDLE_KIND::EmptyPoll);
    }
}

// Keeps at most one entry per GUID. A known GUID with a table replaces the pointer, a known GUID
// with null removes the entry, and an unknown GUID with a table adds one. This form skips the TPL
// and boot service checks, which InstallConfigurationTableService makes for calls through the
// table.
EFI_STATUS CSimulatedFirmware::InstallConfigurationTable(const EFI_GUID* guid, void* table)
{
    if (guid == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    for (auto it = m_configTables.begin(); it != m_configTables.end(); ++it) {
        if (it->VendorGuid == *guid) {
            if (table == nullptr) {
                // Erasing invalidates the iterator, which is harmless only because the function
                // returns before the loop advances.
                m_configTables.erase(it);
            } else {
                it->VendorTable = table;
            }
            UpdateTableCrcs();
            return EFI_SUCCESS;
        }
    }
    if (table == nullptr) {
        return EFI_NOT_FOUND;
    }
    m_configTables.push_back(EFI_CONFIGURATION_TABLE{*guid, table});
    UpdateTableCrcs();
    return EFI_SUCCESS;
}

void* CSimulatedFirmware::FindConfigurationTable(const EFI_GUID& guid) const
{
    for (const EFI_CONFIGURATION_TABLE& entry : m_configTables) {
        if (entry.VendorGuid == guid) {
            return entry.VendorTable;
        }
    }
    return nullptr;
}

// Volatile variables go before the throw, so whoever catches SIM_RESET already sees the store as
// the next boot will. The firmware object itself stays alive until its owner destroys it.
void CSimulatedFirmware::Reset(EFI_RESET_TYPE type, EFI_STATUS status, std::vector<uint8_t> data)
{
    m_store->DropVolatile();
    throw SIM_RESET{type, status, std::move(data)};
}

void CSimulatedFirmware::CheckWatchdog()
{
    // The deadline tick itself counts as expired. Disarming before the throw keeps a later clock
    // check from resetting a second time.
    if (m_watchdogDeadline && Now() >= *m_watchdogDeadline) {
        m_watchdogDeadline.reset();
        Reset(EfiResetCold, EFI_TIMEOUT);
    }
}

EFI_STATUS EFIAPI CSimulatedFirmware::InstallConfigurationTableService(const EFI_GUID* guid, void* table)
{
    CSimulatedFirmware& self = Current();
    if (!self.CheckBootServices("InstallConfigurationTable") ||
        !self.CheckTpl("InstallConfigurationTable", TPL_NOTIFY)) {
        return EFI_UNSUPPORTED;
    }
    return self.InstallConfigurationTable(guid, table);
}

// The three refusals come first and change nothing, so a caller with a stale map key can fetch the
// map again and retry.
EFI_STATUS EFIAPI CSimulatedFirmware::ExitBootServices(EFI_HANDLE imageHandle, UINTN mapKey)
{
    CSimulatedFirmware& self = Current();
    if (!self.CheckBootServices("ExitBootServices") || !self.CheckTpl("ExitBootServices", TPL_APPLICATION)) {
        return EFI_UNSUPPORTED;
    }
    if (!self.m_images->IsImage(imageHandle)) {
        return EFI_INVALID_PARAMETER;
    }
    if (mapKey != self.m_memory.MapKey()) {
        return EFI_INVALID_PARAMETER;
    }
    // The group is signalled before m_bootServicesEnded is set. In the other order, a notify
    // function that still calls a boot service would be reported as a violation.
    self.m_events.SignalGroup(EFI_EVENT_GROUP_EXIT_BOOT_SERVICES);
    self.m_bootServicesEnded = true;
    self.m_watchdogDeadline.reset();
    // The hook runs after the flag is set, so it sees boot services as ended.
    if (self.onExitBootServices) {
        self.onExitBootServices();
    }
    return EFI_SUCCESS;
}

// Increments before storing, so the first value handed out is 1. There is no TPL check, so it can
// be called at any level.
EFI_STATUS EFIAPI CSimulatedFirmware::GetNextMonotonicCount(UINT64* count)
{
    CSimulatedFirmware& self = Current();
    if (!self.CheckBootServices("GetNextMonotonicCount")) {
        return EFI_UNSUPPORTED;
    }
    if (count == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    *count = ++self.m_monotonic;
    return EFI_SUCCESS;
}

// Replaces the previous deadline, or clears it when timeout is 0. The timeout is in seconds: 5
// gives a deadline 5 * TICKS_PER_SECOND from now. The data is only checked for a null pointer and
// is not kept.
EFI_STATUS EFIAPI CSimulatedFirmware::SetWatchdogTimer(UINTN timeout, UINT64 watchdogCode, UINTN dataSize,
                                                       CHAR16* watchdogData)
{
    CSimulatedFirmware& self = Current();
    if (!self.CheckBootServices("SetWatchdogTimer") || !self.CheckTpl("SetWatchdogTimer", TPL_CALLBACK)) {
        return EFI_UNSUPPORTED;
    }
    constexpr UINT64 FIRMWARE_RESERVED_CODES = 0xFFFF;
    // Codes up to 0xFFFF may disarm but not arm: 0xFFFF with timeout 5 is refused, while 0x10000
    // with 5 or 0xFFFF with 0 is accepted.
    if (watchdogCode <= FIRMWARE_RESERVED_CODES && timeout != 0) {
        return EFI_INVALID_PARAMETER;
    }
    if (dataSize != 0 && watchdogData == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    if (timeout == 0) {
        self.m_watchdogDeadline.reset();
    } else {
        self.m_watchdogDeadline = self.Now() + timeout * WATCHDOG_TICKS_PER_UNIT;
    }
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CSimulatedFirmware::ConnectController(EFI_HANDLE controller, EFI_HANDLE*, EFI_DEVICE_PATH_PROTOCOL*,
                                                        BOOLEAN recursive)
{
    CSimulatedFirmware& self = Current();
    if (!self.CheckBootServices("ConnectController") || !self.CheckTpl("ConnectController", TPL_CALLBACK)) {
        return EFI_UNSUPPORTED;
    }
    if (!self.m_protocols.IsHandle(controller)) {
        return EFI_INVALID_PARAMETER;
    }
    // Recorded before the hook runs, so Connects() lists the call even when onConnect returns an
    // error. Calls with an unknown handle are not listed.
    self.m_connects.push_back(CONNECT_CALL{controller, recursive != 0});
    return self.onConnect ? self.onConnect(controller, recursive != 0) : EFI_SUCCESS;
}

EFI_STATUS EFIAPI CSimulatedFirmware::DisconnectController(EFI_HANDLE controller, EFI_HANDLE, EFI_HANDLE)
{
    CSimulatedFirmware& self = Current();
    if (!self.CheckBootServices("DisconnectController") || !self.CheckTpl("DisconnectController", TPL_CALLBACK)) {
        return EFI_UNSUPPORTED;
    }
    return self.m_protocols.IsHandle(controller) ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
}

EFI_STATUS EFIAPI CSimulatedFirmware::CalculateCrc32(const void* data, UINTN size, UINT32* crc)
{
    if (!Current().CheckBootServices("CalculateCrc32")) {
        return EFI_UNSUPPORTED;
    }
    if (data == nullptr || size == 0 || crc == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    *crc = Crc32(static_cast<const uint8_t*>(data), size);
    return EFI_SUCCESS;
}

void EFIAPI CSimulatedFirmware::CopyMem(void* destination, const void* source, UINTN length)
{
    // memmove allows the ranges to overlap. The test for 0 matters because passing it a null
    // pointer is undefined even for no bytes; SetMem does the same for memset.
    if (length != 0) {
        std::memmove(destination, source, length);
    }
}

void EFIAPI CSimulatedFirmware::SetMem(void* buffer, UINTN size, UINT8 value)
{
    if (size != 0) {
        std::memset(buffer, value, size);
    }
}

// Moves the shared 64-bit counter to the start of the next upper half. From 5 it goes to
// 0x100000000 and returns 1, and GetNextMonotonicCount then gives 0x100000001. As a runtime
// service it does not check whether boot services have ended.
EFI_STATUS EFIAPI CSimulatedFirmware::GetNextHighMonotonicCount(UINT32* highCount)
{
    if (highCount == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    CSimulatedFirmware& self = Current();
    self.m_monotonic = ((self.m_monotonic >> 32) + 1) << 32;
    *highCount = static_cast<UINT32>(self.m_monotonic >> 32);
    return EFI_SUCCESS;
}

void EFIAPI CSimulatedFirmware::ResetSystem(EFI_RESET_TYPE type, EFI_STATUS status, UINTN dataSize, void* data)
{
    CSimulatedFirmware& self = Current();
    self.CheckTpl("ResetSystem", TPL_HIGH_LEVEL);
    std::vector<uint8_t> bytes;
    // The bytes are copied before the throw, because the caller's buffer may be on a stack that
    // unwinding destroys.
    if (data != nullptr && dataSize != 0) {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.assign(p, p + dataSize);
    }
    self.Reset(type, status, std::move(bytes));
}

// Refuses whatever the arguments are, like the three services after it. Their table entries are
// still set, so a caller gets a status instead of jumping through a null pointer.
EFI_STATUS EFIAPI CSimulatedFirmware::SetVirtualAddressMap(UINTN, UINTN, UINT32, EFI_MEMORY_DESCRIPTOR*)
{
    return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI CSimulatedFirmware::ConvertPointer(UINTN, void**)
{
    return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI CSimulatedFirmware::UpdateCapsule(EFI_CAPSULE_HEADER**, UINTN, EFI_PHYSICAL_ADDRESS)
{
    return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI CSimulatedFirmware::QueryCapsuleCapabilities(EFI_CAPSULE_HEADER**, UINTN, UINT64*, EFI_RESET_TYPE*)
{
    return EFI_UNSUPPORTED;
}

// The default argument is evaluated at the call site, so m_where is the line that declared the
// check.
CPoolLeakCheck::CPoolLeakCheck(std::source_location where)
    : m_mark(CSimulatedFirmware::Current().Memory().Mark()), m_where(where)
{
}

CPoolLeakCheck::~CPoolLeakCheck()
{
    // A check that outlives its firmware has no memory service left to ask, so it passes silently.
    if (!CSimulatedFirmware::Exists()) {
        return;
    }
    const CMemoryService& memory = CSimulatedFirmware::Current().Memory();
    const auto blocks = memory.LiveBlocksSince(m_mark);
    const size_t pages = memory.LivePageRangesSince(m_mark);
    if (blocks.empty() && pages == 0) {
        return;
    }
    std::string sizes;
    for (const auto& [p, block] : blocks) {
        sizes += " " + std::to_string(block.size);
    }
    ADD_FAILURE_AT(m_where.file_name(), static_cast<int>(m_where.line()))
        << blocks.size() << " pool block(s) leaked, of sizes" << sizes << "; " << pages << " page range(s) leaked";
}

// While it lives, it takes every message in place of the previous listener. Listeners nest as a
// stack: an outer one does not see what an inner one caught, and they must end in reverse order.
CExpectViolation::CExpectViolation(std::string expected) : m_expected(std::move(expected))
{
    CSimulatedFirmware& fw = CSimulatedFirmware::Current();
    m_previous = fw.m_violationSink;
    fw.m_violationSink = &m_messages;
}

CExpectViolation::~CExpectViolation()
{
    if (CSimulatedFirmware::Exists()) {
        CSimulatedFirmware::Current().m_violationSink = m_previous;
    }
    // One message containing the text is enough, and any others caught are dropped without a
    // failure.
    for (const std::string& message : m_messages) {
        if (message.find(m_expected) != std::string::npos) {
            return;
        }
    }
    ADD_FAILURE() << "expected a firmware violation containing \"" << m_expected << "\"";
}
