#include "engine/library/device_path.h"

#include <cstring>

#include "byte_reader.h"
#include "efi_globals.h"
#include "engine/library/pool.h"
#include "engine/library/wide_string.h"

namespace {

constexpr EFI_DEVICE_PATH_PROTOCOL END_NODE = {
    END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {UINT8(END_DEVICE_PATH_LENGTH), 0}};

std::span<const UINT8> PathBytes(const EFI_DEVICE_PATH_PROTOCOL* path, UINTN maxSize)
{
    return {reinterpret_cast<const UINT8*>(path), maxSize};
}

// A copy of the first nodesSize bytes of source followed by extra and an end node.
EFI_DEVICE_PATH_PROTOCOL* BuildPath(std::span<const UINT8> first, std::span<const UINT8> second)
{
    const UINTN size = first.size() + second.size() + END_DEVICE_PATH_LENGTH;
    auto* bytes = static_cast<UINT8*>(AllocPool(size));
    if (bytes == nullptr) {
        return nullptr;
    }
    if (!first.empty()) {
        std::memcpy(bytes, first.data(), first.size());
    }
    if (!second.empty()) {
        std::memcpy(bytes + first.size(), second.data(), second.size());
    }
    std::memcpy(bytes + first.size() + second.size(), &END_NODE, END_DEVICE_PATH_LENGTH);
    return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(bytes);
}

} // namespace

UINT16 DevicePathNodeLength(const EFI_DEVICE_PATH_PROTOCOL* node)
{
    return UINT16(node->Length[0] | (node->Length[1] << 8));
}

bool IsDevicePathEndNode(const EFI_DEVICE_PATH_PROTOCOL* node)
{
    return node->Type == END_DEVICE_PATH_TYPE && node->SubType == END_ENTIRE_DEVICE_PATH_SUBTYPE;
}

UINTN DevicePathNodesSize(std::span<const UINT8> path)
{
    CByteReader reader(path);
    for (;;) {
        const size_t nodeStart = reader.Offset();
        UINT8 type = 0;
        UINT8 subType = 0;
        UINT16 length = 0;
        if (!reader.ReadU8(type) || !reader.ReadU8(subType) || !reader.ReadU16(length)) {
            return nodeStart;
        }
        const bool isEnd = type == END_DEVICE_PATH_TYPE && subType == END_ENTIRE_DEVICE_PATH_SUBTYPE;
        if (isEnd || type == 0 || length < END_DEVICE_PATH_LENGTH) {
            return nodeStart;
        }
        if (!reader.Seek(nodeStart + length)) {
            return nodeStart;
        }
    }
}

UINTN DevicePathLength(const EFI_DEVICE_PATH_PROTOCOL* path, UINTN maxSize)
{
    if (path == nullptr) {
        return 0;
    }
    return DevicePathNodesSize(PathBytes(path, maxSize)) + END_DEVICE_PATH_LENGTH;
}

EFI_DEVICE_PATH_PROTOCOL* DuplicateDevicePathBytes(std::span<const UINT8> path)
{
    return BuildPath(path.first(DevicePathNodesSize(path)), {});
}

EFI_DEVICE_PATH_PROTOCOL* DuplicateDevicePath(const EFI_DEVICE_PATH_PROTOCOL* path)
{
    if (path == nullptr) {
        return nullptr;
    }
    return DuplicateDevicePathBytes(PathBytes(path, DEVICE_PATH_MAX_SIZE));
}

EFI_DEVICE_PATH_PROTOCOL* AppendDevicePath(const EFI_DEVICE_PATH_PROTOCOL* first,
                                           const EFI_DEVICE_PATH_PROTOCOL* second)
{
    std::span<const UINT8> firstNodes;
    std::span<const UINT8> secondNodes;
    if (first != nullptr) {
        const auto bytes = PathBytes(first, DEVICE_PATH_MAX_SIZE);
        firstNodes = bytes.first(DevicePathNodesSize(bytes));
    }
    if (second != nullptr) {
        const auto bytes = PathBytes(second, DEVICE_PATH_MAX_SIZE);
        secondNodes = bytes.first(DevicePathNodesSize(bytes));
    }
    return BuildPath(firstNodes, secondNodes);
}

EFI_DEVICE_PATH_PROTOCOL* AppendDevicePathNode(const EFI_DEVICE_PATH_PROTOCOL* path,
                                               const EFI_DEVICE_PATH_PROTOCOL* node)
{
    if (node == nullptr) {
        return path == nullptr ? BuildPath({}, {}) : DuplicateDevicePath(path);
    }
    const UINT16 nodeLength = DevicePathNodeLength(node);
    if (nodeLength < END_DEVICE_PATH_LENGTH) {
        return path == nullptr ? BuildPath({}, {}) : DuplicateDevicePath(path);
    }
    std::span<const UINT8> pathNodes;
    if (path != nullptr) {
        const auto bytes = PathBytes(path, DEVICE_PATH_MAX_SIZE);
        pathNodes = bytes.first(DevicePathNodesSize(bytes));
    }
    return BuildPath(pathNodes, {reinterpret_cast<const UINT8*>(node), nodeLength});
}

EFI_DEVICE_PATH_PROTOCOL* BuildFilePathDevicePath(EFI_HANDLE device, const CHAR16* fileName)
{
    if (fileName == nullptr) {
        return nullptr;
    }
    const UINTN nameSize = WideStringSize(fileName);
    const UINTN nodeSize = END_DEVICE_PATH_LENGTH + nameSize;
    if (nodeSize > 0xFFFF) {
        return nullptr;
    }
    auto* node = static_cast<UINT8*>(AllocZeroedPool(nodeSize));
    if (node == nullptr) {
        return nullptr;
    }
    node[0] = MEDIA_DEVICE_PATH;
    node[1] = MEDIA_FILEPATH_DP;
    node[2] = UINT8(nodeSize & 0xFF);
    node[3] = UINT8(nodeSize >> 8);
    std::memcpy(node + END_DEVICE_PATH_LENGTH, fileName, nameSize);
    EFI_DEVICE_PATH_PROTOCOL* filePath = BuildPath({node, nodeSize}, {});
    (void)FreeAndClear(&node);
    if (filePath == nullptr || device == nullptr) {
        return filePath;
    }
    void* devicePath = nullptr;
    if (EFI_ERROR(gBS->HandleProtocol(device, &EFI_DEVICE_PATH_PROTOCOL_GUID, &devicePath))) {
        devicePath = nullptr;
    }
    EFI_DEVICE_PATH_PROTOCOL* full =
        AppendDevicePath(static_cast<const EFI_DEVICE_PATH_PROTOCOL*>(devicePath), filePath);
    (void)FreeAndClear(&filePath);
    return full;
}
