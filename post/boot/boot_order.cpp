#include "post/boot/boot_order.h"

#include <algorithm>

namespace {

const ORDER_OPTION* FindOption(std::span<const ORDER_OPTION> options, UINT16 number)
{
    const auto found =
        std::find_if(options.begin(), options.end(), [number](const ORDER_OPTION& o) { return o.Number == number; });
    return found == options.end() ? nullptr : &*found;
}

bool Contains(const std::vector<UINT16>& order, UINT16 number)
{
    return std::find(order.begin(), order.end(), number) != order.end();
}

} // namespace

std::vector<UINT16> ReadStoredOrder(std::span<const UINT8> value)
{
    std::vector<UINT16> order(value.size() / sizeof(UINT16));
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = UINT16(value[2 * i] | (value[2 * i + 1] << 8));
    }
    return order;
}

std::vector<UINT8> StoredOrderBytes(std::span<const UINT16> order)
{
    std::vector<UINT8> bytes(order.size() * sizeof(UINT16));
    for (size_t i = 0; i < order.size(); ++i) {
        bytes[2 * i] = UINT8(order[i]);
        bytes[2 * i + 1] = UINT8(order[i] >> 8);
    }
    return bytes;
}

std::vector<UINT16> NormaliseLoadOrder(std::span<const UINT16> stored, std::span<const ORDER_OPTION> options)
{
    std::vector<UINT16> order;
    order.reserve(options.size());
    for (UINT16 number : stored) {
        const ORDER_OPTION* option = FindOption(options, number);
        if (option != nullptr && option->Active && !Contains(order, number)) {
            order.push_back(number);
        }
    }
    for (const ORDER_OPTION& option : options) {
        if (option.Active && !Contains(order, option.Number)) {
            order.push_back(option.Number);
        }
    }
    for (const ORDER_OPTION& option : options) {
        if (!option.Active && !Contains(order, option.Number)) {
            order.push_back(option.Number);
        }
    }
    return order;
}

std::vector<UINT16> LeadingActiveRun(std::span<const UINT16> order, std::span<const ORDER_OPTION> options)
{
    std::vector<UINT16> run;
    for (UINT16 number : order) {
        const ORDER_OPTION* option = FindOption(options, number);
        if (option == nullptr || !option->Active) {
            break;
        }
        run.push_back(number);
    }
    return run;
}

UINT16 FindUnusedOptionNumber(std::span<const ORDER_OPTION> options)
{
    UINT16 marker = 0xFFFF;
    while (FindOption(options, marker) != nullptr && marker != 0) {
        --marker;
    }
    return marker;
}
