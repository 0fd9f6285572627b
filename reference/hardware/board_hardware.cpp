#include "reference/hardware/board_hardware.h"

#include <optional>

#include "efi_globals.h"
#include "hardware_instructions.h"
#include "pool_buffer.h"
#include "reference/hardware/extended_cmos.h"
#include "reference/hardware/pci_window.h"
#include "vendor/hardware_access.h"

namespace {

// Legacy configuration ports, the way to PCI space when the firmware publishes no MCFG.
constexpr UINT16 PCI_CONFIG_ADDRESS_PORT = 0xCF8;
constexpr UINT16 PCI_CONFIG_DATA_PORT = 0xCFC;
constexpr UINT32 PCI_CONFIG_ENABLE = 0x80000000;
constexpr UINT64 PCI_LEGACY_REGISTER_LIMIT = 0x100;
constexpr UINT64 PCI_FUNCTION_SPAN = 0x1000;
constexpr UINT32 PCI_DWORD_MASK = 0xFC;
constexpr UINT32 BITS_PER_BYTE = 8;
constexpr UINT64 ALL_ONES = ~0ULL;

struct BOARD_HARDWARE {
    VENDOR_HARDWARE_ACCESS_PROTOCOL Protocol;
    // The protocol this one took the place of; NULL when accesses go to the real instruction.
    VENDOR_HARDWARE_ACCESS_PROTOCOL* Next;
    CExtendedCmos Cmos;
    UINT8 PostCode;
    UINT8 ResetControl;
    // The real PCI window, looked up on the first access to the product's.
    std::optional<PCI_CONFIG_WINDOW> PciWindow;
    bool PciWindowKnown;
    bool Installed;
};

BOARD_HARDWARE gBoardHardware;

UINT64 WidthMask(HARDWARE_ACCESS_WIDTH width)
{
    return width == HardwareWidth64 ? ALL_ONES : (1ULL << (width * BITS_PER_BYTE)) - 1;
}

UINT32 NextPortRead(UINT16 port, HARDWARE_ACCESS_WIDTH width)
{
    VENDOR_HARDWARE_ACCESS_PROTOCOL* next = gBoardHardware.Next;
    return next != nullptr ? next->PortRead(next, port, width) : NativePortRead(port, width);
}

void NextPortWrite(UINT16 port, HARDWARE_ACCESS_WIDTH width, UINT32 value)
{
    VENDOR_HARDWARE_ACCESS_PROTOCOL* next = gBoardHardware.Next;
    if (next != nullptr) {
        next->PortWrite(next, port, width, value);
        return;
    }
    NativePortWrite(port, width, value);
}

UINT64 NextMmioRead(UINT64 address, HARDWARE_ACCESS_WIDTH width)
{
    VENDOR_HARDWARE_ACCESS_PROTOCOL* next = gBoardHardware.Next;
    return next != nullptr ? next->MmioRead(next, address, width) : NativeMmioRead(address, width);
}

void NextMmioWrite(UINT64 address, HARDWARE_ACCESS_WIDTH width, UINT64 value)
{
    VENDOR_HARDWARE_ACCESS_PROTOCOL* next = gBoardHardware.Next;
    if (next != nullptr) {
        next->MmioWrite(next, address, width, value);
        return;
    }
    NativeMmioWrite(address, width, value);
}

// The reset-control register resets through the firmware, which flushes NVRAM first.
void WriteResetControl(UINT8 value)
{
    gBoardHardware.ResetControl = value & (RESET_CONTROL_SYSTEM_RESET | RESET_CONTROL_FULL_RESET);
    if ((value & RESET_CONTROL_RESET_CPU) == 0) {
        return;
    }
    const EFI_RESET_TYPE type = (value & RESET_CONTROL_FULL_RESET) != 0 ? EfiResetCold : EfiResetWarm;
    gRT->ResetSystem(type, EFI_SUCCESS, 0, nullptr);
}

bool IsModelledPort(UINT16 port, HARDWARE_ACCESS_WIDTH width)
{
    if (width != HardwareWidth8) {
        return false;
    }
    return port == EXTENDED_CMOS_INDEX_PORT || port == EXTENDED_CMOS_DATA_PORT || port == POST_CODE_PORT ||
           port == RESET_CONTROL_PORT;
}

UINT32 EFIAPI BoardPortRead(VENDOR_HARDWARE_ACCESS_PROTOCOL* self, UINT16 port, HARDWARE_ACCESS_WIDTH width)
{
    (void)self;
    if (!IsModelledPort(port, width)) {
        return NextPortRead(port, width);
    }
    switch (port) {
    case EXTENDED_CMOS_INDEX_PORT:
        return gBoardHardware.Cmos.ReadIndex();
    case EXTENDED_CMOS_DATA_PORT:
        return gBoardHardware.Cmos.ReadData();
    case POST_CODE_PORT:
        return gBoardHardware.PostCode;
    default:
        return gBoardHardware.ResetControl;
    }
}

void EFIAPI BoardPortWrite(VENDOR_HARDWARE_ACCESS_PROTOCOL* self, UINT16 port, HARDWARE_ACCESS_WIDTH width,
                           UINT32 value)
{
    (void)self;
    if (!IsModelledPort(port, width)) {
        NextPortWrite(port, width, value);
        return;
    }
    const auto byte = static_cast<UINT8>(value);
    switch (port) {
    case EXTENDED_CMOS_INDEX_PORT:
        gBoardHardware.Cmos.WriteIndex(byte);
        break;
    case EXTENDED_CMOS_DATA_PORT:
        gBoardHardware.Cmos.WriteData(byte);
        break;
    case POST_CODE_PORT:
        gBoardHardware.PostCode = byte;
        break;
    default:
        WriteResetControl(byte);
        break;
    }
}

const std::optional<PCI_CONFIG_WINDOW>& RealPciWindow()
{
    if (!gBoardHardware.PciWindowKnown) {
        gBoardHardware.PciWindow = FindMcfgWindow();
        gBoardHardware.PciWindowKnown = true;
    }
    return gBoardHardware.PciWindow;
}

// Without an MCFG the first 256 bytes of each function are still reachable through the
// legacy ports; the extended space is not.
UINT32 LegacyConfigAddress(UINT64 offset)
{
    const UINT64 function = offset / PCI_FUNCTION_SPAN;
    const UINT64 reg = offset % PCI_FUNCTION_SPAN;
    return PCI_CONFIG_ENABLE | static_cast<UINT32>(function << 8) | (static_cast<UINT32>(reg) & PCI_DWORD_MASK);
}

bool IsLegacyReachable(UINT64 offset, HARDWARE_ACCESS_WIDTH width)
{
    const UINT64 reg = offset % PCI_FUNCTION_SPAN;
    return width != HardwareWidth64 && reg + width <= PCI_LEGACY_REGISTER_LIMIT && reg % width == 0;
}

UINT64 ReadLegacyConfig(UINT64 offset, HARDWARE_ACCESS_WIDTH width)
{
    if (!IsLegacyReachable(offset, width)) {
        return WidthMask(width);
    }
    NextPortWrite(PCI_CONFIG_ADDRESS_PORT, HardwareWidth32, LegacyConfigAddress(offset));
    const auto lane = static_cast<UINT16>(offset % sizeof(UINT32));
    return NextPortRead(static_cast<UINT16>(PCI_CONFIG_DATA_PORT + lane), width);
}

void WriteLegacyConfig(UINT64 offset, HARDWARE_ACCESS_WIDTH width, UINT64 value)
{
    if (!IsLegacyReachable(offset, width)) {
        return;
    }
    NextPortWrite(PCI_CONFIG_ADDRESS_PORT, HardwareWidth32, LegacyConfigAddress(offset));
    const auto lane = static_cast<UINT16>(offset % sizeof(UINT32));
    NextPortWrite(static_cast<UINT16>(PCI_CONFIG_DATA_PORT + lane), width, static_cast<UINT32>(value));
}

UINT64 EFIAPI BoardMmioRead(VENDOR_HARDWARE_ACCESS_PROTOCOL* self, UINT64 address, HARDWARE_ACCESS_WIDTH width)
{
    (void)self;
    if (!IsInProductPciWindow(address)) {
        return NextMmioRead(address, width);
    }
    const auto& window = RealPciWindow();
    if (!window) {
        return ReadLegacyConfig(address - PRODUCT_PCI_WINDOW_BASE, width);
    }
    // A bus that does not exist answers all ones, as an absent device does.
    const std::optional<UINT64> real = TranslatePciWindowAddress(*window, address);
    return real ? NextMmioRead(*real, width) : WidthMask(width);
}

void EFIAPI BoardMmioWrite(VENDOR_HARDWARE_ACCESS_PROTOCOL* self, UINT64 address, HARDWARE_ACCESS_WIDTH width,
                           UINT64 value)
{
    (void)self;
    if (!IsInProductPciWindow(address)) {
        NextMmioWrite(address, width, value);
        return;
    }
    const auto& window = RealPciWindow();
    if (!window) {
        WriteLegacyConfig(address - PRODUCT_PCI_WINDOW_BASE, width, value);
        return;
    }
    if (const std::optional<UINT64> real = TranslatePciWindowAddress(*window, address)) {
        NextMmioWrite(*real, width, value);
    }
}

UINT64 EFIAPI BoardMsrRead(VENDOR_HARDWARE_ACCESS_PROTOCOL* self, UINT32 msr)
{
    (void)self;
    VENDOR_HARDWARE_ACCESS_PROTOCOL* next = gBoardHardware.Next;
    return next != nullptr ? next->MsrRead(next, msr) : NativeMsrRead(msr);
}

void EFIAPI BoardMsrWrite(VENDOR_HARDWARE_ACCESS_PROTOCOL* self, UINT32 msr, UINT64 value)
{
    (void)self;
    VENDOR_HARDWARE_ACCESS_PROTOCOL* next = gBoardHardware.Next;
    if (next != nullptr) {
        next->MsrWrite(next, msr, value);
        return;
    }
    NativeMsrWrite(msr, value);
}

void EFIAPI BoardCpuid(VENDOR_HARDWARE_ACCESS_PROTOCOL* self, UINT32 leaf, UINT32 subleaf, CPUID_REGISTERS* registers)
{
    (void)self;
    if (registers == nullptr) {
        return;
    }
    VENDOR_HARDWARE_ACCESS_PROTOCOL* next = gBoardHardware.Next;
    if (next != nullptr) {
        next->Cpuid(next, leaf, subleaf, registers);
        return;
    }
    *registers = NativeCpuid(leaf, subleaf);
}

UINT64 EFIAPI BoardReadTimeStampCounter(VENDOR_HARDWARE_ACCESS_PROTOCOL* self)
{
    (void)self;
    VENDOR_HARDWARE_ACCESS_PROTOCOL* next = gBoardHardware.Next;
    return next != nullptr ? next->ReadTimeStampCounter(next) : NativeReadTimeStampCounter();
}

// The handle that carries a hardware-access protocol already (the simulated firmware's, say).
EFI_HANDLE FindExistingHardwareHandle()
{
    UINTN count = 0;
    CPoolBuffer<EFI_HANDLE> handles;
    if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &VENDOR_HARDWARE_ACCESS_PROTOCOL_GUID, nullptr, &count,
                                          handles.Adopt())) ||
        count == 0) {
        return nullptr;
    }
    return handles[0];
}

} // namespace

EFI_STATUS InstallBoardHardware()
{
    if (gBoardHardware.Installed) {
        return EFI_SUCCESS;
    }
    gBoardHardware.Protocol = {
        .Revision = VENDOR_HARDWARE_ACCESS_REVISION,
        .PortRead = BoardPortRead,
        .PortWrite = BoardPortWrite,
        .MsrRead = BoardMsrRead,
        .MsrWrite = BoardMsrWrite,
        .Cpuid = BoardCpuid,
        .MmioRead = BoardMmioRead,
        .MmioWrite = BoardMmioWrite,
        .ReadTimeStampCounter = BoardReadTimeStampCounter,
    };

    EFI_HANDLE handle = FindExistingHardwareHandle();
    EFI_STATUS status;
    if (handle != nullptr) {
        // Reinstalled rather than added, so that a lookup of the protocol finds the board's.
        void* existing = nullptr;
        status = gBS->HandleProtocol(handle, &VENDOR_HARDWARE_ACCESS_PROTOCOL_GUID, &existing);
        if (EFI_ERROR(status)) {
            return status;
        }
        gBoardHardware.Next = static_cast<VENDOR_HARDWARE_ACCESS_PROTOCOL*>(existing);
        status = gBS->ReinstallProtocolInterface(handle, &VENDOR_HARDWARE_ACCESS_PROTOCOL_GUID, existing,
                                                 &gBoardHardware.Protocol);
    } else {
        status = gBS->InstallProtocolInterface(&handle, &VENDOR_HARDWARE_ACCESS_PROTOCOL_GUID, EFI_NATIVE_INTERFACE,
                                               &gBoardHardware.Protocol);
    }
    if (EFI_ERROR(status)) {
        gBoardHardware.Next = nullptr;
        return status;
    }
    gBoardHardware.Installed = true;
    return EFI_SUCCESS;
}
