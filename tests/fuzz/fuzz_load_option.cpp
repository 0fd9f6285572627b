/*
 * Hands the same bytes to the parsers of load options, key options, device paths and the boot
 * order. A load option that parses also has its own path list walked to the end.
 */
#include "post/boot/boot_order.h"
#include "post/boot/device_path_nodes.h"
#include "post/boot/device_path_text.h"
#include "post/boot/load_option.h"

// Boot####, Key####, BootOrder and the device paths inside options.
extern "C" int LLVMFuzzerTestOneInput(const UINT8* data, size_t size)
{
    const std::span<const UINT8> value(data, size);
    if (const auto option = ParseLoadOption(value)) {
        CDevicePathWalker walker(option->FilePathList);
        while (walker.Next()) {
        }
        (void)IsLegacyDevicePath(option->FilePathList);
    }
    (void)ParseKeyOption(value);
    (void)MeasureDevicePath(value);
    (void)DevicePathShortText(value);
    const auto order = ReadStoredOrder(value);
    std::vector<ORDER_OPTION> options;
    // Only every second entry becomes an option, so the order also names missing ones: the order
    // 1, 2, 3 gives options 1 and 3, both active for being odd.
    for (size_t i = 0; i < order.size(); i += 2) {
        options.push_back({order[i], (order[i] & 1) != 0});
    }
    (void)NormaliseLoadOrder(order, options);
    (void)LeadingActiveRun(order, options);
    return 0;
}
