#include "reference/boot/boot_disk_option.h"

#include <algorithm>
#include <string>
#include <vector>

#include "efi_globals.h"
#include "pool_buffer.h"
#include "reference/boot/load_option.h"
#include "reference/nvram/global_variables.h"
#include "uefi/protocols/device_path.h"
#include "uefi/protocols/simple_file_system.h"
#include "volume_file.h"

namespace {

// The firmware gives device paths as pointers without a size; none of ours is this long.
constexpr size_t MAX_DEVICE_PATH_SIZE = 4096;
// Longer than any variable name the walk can meet; a longer one is skipped.
constexpr size_t MAX_VARIABLE_NAME_CHARS = 512;
// BootOrder and Boot#### values are small; a larger one is damage.
constexpr size_t MAX_BOOT_VARIABLE_SIZE = 64 * 1024;
constexpr UINT16 LAST_BOOT_OPTION = 0xFFFF;

std::optional<std::vector<UINT8>> ReadVariable(const CHAR16* name, const EFI_GUID& guid)
{
    UINTN size = 0;
    EFI_STATUS status = gRT->GetVariable(name, &guid, nullptr, &size, nullptr);
    if (status != EFI_BUFFER_TOO_SMALL || size > MAX_BOOT_VARIABLE_SIZE) {
        return std::nullopt;
    }
    std::vector<UINT8> value(size);
    status = gRT->GetVariable(name, &guid, nullptr, &size, value.data());
    if (EFI_ERROR(status)) {
        return std::nullopt;
    }
    value.resize(size);
    return value;
}

std::optional<std::vector<UINT8>> ReadBootOption(UINT16 number)
{
    return ReadVariable(BootOptionName(number).c_str(), EFI_GLOBAL_VARIABLE_GUID);
}

std::vector<UINT8> HandleDevicePath(EFI_HANDLE handle)
{
    void* interface = nullptr;
    if (EFI_ERROR(gBS->HandleProtocol(handle, &EFI_DEVICE_PATH_PROTOCOL_GUID, &interface))) {
        return {};
    }
    // Walked within a cap: the path is another driver's.
    const std::span<const UINT8> bytes(static_cast<const UINT8*>(interface), MAX_DEVICE_PATH_SIZE);
    const std::optional<size_t> size = MeasureDevicePath(bytes);
    if (!size) {
        return {};
    }
    return std::vector<UINT8>(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(*size));
}

// The loader's full path on the boot disk. A USB stick carries the user's files, so a fixed
// disk is preferred; a stick serves only when no fixed disk has the loader.
std::optional<std::vector<UINT8>> FindDefaultLoaderPath()
{
    UINTN count = 0;
    CPoolBuffer<EFI_HANDLE> handles;
    if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, nullptr, &count,
                                          handles.Adopt()))) {
        return std::nullopt;
    }
    std::optional<std::vector<UINT8>> removable;
    for (UINTN i = 0; i < count; ++i) {
        const std::vector<UINT8> path = HandleDevicePath(handles[i]);
        if (path.empty() || !VolumeHasFile(handles[i], DEFAULT_LOADER_PATH)) {
            continue;
        }
        std::vector<UINT8> loader = AppendFilePath(path, DEFAULT_LOADER_PATH);
        if (!DevicePathHasNode(path, MESSAGING_DEVICE_PATH, MSG_USB_DP)) {
            return loader;
        }
        if (!removable) {
            removable = std::move(loader);
        }
    }
    return removable;
}

// Every Boot#### that the variable walk reports.
std::vector<UINT16> ListBootOptions()
{
    std::vector<UINT16> numbers;
    std::u16string name(MAX_VARIABLE_NAME_CHARS, u'\0');
    name[0] = 0;
    EFI_GUID guid{};
    while (true) {
        UINTN size = name.size() * sizeof(CHAR16);
        const EFI_STATUS status = gRT->GetNextVariableName(&size, name.data(), &guid);
        if (EFI_ERROR(status)) {
            // The end of the walk, or a name longer than any Boot####: the walk cannot go past
            // it without its full text, so it stops there.
            return numbers;
        }
        const std::u16string_view found(name.data());
        if (guid == EFI_GLOBAL_VARIABLE_GUID) {
            if (const auto number = ParseBootOptionName(found)) {
                numbers.push_back(*number);
            }
        }
    }
}

bool SamePath(std::span<const UINT8> a, std::span<const UINT8> b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

std::optional<UINT16> FindOptionWithPath(const std::vector<UINT16>& numbers, std::span<const UINT8> path)
{
    for (UINT16 number : numbers) {
        const auto value = ReadBootOption(number);
        if (!value) {
            continue;
        }
        const auto option = ParseLoadOption(*value);
        if (option && SamePath(option->FilePath, path)) {
            return number;
        }
    }
    return std::nullopt;
}

std::optional<UINT16> FirstFreeNumber(const std::vector<UINT16>& numbers)
{
    for (UINT32 candidate = 0; candidate <= LAST_BOOT_OPTION; ++candidate) {
        bool used = false;
        for (UINT16 number : numbers) {
            used = used || number == candidate;
        }
        if (!used) {
            return static_cast<UINT16>(candidate);
        }
    }
    return std::nullopt;
}

EFI_STATUS WriteBootOption(UINT16 number, std::span<const UINT8> path)
{
    const std::vector<UINT8> option = BuildLoadOption(LOAD_OPTION_ACTIVE, BOOT_DISK_DESCRIPTION, path);
    return gRT->SetVariable(BootOptionName(number).c_str(), &EFI_GLOBAL_VARIABLE_GUID, EFI_VARIABLE_NV_BS_RT,
                            option.size(), option.data());
}

// An option that the order keeps: it exists, and it does not start one of the stock
// firmware's own applications from its firmware volume.
bool KeepInOrder(UINT16 number)
{
    const auto value = ReadBootOption(number);
    if (!value) {
        return false;
    }
    const auto option = ParseLoadOption(*value);
    return option && !DevicePathHasNode(option->FilePath, MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_FILE_DP);
}

EFI_STATUS WriteBootOrder(const std::vector<UINT16>& order)
{
    return gRT->SetVariable(BOOT_ORDER_VARIABLE, &EFI_GLOBAL_VARIABLE_GUID, EFI_VARIABLE_NV_BS_RT,
                            order.size() * sizeof(UINT16), order.data());
}

} // namespace

std::vector<UINT16> ReadBootOrder()
{
    std::vector<UINT16> order;
    const auto value = ReadVariable(BOOT_ORDER_VARIABLE, EFI_GLOBAL_VARIABLE_GUID);
    if (!value) {
        return order;
    }
    for (size_t at = 0; at + sizeof(UINT16) <= value->size(); at += sizeof(UINT16)) {
        order.push_back(static_cast<UINT16>((*value)[at] | ((*value)[at + 1] << 8)));
    }
    return order;
}

EFI_STATUS EnsureBootDiskOption(UINT16& number)
{
    const std::optional<std::vector<UINT8>> path = FindDefaultLoaderPath();
    if (!path) {
        return EFI_NOT_FOUND;
    }

    const std::vector<UINT16> numbers = ListBootOptions();
    std::optional<UINT16> option = FindOptionWithPath(numbers, *path);
    EFI_STATUS status = EFI_SUCCESS;
    // An option that exists is the user's to order and to switch off; only a missing one is
    // made, active.
    if (!option) {
        option = FirstFreeNumber(numbers);
        if (!option) {
            return EFI_OUT_OF_RESOURCES;
        }
        status = WriteBootOption(*option, *path);
        if (EFI_ERROR(status)) {
            return status;
        }
    }

    const std::vector<UINT16> oldOrder = ReadBootOrder();
    const std::vector<UINT16> newOrder = ArrangeBootOrder(oldOrder, *option, KeepInOrder);
    if (newOrder != oldOrder) {
        status = WriteBootOrder(newOrder);
        if (EFI_ERROR(status)) {
            return status;
        }
    }
    number = *option;
    return EFI_SUCCESS;
}
