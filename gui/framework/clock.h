// The front end's clock: the processor's time-stamp counter, calibrated once with a 1 ms stall.
#pragma once

#include <cstdint>

uint64_t GetTicksPerSecond();
// Whole seconds and the remainder apart, with the remainder shifted so the product stays in 64 bits.
uint64_t TicksToUnits(uint64_t ticks, uint64_t frequency, uint64_t unitsPerSecond);
uint64_t TicksToMilliseconds(uint64_t ticks);
uint64_t GetMilliseconds();
uint64_t GetNanoseconds();
