#include "reference/console/display_modes.h"

#include <array>
#include <vector>

#include "efi_globals.h"
#include "pool_buffer.h"

namespace {

using QUERY_MODE = decltype(EFI_GRAPHICS_OUTPUT_PROTOCOL::QueryMode);
using SET_MODE = decltype(EFI_GRAPHICS_OUTPUT_PROTOCOL::SetMode);

// The outputs seen so far: the display and the console's mirror of it, with room for more.
constexpr size_t MAX_GRAPHICS_OUTPUTS = 8;
// More modes than any display offers; a longer list is read only this far.
constexpr UINT32 MAX_DISPLAY_MODES = 256;

struct ORDERED_OUTPUT {
    EFI_GRAPHICS_OUTPUT_PROTOCOL* Output;
    QUERY_MODE QueryMode; // the output's own members
    SET_MODE SetMode;
    std::optional<DISPLAY_MODE_SWAP> Swap;
};

struct ORDERED_OUTPUTS {
    std::array<ORDERED_OUTPUT, MAX_GRAPHICS_OUTPUTS> Outputs;
    size_t Count;
};

ORDERED_OUTPUTS gOrderedOutputs;

ORDERED_OUTPUT* FindOrdered(EFI_GRAPHICS_OUTPUT_PROTOCOL* output)
{
    for (size_t i = 0; i < gOrderedOutputs.Count; ++i) {
        if (gOrderedOutputs.Outputs[i].Output == output) {
            return &gOrderedOutputs.Outputs[i];
        }
    }
    return nullptr;
}

EFI_STATUS EFIAPI OrderedQueryMode(EFI_GRAPHICS_OUTPUT_PROTOCOL* self, UINT32 mode, UINTN* sizeOfInfo,
                                   EFI_GRAPHICS_OUTPUT_MODE_INFORMATION** info)
{
    const ORDERED_OUTPUT* ordered = FindOrdered(self);
    if (ordered == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    return ordered->QueryMode(self, SwapModeNumber(*ordered->Swap, mode), sizeOfInfo, info);
}

// The output itself keeps its own numbering in Mode->Mode while it works, and sees only that.
EFI_STATUS EFIAPI OrderedSetMode(EFI_GRAPHICS_OUTPUT_PROTOCOL* self, UINT32 mode)
{
    const ORDERED_OUTPUT* ordered = FindOrdered(self);
    if (ordered == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    const DISPLAY_MODE_SWAP& swap = *ordered->Swap;
    self->Mode->Mode = SwapModeNumber(swap, self->Mode->Mode);
    const EFI_STATUS status = ordered->SetMode(self, SwapModeNumber(swap, mode));
    self->Mode->Mode = SwapModeNumber(swap, self->Mode->Mode);
    return status;
}

std::vector<DISPLAY_MODE_SIZE> ReadModeSizes(EFI_GRAPHICS_OUTPUT_PROTOCOL* output)
{
    std::vector<DISPLAY_MODE_SIZE> sizes;
    if (output->Mode == nullptr) {
        return sizes;
    }
    const UINT32 count = output->Mode->MaxMode < MAX_DISPLAY_MODES ? output->Mode->MaxMode : MAX_DISPLAY_MODES;
    for (UINT32 mode = 0; mode < count; ++mode) {
        UINTN size = 0;
        CPoolBuffer<EFI_GRAPHICS_OUTPUT_MODE_INFORMATION> info;
        DISPLAY_MODE_SIZE entry{};
        if (!EFI_ERROR(output->QueryMode(output, mode, &size, info.Adopt())) && info &&
            size >= sizeof(EFI_GRAPHICS_OUTPUT_MODE_INFORMATION)) {
            entry = {info->HorizontalResolution, info->VerticalResolution};
        }
        sizes.push_back(entry);
    }
    return sizes;
}

bool OrderOutput(EFI_GRAPHICS_OUTPUT_PROTOCOL* output)
{
    if (output == nullptr || FindOrdered(output) != nullptr || gOrderedOutputs.Count == MAX_GRAPHICS_OUTPUTS) {
        return false;
    }
    ORDERED_OUTPUT& ordered = gOrderedOutputs.Outputs[gOrderedOutputs.Count++];
    ordered = {.Output = output, .QueryMode = output->QueryMode, .SetMode = output->SetMode, .Swap = std::nullopt};
    // An output whose list is in order is still remembered, so that it is read only once.
    ordered.Swap = FindDisplayModeSwap(ReadModeSizes(output));
    if (!ordered.Swap) {
        return false;
    }
    output->Mode->Mode = SwapModeNumber(*ordered.Swap, output->Mode->Mode);
    output->QueryMode = OrderedQueryMode;
    output->SetMode = OrderedSetMode;
    return true;
}

} // namespace

std::optional<DISPLAY_MODE_SWAP> FindDisplayModeSwap(std::span<const DISPLAY_MODE_SIZE> modes)
{
    std::optional<UINT32> firstWide;
    for (UINT32 mode = 0; mode < modes.size(); ++mode) {
        if (modes[mode].Width != PREFERRED_MODE_WIDTH) {
            continue;
        }
        if (!firstWide) {
            firstWide = mode;
        }
        if (modes[mode].Height == PREFERRED_MODE_HEIGHT) {
            if (mode == *firstWide) {
                return std::nullopt;
            }
            return DISPLAY_MODE_SWAP{.FirstWide = *firstWide, .Preferred = mode};
        }
    }
    return std::nullopt;
}

UINTN OrderDisplayModes()
{
    UINTN count = 0;
    CPoolBuffer<EFI_HANDLE> handles;
    if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, nullptr, &count,
                                          handles.Adopt()))) {
        return 0;
    }
    UINTN reordered = 0;
    for (UINTN i = 0; i < count; ++i) {
        void* output = nullptr;
        if (!EFI_ERROR(gBS->HandleProtocol(handles[i], &EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, &output)) &&
            OrderOutput(static_cast<EFI_GRAPHICS_OUTPUT_PROTOCOL*>(output))) {
            ++reordered;
        }
    }
    return reordered;
}
