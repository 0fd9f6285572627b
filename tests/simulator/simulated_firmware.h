// The simulated firmware: the system table, boot and runtime services, HII, consoles,
// graphics and files that the product reaches through gST on the host. It is as strict as the
// real firmware: a call at the wrong TPL, a double free or a bad attribute set fails the test.
//
// One instance lives at a time; constructing it points gST, gBS, gRT and gImageHandle at it.
// A test reaches each part through it: Memory() (leak marks), Events() and Advance() (virtual
// time), Protocols(), Images() (fake boot images, LoadDriver for the driver under test),
// Variables() (the store, locks, what a reset keeps), Faults(), Hii(), Console(), Graphics(),
// Pointer(), Files(), Hardware() and Collation(). scenario.h drives a driver like a user.
#pragma once

#include "tests/simulator/event_service.h"
#include "tests/simulator/fault_injector.h"
#include "tests/simulator/graphics_console.h"
#include "tests/simulator/hardware_space.h"
#include "tests/simulator/hii_database.h"
#include "tests/simulator/image_service.h"
#include "tests/simulator/memory_file_system.h"
#include "tests/simulator/memory_service.h"
#include "tests/simulator/pointer_device.h"
#include "tests/simulator/protocol_database.h"
#include "tests/simulator/real_time_clock.h"
#include "tests/simulator/text_console.h"
#include "tests/simulator/unicode_collation.h"
#include "tests/simulator/variable_store.h"
#include "uefi.h"

#include <functional>
#include <memory>
#include <source_location>
#include <string>
#include <vector>

// ResetSystem ends the run by throwing this; the variable store is kept.
struct SIM_RESET {
    EFI_RESET_TYPE type = EfiResetCold;
    EFI_STATUS status = EFI_SUCCESS;
    std::vector<uint8_t> data;
};

struct SIM_CONFIG {
    // Virtual time a poll of an input or event costs.
    VIRTUAL_TIME pollStep = 100 * TICKS_PER_MICROSECOND;
    // Whether the machine behind platform/hardware.h is installed (a test may bring its own).
    bool hardwareAccess = true;
    // Wall-clock time at power-on.
    EFI_TIME bootTime = {2026, 1, 15, 9, 30, 0, 0, 0, 0x7FF, 0, 0};
};

// Why the driver stopped and handed control back to the test (see CScenario).
enum class SIM_IDLE_KIND {
    EmptyPoll, // polled an input that had nothing
    Blocked,   // WaitForEvent with nothing ready
};
// Returns false when it did not hand over (called from outside the driver's thread).
using SIM_IDLE_HOOK = std::function<bool(SIM_IDLE_KIND)>;

class CSimulatedFirmware {
public:
    explicit CSimulatedFirmware(SIM_CONFIG config = {});
    // Boots again on the store of an earlier run: its volatile variables are gone.
    explicit CSimulatedFirmware(std::shared_ptr<CVariableStore> store, SIM_CONFIG config = {});
    ~CSimulatedFirmware();
    CSimulatedFirmware(const CSimulatedFirmware&) = delete;
    CSimulatedFirmware& operator=(const CSimulatedFirmware&) = delete;

    static CSimulatedFirmware& Current();
    static bool Exists();

    EFI_SYSTEM_TABLE* SystemTable() { return &m_systemTable; }
    EFI_BOOT_SERVICES* BootServices() { return &m_bootServices; }
    EFI_RUNTIME_SERVICES* RuntimeServices() { return &m_runtimeServices; }
    // The image handle of the test itself, agent of the firmware's own opens.
    EFI_HANDLE TestImage() const { return m_testImage; }
    const SIM_CONFIG& Config() const { return m_config; }

    CMemoryService& Memory() { return m_memory; }
    CEventService& Events() { return m_events; }
    CProtocolDatabase& Protocols() { return m_protocols; }
    CImageService& Images() { return *m_images; }
    CVariableStore& Variables() { return *m_store; }
    std::shared_ptr<CVariableStore> SharedVariables() { return m_store; }
    CFaultInjector& Faults() { return m_faults; }
    CRealTimeClock& Rtc() { return m_rtc; }
    CHiiDatabase& Hii() { return *m_hii; }
    CFileSystems& Files() { return *m_files; }
    CUnicodeCollation& Collation() { return m_collation; }
    CHardwareSpace& Hardware() { return *m_hardware; }
    CTextConsole& Console() { return *m_console; }
    CGraphicsConsole& Graphics() { return *m_graphics; }
    CPointerDevice& Pointer() { return *m_pointer; }

    // Virtual time: now, and an explicit step that fires the timers on the way.
    VIRTUAL_TIME Now() const { return m_events.Now(); }
    void Advance(VIRTUAL_TIME ticks) { m_events.Advance(ticks); }

    // A broken rule of the firmware. Fails the test, unless a CExpectViolation is listening.
    void Violation(const std::string& message);
    // Rule checks shared by the services; false (after a violation) when the call must fail.
    bool CheckTpl(const char* service, EFI_TPL highest);
    bool CheckBootServices(const char* service);
    bool BootServicesEnded() const { return m_bootServicesEnded; }

    // Configuration tables.
    EFI_STATUS InstallConfigurationTable(const EFI_GUID* guid, void* table);
    void* FindConfigurationTable(const EFI_GUID& guid) const;

    // The reset that ResetSystem (or the reset port) asked for; throws SIM_RESET.
    [[noreturn]] void Reset(EFI_RESET_TYPE type, EFI_STATUS status, std::vector<uint8_t> data = {});
    // Watchdog: the time it fires, if armed.
    std::optional<VIRTUAL_TIME> WatchdogDeadline() const { return m_watchdogDeadline; }

    // ConnectController calls, and a hook a test can use to act on them.
    struct CONNECT_CALL {
        EFI_HANDLE controller;
        bool recursive;
    };
    const std::vector<CONNECT_CALL>& Connects() const { return m_connects; }
    std::function<EFI_STATUS(EFI_HANDLE controller, bool recursive)> onConnect;
    std::function<void()> onExitBootServices;

    // The scenario layer's hook: called when the driver has nothing to do.
    void SetIdleHook(SIM_IDLE_HOOK hook) { m_idleHook = std::move(hook); }
    bool HasIdleHook() const { return static_cast<bool>(m_idleHook); }
    bool Idle(SIM_IDLE_KIND kind);
    // What a poll costs, and the idle hand-over when it came back empty.
    void Poll(bool empty);

    // Called when the watchdog's time has come (from the clock).
    void CheckWatchdog();

private:
    void BuildTables();
    void UpdateTableCrcs();
    void InstallMiscServices();
    void InstallDevices();
    void InstallRuntimeServices();

    static EFI_STATUS EFIAPI InstallConfigurationTableService(const EFI_GUID* guid, void* table);
    static EFI_STATUS EFIAPI ExitBootServices(EFI_HANDLE imageHandle, UINTN mapKey);
    static EFI_STATUS EFIAPI GetNextMonotonicCount(UINT64* count);
    static EFI_STATUS EFIAPI SetWatchdogTimer(UINTN timeout, UINT64 watchdogCode, UINTN dataSize, CHAR16* watchdogData);
    static EFI_STATUS EFIAPI ConnectController(EFI_HANDLE controller, EFI_HANDLE* driverImages,
                                               EFI_DEVICE_PATH_PROTOCOL* remainingPath, BOOLEAN recursive);
    static EFI_STATUS EFIAPI DisconnectController(EFI_HANDLE controller, EFI_HANDLE driverImage, EFI_HANDLE child);
    static EFI_STATUS EFIAPI CalculateCrc32(const void* data, UINTN size, UINT32* crc);
    static void EFIAPI CopyMem(void* destination, const void* source, UINTN length);
    static void EFIAPI SetMem(void* buffer, UINTN size, UINT8 value);
    static EFI_STATUS EFIAPI GetNextHighMonotonicCount(UINT32* highCount);
    static void EFIAPI ResetSystem(EFI_RESET_TYPE type, EFI_STATUS status, UINTN dataSize, void* data);
    static EFI_STATUS EFIAPI SetVirtualAddressMap(UINTN mapSize, UINTN descriptorSize, UINT32 descriptorVersion,
                                                  EFI_MEMORY_DESCRIPTOR* virtualMap);
    static EFI_STATUS EFIAPI ConvertPointer(UINTN debugDisposition, void** address);
    static EFI_STATUS EFIAPI UpdateCapsule(EFI_CAPSULE_HEADER** capsules, UINTN count,
                                           EFI_PHYSICAL_ADDRESS scatterList);
    static EFI_STATUS EFIAPI QueryCapsuleCapabilities(EFI_CAPSULE_HEADER** capsules, UINTN count, UINT64* maximumSize,
                                                      EFI_RESET_TYPE* resetType);

    friend class CExpectViolation;

    SIM_CONFIG m_config;
    EFI_SYSTEM_TABLE m_systemTable{};
    EFI_BOOT_SERVICES m_bootServices{};
    EFI_RUNTIME_SERVICES m_runtimeServices{};
    std::vector<EFI_CONFIGURATION_TABLE> m_configTables;
    std::u16string m_vendor = u"Simulated Firmware";

    CMemoryService m_memory;
    CEventService m_events;
    CProtocolDatabase m_protocols;
    CFaultInjector m_faults;
    CRealTimeClock m_rtc;
    CUnicodeCollation m_collation;
    std::shared_ptr<CVariableStore> m_store;
    std::unique_ptr<CImageService> m_images;
    std::unique_ptr<CHiiDatabase> m_hii;
    std::unique_ptr<CFileSystems> m_files;
    std::unique_ptr<CHardwareSpace> m_hardware;
    std::unique_ptr<CTextConsole> m_console;
    std::unique_ptr<CGraphicsConsole> m_graphics;
    std::unique_ptr<CPointerDevice> m_pointer;

    EFI_HANDLE m_testImage = nullptr;
    bool m_bootServicesEnded = false;
    uint64_t m_monotonic = 0;
    std::optional<VIRTUAL_TIME> m_watchdogDeadline;
    std::vector<CONNECT_CALL> m_connects;
    SIM_IDLE_HOOK m_idleHook;
    std::vector<std::string>* m_violationSink = nullptr;
};

// Fails the test at the end of its scope if pool blocks or pages allocated within it are alive.
class CPoolLeakCheck {
public:
    explicit CPoolLeakCheck(std::source_location where = std::source_location::current());
    ~CPoolLeakCheck();
    CPoolLeakCheck(const CPoolLeakCheck&) = delete;
    CPoolLeakCheck& operator=(const CPoolLeakCheck&) = delete;

private:
    uint64_t m_mark;
    std::source_location m_where;
};

// Listens for firmware violations for its lifetime, and fails the test at the end unless one
// containing `expected` happened: `CExpectViolation v("double free"); gBS->FreePool(p);`
class CExpectViolation {
public:
    explicit CExpectViolation(std::string expected);
    ~CExpectViolation();
    CExpectViolation(const CExpectViolation&) = delete;
    CExpectViolation& operator=(const CExpectViolation&) = delete;

    const std::vector<std::string>& Messages() const { return m_messages; }

private:
    std::string m_expected;
    std::vector<std::string> m_messages;
    std::vector<std::string>* m_previous = nullptr;
};

// GUID text for messages.
std::string SimGuidText(const EFI_GUID& guid);
