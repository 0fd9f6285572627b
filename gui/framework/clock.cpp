#include "gui/framework/clock.h"

#include <bit>

#include "efi_globals.h"
#include "hardware.h"

namespace {

constexpr uint64_t CALIBRATION_MICROSECONDS = 1000;
constexpr uint64_t CALIBRATIONS_PER_SECOND = 1000;
constexpr uint64_t MILLISECONDS_PER_SECOND = 1000;
constexpr int PRODUCT_HEADROOM_BITS = 33;

uint64_t gTicksPerSecond = 0;

} // namespace

uint64_t GetTicksPerSecond()
{
    if (gTicksPerSecond == 0) {
        const uint64_t start = ReadTimeStampCounter();
        (void)gBS->Stall(CALIBRATION_MICROSECONDS); // a failed stall shows as a tiny difference, caught below
        const uint64_t difference = ReadTimeStampCounter() - start;
        // Under emulation the counter can stand still across a short stall; never divide by zero.
        gTicksPerSecond = difference != 0 ? difference * CALIBRATIONS_PER_SECOND : CALIBRATIONS_PER_SECOND;
    }
    return gTicksPerSecond;
}

uint64_t TicksToUnits(uint64_t ticks, uint64_t frequency, uint64_t unitsPerSecond)
{
    if (frequency == 0) {
        return 0;
    }
    const uint64_t whole = ticks / frequency;
    const uint64_t remainder = ticks % frequency;
    const int highest = remainder == 0 ? 0 : 63 - std::countl_zero(remainder);
    const int shift = highest > PRODUCT_HEADROOM_BITS ? highest - PRODUCT_HEADROOM_BITS : 0;
    const uint64_t divisor = frequency >> shift;
    return whole * unitsPerSecond + (divisor == 0 ? 0 : ((remainder >> shift) * unitsPerSecond) / divisor);
}

uint64_t TicksToMilliseconds(uint64_t ticks)
{
    return TicksToUnits(ticks, GetTicksPerSecond(), MILLISECONDS_PER_SECOND);
}

// The counter is read after the calibration: read before it, the first time would lag behind the
// calibration's stall, and the next reading would jump ahead by that much.
uint64_t GetMilliseconds()
{
    const uint64_t frequency = GetTicksPerSecond();
    return TicksToUnits(ReadTimeStampCounter(), frequency, MILLISECONDS_PER_SECOND);
}

uint64_t GetNanoseconds()
{
    constexpr uint64_t NANOSECONDS_PER_SECOND = 1'000'000'000;
    const uint64_t frequency = GetTicksPerSecond();
    return TicksToUnits(ReadTimeStampCounter(), frequency, NANOSECONDS_PER_SECOND);
}
