// Boot#### load options and the BootOrder list: building them, and reading the ones in NVRAM,
// which are outside data and are read with bounds.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "uefi.h"

inline constexpr UINT32 LOAD_OPTION_ACTIVE = 0x00000001;
// A Boot#### description is short text; a longer one is damage.
inline constexpr size_t MAX_LOAD_OPTION_DESCRIPTION = 256;

// The fields of a load option that the board looks at; the spans borrow the option's bytes.
struct LOAD_OPTION_VIEW {
    UINT32 Attributes;
    std::span<const UINT8> FilePath;
};

[[nodiscard]] std::vector<UINT8> BuildLoadOption(UINT32 attributes, std::u16string_view description,
                                                 std::span<const UINT8> filePath);

// Nothing when the bytes are not a whole load option.
[[nodiscard]] std::optional<LOAD_OPTION_VIEW> ParseLoadOption(std::span<const UINT8> option);

// The byte size of a device path, end node included, walked within the given bytes. Nothing
// when no end node comes before the bytes end or a node is shorter than a header.
[[nodiscard]] std::optional<size_t> MeasureDevicePath(std::span<const UINT8> path);

// The path with a file-path node for the file appended before its end node.
[[nodiscard]] std::vector<UINT8> AppendFilePath(std::span<const UINT8> path, std::u16string_view file);

// Whether any node of a well-formed path has the given type and subtype.
[[nodiscard]] bool DevicePathHasNode(std::span<const UINT8> path, UINT8 type, UINT8 subType);

// The name of boot option number n: "Boot" and four upper-case hex digits.
[[nodiscard]] std::u16string BootOptionName(UINT16 number);
// The number of a "Boot####" name; nothing for any other name.
[[nodiscard]] std::optional<UINT16> ParseBootOptionName(std::u16string_view name);

// BootOrder with the boot disk's option in it: where it stands already, else first. Each
// other entry is kept once, in its order, when keep says so.
template <typename KEEP>
[[nodiscard]] std::vector<UINT16> ArrangeBootOrder(std::span<const UINT16> order, UINT16 disk, KEEP keep)
{
    std::vector<UINT16> result;
    bool diskListed = false;
    for (UINT16 entry : order) {
        diskListed = diskListed || entry == disk;
    }
    if (!diskListed) {
        result.push_back(disk);
    }
    for (UINT16 entry : order) {
        bool seen = false;
        for (UINT16 kept : result) {
            seen = seen || kept == entry;
        }
        if (!seen && (entry == disk || keep(entry))) {
            result.push_back(entry);
        }
    }
    return result;
}
