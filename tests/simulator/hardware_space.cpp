#include "tests/simulator/hardware_space.h"

#include "tests/simulator/simulated_firmware.h"

#include <cstring>

namespace {

CSimulatedFirmware& Fw()
{
    return CSimulatedFirmware::Current();
}

constexpr UINT8 CMOS_NMI_MASK_BIT = 0x80;
constexpr UINT8 RESET_CONTROL_DO_RESET = 0x04;
constexpr UINT8 RESET_CONTROL_HARD = 0x02;
constexpr UINT8 RESET_CONTROL_FULL = 0x08;
constexpr UINT8 KEYBOARD_CONTROLLER_PULSE_RESET = 0xFE;
constexpr UINT32 UNCLAIMED_PORT_VALUE = 0xFFFFFFFF;
constexpr UINT64 UNCLAIMED_MMIO_VALUE = ~0ULL;
constexpr UINT32 HIGHEST_CPUID_LEAF = 0x16;
constexpr char CPU_VENDOR[] = "SimulatedCPU";

UINT32 Mask(HARDWARE_ACCESS_WIDTH width)
{
    return width >= HardwareWidth32 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
}

UINT32 EFIAPI PortReadService(VENDOR_HARDWARE_ACCESS_PROTOCOL*, UINT16 port, HARDWARE_ACCESS_WIDTH width)
{
    return Fw().Hardware().PortRead(port, width);
}

void EFIAPI PortWriteService(VENDOR_HARDWARE_ACCESS_PROTOCOL*, UINT16 port, HARDWARE_ACCESS_WIDTH width, UINT32 value)
{
    Fw().Hardware().PortWrite(port, width, value);
}

UINT64 EFIAPI MsrReadService(VENDOR_HARDWARE_ACCESS_PROTOCOL*, UINT32 msr)
{
    return Fw().Hardware().Msr(msr);
}

void EFIAPI MsrWriteService(VENDOR_HARDWARE_ACCESS_PROTOCOL*, UINT32 msr, UINT64 value)
{
    Fw().Hardware().SetMsr(msr, value);
}

void EFIAPI CpuidService(VENDOR_HARDWARE_ACCESS_PROTOCOL*, UINT32 leaf, UINT32 subleaf, CPUID_REGISTERS* registers)
{
    if (registers != nullptr) {
        *registers = Fw().Hardware().Cpuid(leaf, subleaf);
    }
}

UINT64 EFIAPI MmioReadService(VENDOR_HARDWARE_ACCESS_PROTOCOL*, UINT64 address, HARDWARE_ACCESS_WIDTH width)
{
    if (address % width != 0) {
        Fw().Violation("MMIO read at an address not aligned to its width");
    }
    const UINT64 value = Fw().Hardware().Mmio(address);
    return width == HardwareWidth64 ? value : value & Mask(width);
}

void EFIAPI MmioWriteService(VENDOR_HARDWARE_ACCESS_PROTOCOL*, UINT64 address, HARDWARE_ACCESS_WIDTH width,
                             UINT64 value)
{
    if (address % width != 0) {
        Fw().Violation("MMIO write at an address not aligned to its width");
    }
    Fw().Hardware().SetMmio(address, width == HardwareWidth64 ? value : value & Mask(width));
}

// Each read costs a poll's worth of virtual time, so that a loop timing itself on it ends.
UINT64 EFIAPI ReadTimeStampCounterService(VENDOR_HARDWARE_ACCESS_PROTOCOL*)
{
    Fw().Advance(Fw().Config().pollStep);
    return Fw().Now() * SIM_TSC_PER_TICK;
}

// One instance for the whole process: platform/hardware.h keeps the first one it finds.
VENDOR_HARDWARE_ACCESS_PROTOCOL gSimulatedHardwareAccess = {VENDOR_HARDWARE_ACCESS_REVISION,
                                                            PortReadService,
                                                            PortWriteService,
                                                            MsrReadService,
                                                            MsrWriteService,
                                                            CpuidService,
                                                            MmioReadService,
                                                            MmioWriteService,
                                                            ReadTimeStampCounterService};

} // namespace

VENDOR_HARDWARE_ACCESS_PROTOCOL* CHardwareSpace::Protocol()
{
    return &gSimulatedHardwareAccess;
}

void CHardwareSpace::Install()
{
    m_handle = Fw().Protocols().Add(nullptr, VENDOR_HARDWARE_ACCESS_PROTOCOL_GUID, &gSimulatedHardwareAccess);
    (void)Fw().Events().Create(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, OnMachineInstalled, this, nullptr, &m_watch);
    (void)Fw().BootServices()->RegisterProtocolNotify(&VENDOR_HARDWARE_ACCESS_PROTOCOL_GUID, m_watch, &m_watchKey);
    // The registration hands out our own handle first; take it now.
    EFI_HANDLE ours = nullptr;
    UINTN size = sizeof(ours);
    (void)Fw().BootServices()->LocateHandle(ByRegisterNotify, nullptr, m_watchKey, &size, &ours);
}

void CHardwareSpace::Uninstall()
{
    if (m_handle != nullptr) {
        (void)Fw().Protocols().UninstallInterface(m_handle, &VENDOR_HARDWARE_ACCESS_PROTOCOL_GUID,
                                                  &gSimulatedHardwareAccess);
        m_handle = nullptr;
    }
}

void EFIAPI CHardwareSpace::OnMachineInstalled(EFI_EVENT, void* context)
{
    auto* self = static_cast<CHardwareSpace*>(context);
    for (;;) {
        EFI_HANDLE handle = nullptr;
        UINTN size = sizeof(handle);
        if (Fw().BootServices()->LocateHandle(ByRegisterNotify, nullptr, self->m_watchKey, &size, &handle) !=
            EFI_SUCCESS) {
            return;
        }
        if (handle != self->m_handle) {
            self->Uninstall();
        }
    }
}

UINT64 CHardwareSpace::Msr(UINT32 msr) const
{
    auto it = m_msrs.find(msr);
    return it == m_msrs.end() ? 0 : it->second;
}

UINT64 CHardwareSpace::Mmio(UINT64 address) const
{
    auto it = m_mmio.find(address);
    return it == m_mmio.end() ? UNCLAIMED_MMIO_VALUE : it->second;
}

CPUID_REGISTERS CHardwareSpace::Cpuid(UINT32 leaf, UINT32 subleaf) const
{
    auto it = m_cpuid.find({leaf, subleaf});
    if (it != m_cpuid.end()) {
        return it->second;
    }
    CPUID_REGISTERS r{};
    if (leaf == 0) {
        r.Eax = HIGHEST_CPUID_LEAF;
        std::memcpy(&r.Ebx, CPU_VENDOR, 4);
        std::memcpy(&r.Edx, CPU_VENDOR + 4, 4);
        std::memcpy(&r.Ecx, CPU_VENDOR + 8, 4);
    }
    return r;
}

UINT32 CHardwareSpace::PortRead(UINT16 port, HARDWARE_ACCESS_WIDTH width)
{
    if (auto it = m_readers.find(port); it != m_readers.end()) {
        return it->second(port, width) & Mask(width);
    }
    switch (port) {
    case SIM_CMOS_INDEX_PORT:
        return m_cmosIndex;
    case SIM_CMOS_DATA_PORT:
        return m_cmos[m_cmosIndex & ~CMOS_NMI_MASK_BIT];
    case SIM_EXTENDED_CMOS_INDEX_PORT:
        return m_extendedIndex;
    case SIM_EXTENDED_CMOS_DATA_PORT:
        return m_cmos[m_extendedIndex];
    case SIM_KEYBOARD_CONTROLLER_PORT:
        return 0; // both buffers empty
    case SIM_POST_CODE_PORT:
        return m_postCodes.empty() ? 0 : m_postCodes.back();
    case SIM_RESET_CONTROL_PORT:
        return m_resetControl;
    default:
        return UNCLAIMED_PORT_VALUE & Mask(width);
    }
}

void CHardwareSpace::PortWrite(UINT16 port, HARDWARE_ACCESS_WIDTH width, UINT32 value)
{
    value &= Mask(width);
    if (auto it = m_writers.find(port); it != m_writers.end()) {
        it->second(port, width, value);
        return;
    }
    const auto byte = static_cast<UINT8>(value);
    switch (port) {
    case SIM_CMOS_INDEX_PORT:
        m_cmosIndex = byte;
        break;
    case SIM_CMOS_DATA_PORT:
        m_cmos[m_cmosIndex & ~CMOS_NMI_MASK_BIT] = byte;
        break;
    case SIM_EXTENDED_CMOS_INDEX_PORT:
        m_extendedIndex = byte;
        break;
    case SIM_EXTENDED_CMOS_DATA_PORT:
        m_cmos[m_extendedIndex] = byte;
        break;
    case SIM_KEYBOARD_CONTROLLER_PORT:
        if (byte == KEYBOARD_CONTROLLER_PULSE_RESET) {
            Fw().Reset(EfiResetWarm, EFI_SUCCESS);
        }
        break;
    case SIM_POST_CODE_PORT:
        m_postCodes.push_back(byte);
        break;
    case SIM_DEBUG_CONSOLE_PORT:
        m_debugLog.push_back(static_cast<char>(byte));
        break;
    case SIM_RESET_CONTROL_PORT:
        m_resetControl = byte & ~RESET_CONTROL_DO_RESET;
        if ((byte & RESET_CONTROL_DO_RESET) != 0) {
            const bool cold = (byte & (RESET_CONTROL_HARD | RESET_CONTROL_FULL)) != 0;
            Fw().Reset(cold ? EfiResetCold : EfiResetWarm, EFI_SUCCESS);
        }
        break;
    default:
        break;
    }
}
