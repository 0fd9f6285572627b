#include "post/boot/device_path_nodes.h"

std::optional<DEVICE_PATH_NODE> CDevicePathWalker::Next()
{
    if (mEnded || mDamaged) {
        return std::nullopt;
    }
    if (mPath.size() - mOffset < sizeof(EFI_DEVICE_PATH_PROTOCOL)) {
        mDamaged = true;
        return std::nullopt;
    }
    const UINT8 type = mPath[mOffset] & DEVICE_PATH_TYPE_MASK;
    const UINT8 subType = mPath[mOffset + 1];
    const size_t length = size_t(mPath[mOffset + 2]) | (size_t(mPath[mOffset + 3]) << 8);
    if (length < sizeof(EFI_DEVICE_PATH_PROTOCOL) || length > mPath.size() - mOffset) {
        mDamaged = true;
        return std::nullopt;
    }
    const DEVICE_PATH_NODE node{type, subType, mPath.subspan(mOffset, length)};
    mOffset += length;
    if (type == END_DEVICE_PATH_TYPE && subType == END_ENTIRE_DEVICE_PATH_SUBTYPE) {
        mEnded = true;
        return std::nullopt;
    }
    return node;
}

std::optional<size_t> MeasureDevicePath(std::span<const UINT8> path)
{
    CDevicePathWalker walker(path);
    while (walker.Next()) {
    }
    if (walker.Damaged()) {
        return std::nullopt;
    }
    return walker.Offset();
}

std::optional<DEVICE_PATH_NODE> FirstDevicePathNode(std::span<const UINT8> path)
{
    CDevicePathWalker walker(path);
    return walker.Next();
}

bool IsLegacyDevicePath(std::span<const UINT8> path)
{
    const auto first = FirstDevicePathNode(path);
    return first && first->Type == BBS_DEVICE_PATH && first->SubType == BBS_BBS_DP;
}
