// The machine behind platform/hardware.h on the host: a port space with the CMOS, the POST-code
// and debug-console ports and the reset register, MSRs, CPUID, memory-mapped registers, and a
// time-stamp counter that runs on virtual time. Tests can model further ports and registers.
#pragma once

#include "tests/simulator/event_service.h"
#include "uefi.h"
#include "vendor/hardware_access.h"

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

inline constexpr UINT16 SIM_CMOS_INDEX_PORT = 0x70;
inline constexpr UINT16 SIM_CMOS_DATA_PORT = 0x71;
inline constexpr UINT16 SIM_EXTENDED_CMOS_INDEX_PORT = 0x72;
inline constexpr UINT16 SIM_EXTENDED_CMOS_DATA_PORT = 0x73;
inline constexpr UINT16 SIM_KEYBOARD_CONTROLLER_PORT = 0x64;
inline constexpr UINT16 SIM_POST_CODE_PORT = 0x80;
inline constexpr UINT16 SIM_DEBUG_CONSOLE_PORT = 0x402;
inline constexpr UINT16 SIM_RESET_CONTROL_PORT = 0xCF9;
inline constexpr size_t SIM_CMOS_SIZE = 256;
// Time-stamp counter ticks per 100 ns of virtual time: a 2 GHz clock.
inline constexpr UINT64 SIM_TSC_PER_TICK = 200;

using SIM_PORT_READER = std::function<UINT32(UINT16 port, HARDWARE_ACCESS_WIDTH width)>;
using SIM_PORT_WRITER = std::function<void(UINT16 port, HARDWARE_ACCESS_WIDTH width, UINT32 value)>;

class CHardwareSpace {
public:
    // The battery-backed CMOS survives a reset with the variable store, so it lives there.
    explicit CHardwareSpace(std::array<uint8_t, SIM_CMOS_SIZE>& cmos) : m_cmos(cmos) {}
    CHardwareSpace(const CHardwareSpace&) = delete;
    CHardwareSpace& operator=(const CHardwareSpace&) = delete;

    // Installs the machine. A machine that a test installs on a handle of its own later takes
    // its place; one reinstalled over it (a board that forwards to it) leaves it underneath.
    void Install();
    // For a test that stands its own machine in the simulated one's place.
    void Uninstall();
    [[nodiscard]] static VENDOR_HARDWARE_ACCESS_PROTOCOL* Protocol();
    [[nodiscard]] bool Installed() const { return m_handle != nullptr; }

    [[nodiscard]] UINT8 Cmos(size_t index) const { return m_cmos[index % SIM_CMOS_SIZE]; }
    void SetCmos(size_t index, UINT8 value) { m_cmos[index % SIM_CMOS_SIZE] = value; }
    [[nodiscard]] const std::vector<UINT8>& PostCodes() const { return m_postCodes; }
    [[nodiscard]] const std::string& DebugLog() const { return m_debugLog; }

    void SetPortReader(UINT16 port, SIM_PORT_READER reader) { m_readers[port] = std::move(reader); }
    void SetPortWriter(UINT16 port, SIM_PORT_WRITER writer) { m_writers[port] = std::move(writer); }
    void SetMsr(UINT32 msr, UINT64 value) { m_msrs[msr] = value; }
    [[nodiscard]] UINT64 Msr(UINT32 msr) const;
    void SetCpuid(UINT32 leaf, UINT32 subleaf, CPUID_REGISTERS registers) { m_cpuid[{leaf, subleaf}] = registers; }
    void SetMmio(UINT64 address, UINT64 value) { m_mmio[address] = value; }
    [[nodiscard]] UINT64 Mmio(UINT64 address) const;

    UINT32 PortRead(UINT16 port, HARDWARE_ACCESS_WIDTH width);
    void PortWrite(UINT16 port, HARDWARE_ACCESS_WIDTH width, UINT32 value);
    CPUID_REGISTERS Cpuid(UINT32 leaf, UINT32 subleaf) const;

private:
    static void EFIAPI OnMachineInstalled(EFI_EVENT event, void* context);

    std::array<uint8_t, SIM_CMOS_SIZE>& m_cmos;
    EFI_HANDLE m_handle = nullptr;
    EFI_EVENT m_watch = nullptr;
    void* m_watchKey = nullptr;
    UINT8 m_cmosIndex = 0;
    UINT8 m_extendedIndex = 0;
    UINT8 m_resetControl = 0;
    std::vector<UINT8> m_postCodes;
    std::string m_debugLog;
    std::map<UINT16, SIM_PORT_READER> m_readers;
    std::map<UINT16, SIM_PORT_WRITER> m_writers;
    std::map<UINT32, UINT64> m_msrs;
    std::map<std::pair<UINT32, UINT32>, CPUID_REGISTERS> m_cpuid;
    std::map<UINT64, UINT64> m_mmio;
};
