// Bounded walks over device paths that come from outside (load options, other drivers'
// handles). A node is only ever read within its own length, and a path is only accepted
// when every node is at least a header long and an end node closes it inside its buffer.
#pragma once

#include <optional>
#include <span>

#include "uefi.h"
#include "uefi/protocols/device_path.h"

struct DEVICE_PATH_NODE {
    UINT8 Type; // bit 7 masked off
    UINT8 SubType;
    std::span<const UINT8> Bytes; // the whole node, header included
    std::span<const UINT8> Body() const { return Bytes.subspan(sizeof(EFI_DEVICE_PATH_PROTOCOL)); }
};

class CDevicePathWalker {
public:
    explicit CDevicePathWalker(std::span<const UINT8> path) : mPath(path) {}

    // The next node; nothing at the end of the whole path or at a damaged node.
    // End-of-instance nodes are reported like any other node.
    std::optional<DEVICE_PATH_NODE> Next();
    bool Damaged() const { return mDamaged; }
    size_t Offset() const { return mOffset; }

private:
    std::span<const UINT8> mPath;
    size_t mOffset = 0;
    bool mDamaged = false;
    bool mEnded = false;
};

constexpr UINT8 DEVICE_PATH_TYPE_MASK = 0x7F;

// The byte size of a well-formed path up to and including its end node; nothing when the
// path is damaged or no end node closes it within the span.
std::optional<size_t> MeasureDevicePath(std::span<const UINT8> path);
// A path whose first node is a BBS node stands for a legacy device group.
bool IsLegacyDevicePath(std::span<const UINT8> path);
// The first node, when the path has one that is not the end.
std::optional<DEVICE_PATH_NODE> FirstDevicePathNode(std::span<const UINT8> path);
