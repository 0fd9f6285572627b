// One part of the machine that the board models behind its hardware-access protocol: it
// claims the accesses that are its own and answers them. Each part is a module of its own
// (the extended CMOS bank, the reset-control register, the PCI window...), listed once in
// board_hardware.cpp; an access that no part claims reaches the machine.
#pragma once

#include "vendor/hardware_access.h"

class CHardwareModel {
public:
    virtual bool ClaimsPort(UINT16 port, HARDWARE_ACCESS_WIDTH width) const
    {
        (void)port;
        (void)width;
        return false;
    }
    virtual UINT32 ReadPort(UINT16 port, HARDWARE_ACCESS_WIDTH width)
    {
        (void)port;
        (void)width;
        return 0;
    }
    virtual void WritePort(UINT16 port, HARDWARE_ACCESS_WIDTH width, UINT32 value)
    {
        (void)port;
        (void)width;
        (void)value;
    }

    virtual bool ClaimsMmio(UINT64 address, HARDWARE_ACCESS_WIDTH width) const
    {
        (void)address;
        (void)width;
        return false;
    }
    virtual UINT64 ReadMmio(UINT64 address, HARDWARE_ACCESS_WIDTH width)
    {
        (void)address;
        (void)width;
        return 0;
    }
    virtual void WriteMmio(UINT64 address, HARDWARE_ACCESS_WIDTH width, UINT64 value)
    {
        (void)address;
        (void)width;
        (void)value;
    }

protected:
    ~CHardwareModel() = default;
};

// The machine itself, below the board's models: the hardware-access protocol that the board's
// took the place of, or the real instruction. Models use these for what they pass on.
UINT32 MachinePortRead(UINT16 port, HARDWARE_ACCESS_WIDTH width);
void MachinePortWrite(UINT16 port, HARDWARE_ACCESS_WIDTH width, UINT32 value);
UINT64 MachineMmioRead(UINT64 address, HARDWARE_ACCESS_WIDTH width);
void MachineMmioWrite(UINT64 address, HARDWARE_ACCESS_WIDTH width, UINT64 value);

// All ones in the width: what a read from nothing gives.
[[nodiscard]] constexpr UINT64 AllOnes(HARDWARE_ACCESS_WIDTH width)
{
    constexpr UINT32 BITS_PER_BYTE = 8;
    return width == HardwareWidth64 ? ~0ULL : (1ULL << (width * BITS_PER_BYTE)) - 1;
}
