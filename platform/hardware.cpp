#include "hardware.h"

#include "efi_globals.h"
#include "hardware_instructions.h"

namespace {

// The protocol is installed once and never removed, so a found instance is kept. Until one is
// found every access asks again: the board may install it after our first access.
VENDOR_HARDWARE_ACCESS_PROTOCOL* gHardwareAccess = nullptr;

VENDOR_HARDWARE_ACCESS_PROTOCOL* FindHardwareAccess()
{
    if (gHardwareAccess != nullptr || gBS == nullptr) {
        return gHardwareAccess;
    }
    void* interface = nullptr;
    if (!EFI_ERROR(gBS->LocateProtocol(&VENDOR_HARDWARE_ACCESS_PROTOCOL_GUID, nullptr, &interface))) {
        gHardwareAccess = static_cast<VENDOR_HARDWARE_ACCESS_PROTOCOL*>(interface);
    }
    return gHardwareAccess;
}

UINT32 PortRead(UINT16 port, HARDWARE_ACCESS_WIDTH width)
{
    if (auto* access = FindHardwareAccess()) {
        return access->PortRead(access, port, width);
    }
    return NativePortRead(port, width);
}

void PortWrite(UINT16 port, HARDWARE_ACCESS_WIDTH width, UINT32 value)
{
    if (auto* access = FindHardwareAccess()) {
        access->PortWrite(access, port, width, value);
        return;
    }
    NativePortWrite(port, width, value);
}

UINT64 MmioRead(UINT64 address, HARDWARE_ACCESS_WIDTH width)
{
    if (auto* access = FindHardwareAccess()) {
        return access->MmioRead(access, address, width);
    }
    return NativeMmioRead(address, width);
}

void MmioWrite(UINT64 address, HARDWARE_ACCESS_WIDTH width, UINT64 value)
{
    if (auto* access = FindHardwareAccess()) {
        access->MmioWrite(access, address, width, value);
        return;
    }
    NativeMmioWrite(address, width, value);
}

} // namespace

UINT8 PortRead8(UINT16 port)
{
    return static_cast<UINT8>(PortRead(port, HardwareWidth8));
}
UINT16 PortRead16(UINT16 port)
{
    return static_cast<UINT16>(PortRead(port, HardwareWidth16));
}
UINT32 PortRead32(UINT16 port)
{
    return PortRead(port, HardwareWidth32);
}
void PortWrite8(UINT16 port, UINT8 value)
{
    PortWrite(port, HardwareWidth8, value);
}
void PortWrite16(UINT16 port, UINT16 value)
{
    PortWrite(port, HardwareWidth16, value);
}
void PortWrite32(UINT16 port, UINT32 value)
{
    PortWrite(port, HardwareWidth32, value);
}

UINT64 MsrRead(UINT32 msr)
{
    if (auto* access = FindHardwareAccess()) {
        return access->MsrRead(access, msr);
    }
    return NativeMsrRead(msr);
}

void MsrWrite(UINT32 msr, UINT64 value)
{
    if (auto* access = FindHardwareAccess()) {
        access->MsrWrite(access, msr, value);
        return;
    }
    NativeMsrWrite(msr, value);
}

CPUID_REGISTERS CpuidRead(UINT32 leaf, UINT32 subleaf)
{
    if (auto* access = FindHardwareAccess()) {
        CPUID_REGISTERS registers{};
        access->Cpuid(access, leaf, subleaf, &registers);
        return registers;
    }
    return NativeCpuid(leaf, subleaf);
}

UINT8 MmioRead8(UINT64 address)
{
    return static_cast<UINT8>(MmioRead(address, HardwareWidth8));
}
UINT16 MmioRead16(UINT64 address)
{
    return static_cast<UINT16>(MmioRead(address, HardwareWidth16));
}
UINT32 MmioRead32(UINT64 address)
{
    return static_cast<UINT32>(MmioRead(address, HardwareWidth32));
}
UINT64 MmioRead64(UINT64 address)
{
    return MmioRead(address, HardwareWidth64);
}
void MmioWrite8(UINT64 address, UINT8 value)
{
    MmioWrite(address, HardwareWidth8, value);
}
void MmioWrite16(UINT64 address, UINT16 value)
{
    MmioWrite(address, HardwareWidth16, value);
}
void MmioWrite32(UINT64 address, UINT32 value)
{
    MmioWrite(address, HardwareWidth32, value);
}
void MmioWrite64(UINT64 address, UINT64 value)
{
    MmioWrite(address, HardwareWidth64, value);
}

UINT64 ReadTimeStampCounter()
{
    if (auto* access = FindHardwareAccess()) {
        return access->ReadTimeStampCounter(access);
    }
    return NativeReadTimeStampCounter();
}
