// On the host the driver's `new (std::nothrow) T[count]` does not reach the simulated pool: this
// replacement sends it past the fault injector first, as an allocation named "new[]". The product
// uses that form for every size it takes from outside (a file, a variable, a picture, a packet),
// so a test linked with this file can fail those allocations as it fails pool allocations.
#include <new>

#include "tests/simulator/simulated_firmware.h"

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    if (CSimulatedFirmware::Exists() &&
        CSimulatedFirmware::Current().Faults().Check(FAULT_KIND::Allocation, {u"new[]", size}) != EFI_SUCCESS) {
        return nullptr;
    }
    try {
        return ::operator new[](size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
