// A driver that looks at what the reference board supplies on the real firmware. Started after
// the board's driver, it logs what it finds: the key-code protocol and console control, the
// display modes as presented, the presented variables, the extended CMOS bank and the PCI
// window. The QEMU tests read its lines.
#include <string>

#include "debug_console.h"
#include "efi_globals.h"
#include "hardware.h"
#include "image_main.h"
#include "pool_buffer.h"
#include "tests/qemu/probe_text.h"
#include "uefi/protocols/device_path.h"
#include "uefi/protocols/graphics_output.h"
#include "vendor/board_sensors.h"
#include "vendor/console_control.h"
#include "vendor/hardware_monitor.h"
#include "vendor/key_code.h"

namespace {

inline constexpr EFI_GUID GLOBAL_VARIABLE_GUID = {
    0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}};

constexpr UINT64 HOST_BRIDGE_ID_ADDRESS = 0xF8000000;
constexpr UINT16 CMOS_INDEX_PORT = 0x72;
constexpr UINT16 CMOS_DATA_PORT = 0x73;
constexpr UINT8 CMOS_PROBE_REGISTER = 0x90;
constexpr UINT8 CMOS_PROBE_VALUE = 0xA7;
constexpr UINT32 WIDE = 1024;

void ProbeKeyCode()
{
    void* interface = nullptr;
    const bool found =
        !EFI_ERROR(gBS->HandleProtocol(gST->ConsoleInHandle, &VENDOR_KEY_CODE_PROTOCOL_GUID, &interface));
    DebugConsoleLine(found ? "board probe: key-code protocol on the console input"
                           : "board probe: no key-code protocol on the console input");
}

void ProbeConsoleControl()
{
    void* interface = nullptr;
    if (EFI_ERROR(gBS->LocateProtocol(&EFI_CONSOLE_CONTROL_PROTOCOL_GUID, nullptr, &interface))) {
        DebugConsoleLine("board probe: no console control");
        return;
    }
    auto* control = static_cast<EFI_CONSOLE_CONTROL_PROTOCOL*>(interface);
    EFI_CONSOLE_CONTROL_SCREEN_MODE mode = EfiConsoleControlScreenMaxValue;
    BOOLEAN graphics = FALSE;
    const EFI_STATUS status = control->GetMode(control, &mode, &graphics, nullptr);
    DebugConsoleLine("board probe: console control mode " + Decimal(mode) + " graphics " + Decimal(graphics) +
                     (EFI_ERROR(status) ? " failed" : ""));
}

// The first 1024-wide mode of each output, and what setting it gives.
void ProbeDisplays()
{
    UINTN count = 0;
    CPoolBuffer<EFI_HANDLE> handles;
    if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, nullptr, &count,
                                          handles.Adopt()))) {
        DebugConsoleLine("board probe: no graphics output");
        return;
    }
    for (UINTN i = 0; i < count; ++i) {
        void* interface = nullptr;
        if (EFI_ERROR(gBS->HandleProtocol(handles[i], &EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, &interface))) {
            continue;
        }
        auto* output = static_cast<EFI_GRAPHICS_OUTPUT_PROTOCOL*>(interface);
        void* path = nullptr;
        void* first = nullptr;
        const bool hasPath = !EFI_ERROR(gBS->HandleProtocol(handles[i], &EFI_DEVICE_PATH_PROTOCOL_GUID, &path));
        const bool located =
            !EFI_ERROR(gBS->LocateProtocol(&EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, nullptr, &first)) && first == interface;
        DebugConsoleLine("board probe: output " + Decimal(i) + (hasPath ? " with" : " without") + " device path" +
                         (handles[i] == gST->ConsoleOutHandle ? ", the console output" : "") +
                         (located ? ", found first" : ""));
        for (UINT32 mode = 0; mode < output->Mode->MaxMode; ++mode) {
            UINTN size = 0;
            CPoolBuffer<EFI_GRAPHICS_OUTPUT_MODE_INFORMATION> info;
            if (EFI_ERROR(output->QueryMode(output, mode, &size, info.Adopt())) || info->HorizontalResolution != WIDE) {
                continue;
            }
            const std::string listed = Decimal(info->HorizontalResolution) + "x" + Decimal(info->VerticalResolution);
            const EFI_STATUS status = output->SetMode(output, mode);
            const std::string set = Decimal(output->Mode->Info->HorizontalResolution) + "x" +
                                    Decimal(output->Mode->Info->VerticalResolution);
            DebugConsoleLine("board probe: output " + Decimal(i) + " first wide mode " + Decimal(mode) + " lists " +
                             listed + " sets " + set + " current " + Decimal(output->Mode->Mode) +
                             (EFI_ERROR(status) ? " failed" : ""));
            break;
        }
    }
}

void ProbeVariable(const CHAR16* name, const char* label)
{
    UINT8 value[128] = {};
    UINTN size = sizeof(value) - 1;
    const EFI_STATUS status = gRT->GetVariable(name, &GLOBAL_VARIABLE_GUID, nullptr, &size, value);
    if (EFI_ERROR(status)) {
        DebugConsoleLineHex(std::string("board probe: ") + label + " unreadable ", status);
        return;
    }
    std::string line = std::string("board probe: ") + label + " size " + Decimal(size) + " bytes";
    for (UINTN i = 0; i < size && i < 16; ++i) {
        line += " " + Decimal(value[i]);
    }
    DebugConsoleLine(line);
}

void ProbeCmos()
{
    PortWrite8(CMOS_INDEX_PORT, CMOS_PROBE_REGISTER);
    const UINT8 before = PortRead8(CMOS_DATA_PORT);
    PortWrite8(CMOS_DATA_PORT, CMOS_PROBE_VALUE);
    PortWrite8(CMOS_INDEX_PORT, 0);
    PortWrite8(CMOS_INDEX_PORT, CMOS_PROBE_REGISTER);
    DebugConsoleLine("board probe: cmos before " + Decimal(before) + " after " + Decimal(PortRead8(CMOS_DATA_PORT)));
}

// The board's machine: a temperature and a fan some seconds after the first look, the memory
// controller behind the management network, and the processor's identity.
void ProbeMachine()
{
    void* interface = nullptr;
    if (EFI_ERROR(gBS->LocateProtocol(&SENSOR_READ_PROTOCOL_GUID, nullptr, &interface))) {
        DebugConsoleLine("board probe: no sensors");
        return;
    }
    auto* sensors = static_cast<SENSOR_READ_PROTOCOL*>(interface);
    (void)sensors->ReadTemperature(SensorCpuTemperature);
    constexpr UINTN SETTLE_MICROSECONDS = 3000000;
    (void)gBS->Stall(SETTLE_MICROSECONDS);
    DebugConsoleLine("board probe: cpu temperature " + Decimal(UINT64(sensors->ReadTemperature(SensorCpuTemperature))) +
                     " tenths, cpu fan " + Decimal(UINT64(sensors->ReadFanSpeed(SensorCpuFan))) + " rpm");
    constexpr UINT64 SMN_INDEX = 0xF80000B8;
    constexpr UINT64 SMN_DATA = 0xF80000BC;
    constexpr UINT32 CHANNEL_A_RANKS = 0x50200;
    MmioWrite32(SMN_INDEX, CHANNEL_A_RANKS);
    DebugConsoleLine("board probe: memory channel a ranks " + Decimal(MmioRead32(SMN_DATA)));
    DebugConsoleLineHex("board probe: processor signature ", CpuidRead(0x80000001).Eax);
}

// The setup utility publishes its fan tables when its front end starts: logged as they come.
EFI_EVENT gFanTablesWatch = nullptr;
void* gFanTablesRegistration = nullptr;

void EFIAPI OnFanTables(EFI_EVENT, void*)
{
    EFI_HANDLE handle = nullptr;
    UINTN size = sizeof(handle);
    while (!EFI_ERROR(gBS->LocateHandle(ByRegisterNotify, nullptr, gFanTablesRegistration, &size, &handle))) {
        void* tables = nullptr;
        if (!EFI_ERROR(gBS->HandleProtocol(handle, &VEXA_FAN_PROTOCOL_GUID, &tables))) {
            const auto* words = static_cast<const UINT32*>(tables);
            constexpr UINTN TABLE_WORDS = 56;
            DebugConsoleLine("board probe: fan tables published, fans " + Decimal(words[0]) + " and " +
                             Decimal(words[TABLE_WORDS]));
        }
        size = sizeof(handle);
    }
}

void WatchFanTables()
{
    if (!EFI_ERROR(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, OnFanTables, nullptr, &gFanTablesWatch))) {
        (void)gBS->RegisterProtocolNotify(&VEXA_FAN_PROTOCOL_GUID, gFanTablesWatch, &gFanTablesRegistration);
    }
}

} // namespace

EFI_STATUS ImageMain(EFI_HANDLE, EFI_SYSTEM_TABLE*)
{
    DebugConsoleLine("board probe: started");
    ProbeKeyCode();
    ProbeConsoleControl();
    ProbeDisplays();
    ProbeVariable(u"PlatformLangCodes", "PlatformLangCodes");
    ProbeVariable(u"OsIndicationsSupported", "OsIndicationsSupported");
    ProbeVariable(u"BootOptionSupport", "BootOptionSupport");
    ProbeVariable(u"Timeout", "Timeout");
    ProbeVariable(u"PlatformLang", "PlatformLang");
    ProbeVariable(u"BootOrder", "BootOrder");
    ProbeCmos();
    DebugConsoleLineHex("board probe: pci host bridge id ", MmioRead32(HOST_BRIDGE_ID_ADDRESS));
    ProbeMachine();
    WatchFanTables();
    DebugConsoleLine("board probe: done");
    return EFI_SUCCESS;
}
