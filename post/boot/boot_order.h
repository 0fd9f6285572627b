// The orders of boot and driver options: their stored form, the normal form that every POST
// writes back, the leading run of active options that a boot tries, and the numbers that
// stand for "Disabled" in edited orders.
#pragma once

#include <span>
#include <vector>

#include "uefi.h"

struct ORDER_OPTION {
    UINT16 Number;
    bool Active;
};

// The numbers of a stored order. A trailing odd byte is not part of any entry.
std::vector<UINT16> ReadStoredOrder(std::span<const UINT8> value);
std::vector<UINT8> StoredOrderBytes(std::span<const UINT16> order);

// One entry per option: first the stored order's active options in stored order (each once),
// then the other active options, then the inactive ones, both in option order.
std::vector<UINT16> NormaliseLoadOrder(std::span<const UINT16> stored, std::span<const ORDER_OPTION> options);

// The leading entries of order whose option exists and is active; the run ends at the first
// entry that is not.
std::vector<UINT16> LeadingActiveRun(std::span<const UINT16> order, std::span<const ORDER_OPTION> options);

// One priority slot of an edited order set to value (marker stands for "Disabled"): "Disabled"
// moves the slot's option to the end as a marker; an option given to a "Disabled" slot closes
// up the run before the first marker, or takes that marker when it was not listed; otherwise
// the slot and the slot that held value swap. A slot outside the order changes nothing.
void EditOrderSlot(std::vector<UINT16>& order, size_t slot, UINT16 value, UINT16 marker);

// The highest number, counting down from 0xFFFF, that no option uses.
UINT16 FindUnusedOptionNumber(std::span<const ORDER_OPTION> options);
