#include "reference/hardware/board_hardware.h"

#include <array>

#include "efi_globals.h"
#include "hardware_instructions.h"
#include "pool_buffer.h"
#include "reference/hardware/board_registers.h"
#include "reference/hardware/extended_cmos.h"
#include "reference/hardware/hardware_model.h"
#include "reference/hardware/hardware_monitor_chip.h"
#include "reference/hardware/memory_controller.h"
#include "reference/hardware/pci_window.h"
#include "reference/hardware/post_code_port.h"
#include "reference/hardware/reset_control.h"
#include "vendor/hardware_access.h"

namespace {

CExtendedCmos gExtendedCmos;
CPostCodePort gPostCodePort;
CResetControl gResetControl;
CPciWindow gPciWindow;
CBoardRegisters gBoardRegisters;
CMemoryController gMemoryController;

// The board's machine: a part that claims an access answers it, the first claim wins, so the
// memory controller's registers come before the PCI window that would pass them on.
const std::array<CHardwareModel*, 7> MODELS = {&gExtendedCmos,      &gPostCodePort,   &gResetControl,
                                               &BoardMonitorChip(), &gBoardRegisters, &gMemoryController,
                                               &gPciWindow};

// The processor's extended signature: family 17h model 08h, stepping 2, in the desktop package.
constexpr UINT32 EXTENDED_SIGNATURE_LEAF = 0x80000001;
constexpr UINT32 BOARD_PROCESSOR_SIGNATURE = 0x00800F82;
constexpr UINT32 PACKAGE_TYPE_DESKTOP = 2u << 28;
constexpr UINT32 PACKAGE_TYPE_MASK = 0xF0000000;

struct BOARD_HARDWARE {
    VENDOR_HARDWARE_ACCESS_PROTOCOL Protocol;
    // The protocol this one took the place of; NULL when accesses go to the real instruction.
    VENDOR_HARDWARE_ACCESS_PROTOCOL* Next;
    bool Installed;
};

BOARD_HARDWARE gBoardHardware;

CHardwareModel* PortOwner(UINT16 port, HARDWARE_ACCESS_WIDTH width)
{
    for (CHardwareModel* model : MODELS) {
        if (model->ClaimsPort(port, width)) {
            return model;
        }
    }
    return nullptr;
}

CHardwareModel* MmioOwner(UINT64 address, HARDWARE_ACCESS_WIDTH width)
{
    for (CHardwareModel* model : MODELS) {
        if (model->ClaimsMmio(address, width)) {
            return model;
        }
    }
    return nullptr;
}

UINT32 EFIAPI BoardPortRead(VENDOR_HARDWARE_ACCESS_PROTOCOL*, UINT16 port, HARDWARE_ACCESS_WIDTH width)
{
    CHardwareModel* owner = PortOwner(port, width);
    return owner != nullptr ? owner->ReadPort(port, width) : MachinePortRead(port, width);
}

void EFIAPI BoardPortWrite(VENDOR_HARDWARE_ACCESS_PROTOCOL*, UINT16 port, HARDWARE_ACCESS_WIDTH width, UINT32 value)
{
    if (CHardwareModel* owner = PortOwner(port, width)) {
        owner->WritePort(port, width, value);
        return;
    }
    MachinePortWrite(port, width, value);
}

UINT64 EFIAPI BoardMmioRead(VENDOR_HARDWARE_ACCESS_PROTOCOL*, UINT64 address, HARDWARE_ACCESS_WIDTH width)
{
    CHardwareModel* owner = MmioOwner(address, width);
    return owner != nullptr ? owner->ReadMmio(address, width) : MachineMmioRead(address, width);
}

void EFIAPI BoardMmioWrite(VENDOR_HARDWARE_ACCESS_PROTOCOL*, UINT64 address, HARDWARE_ACCESS_WIDTH width, UINT64 value)
{
    if (CHardwareModel* owner = MmioOwner(address, width)) {
        owner->WriteMmio(address, width, value);
        return;
    }
    MachineMmioWrite(address, width, value);
}

// The processor's system configuration register and its fixed-range memory types of the
// legacy BIOS region: the board's own processor has them, the emulated one need not.
struct MODELLED_MSR {
    UINT32 Msr;
    UINT64 Value;
};
std::array<MODELLED_MSR, 5> gModelledMsrs = {{
    {0xC0010010, 0x00160601},
    {0x26C, 0x0505050505050505},
    {0x26D, 0x0505050505050505},
    {0x26E, 0x0505050505050505},
    {0x26F, 0x0505050505050505},
}};

MODELLED_MSR* ModelledMsr(UINT32 msr)
{
    for (MODELLED_MSR& modelled : gModelledMsrs) {
        if (modelled.Msr == msr) {
            return &modelled;
        }
    }
    return nullptr;
}

UINT64 EFIAPI BoardMsrRead(VENDOR_HARDWARE_ACCESS_PROTOCOL*, UINT32 msr)
{
    if (const MODELLED_MSR* modelled = ModelledMsr(msr)) {
        return modelled->Value;
    }
    VENDOR_HARDWARE_ACCESS_PROTOCOL* next = gBoardHardware.Next;
    return next != nullptr ? next->MsrRead(next, msr) : NativeMsrRead(msr);
}

void EFIAPI BoardMsrWrite(VENDOR_HARDWARE_ACCESS_PROTOCOL*, UINT32 msr, UINT64 value)
{
    if (MODELLED_MSR* modelled = ModelledMsr(msr)) {
        modelled->Value = value;
        return;
    }
    VENDOR_HARDWARE_ACCESS_PROTOCOL* next = gBoardHardware.Next;
    if (next != nullptr) {
        next->MsrWrite(next, msr, value);
        return;
    }
    NativeMsrWrite(msr, value);
}

void EFIAPI BoardCpuid(VENDOR_HARDWARE_ACCESS_PROTOCOL*, UINT32 leaf, UINT32 subleaf, CPUID_REGISTERS* registers)
{
    if (registers == nullptr) {
        return;
    }
    VENDOR_HARDWARE_ACCESS_PROTOCOL* next = gBoardHardware.Next;
    if (next != nullptr) {
        next->Cpuid(next, leaf, subleaf, registers);
    } else {
        *registers = NativeCpuid(leaf, subleaf);
    }
    // The board's processor, whatever the emulator offers: only its identity, never its features.
    if (leaf == EXTENDED_SIGNATURE_LEAF) {
        registers->Eax = BOARD_PROCESSOR_SIGNATURE;
        registers->Ebx = (registers->Ebx & ~PACKAGE_TYPE_MASK) | PACKAGE_TYPE_DESKTOP;
    }
}

UINT64 EFIAPI BoardReadTimeStampCounter(VENDOR_HARDWARE_ACCESS_PROTOCOL*)
{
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

UINT32 MachinePortRead(UINT16 port, HARDWARE_ACCESS_WIDTH width)
{
    VENDOR_HARDWARE_ACCESS_PROTOCOL* next = gBoardHardware.Next;
    return next != nullptr ? next->PortRead(next, port, width) : NativePortRead(port, width);
}

void MachinePortWrite(UINT16 port, HARDWARE_ACCESS_WIDTH width, UINT32 value)
{
    VENDOR_HARDWARE_ACCESS_PROTOCOL* next = gBoardHardware.Next;
    if (next != nullptr) {
        next->PortWrite(next, port, width, value);
        return;
    }
    NativePortWrite(port, width, value);
}

UINT64 MachineMmioRead(UINT64 address, HARDWARE_ACCESS_WIDTH width)
{
    VENDOR_HARDWARE_ACCESS_PROTOCOL* next = gBoardHardware.Next;
    return next != nullptr ? next->MmioRead(next, address, width) : NativeMmioRead(address, width);
}

void MachineMmioWrite(UINT64 address, HARDWARE_ACCESS_WIDTH width, UINT64 value)
{
    VENDOR_HARDWARE_ACCESS_PROTOCOL* next = gBoardHardware.Next;
    if (next != nullptr) {
        next->MmioWrite(next, address, width, value);
        return;
    }
    NativeMmioWrite(address, width, value);
}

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
