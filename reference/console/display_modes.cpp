#include "reference/console/display_modes.h"

#include <array>
#include <vector>

#include "efi_globals.h"
#include "pool_buffer.h"
#include "uefi/protocols/device_path.h"

namespace {

// The displays seen so far, with room for more than a board has.
constexpr size_t MAX_GRAPHICS_OUTPUTS = 8;
// More modes than any display offers; a longer list is read only this far.
constexpr UINT32 MAX_DISPLAY_MODES = 256;

// The board's graphics output in front of one display's own. It takes the display's place on
// its handle, so every user of the display, the firmware's text console among them, sees one
// numbering of the modes.
struct ORDERED_OUTPUT {
    EFI_GRAPHICS_OUTPUT_PROTOCOL Protocol;
    // Mode numbers as presented; the rest is the display's own state, copied after each change.
    EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE Mode;
    EFI_GRAPHICS_OUTPUT_PROTOCOL* Display;
    DISPLAY_MODE_SWAP Swap;
};

struct ORDERED_OUTPUTS {
    std::array<ORDERED_OUTPUT, MAX_GRAPHICS_OUTPUTS> Outputs;
    size_t Count;
    // Displays whose list was read and found in order: read once only.
    std::array<EFI_GRAPHICS_OUTPUT_PROTOCOL*, MAX_GRAPHICS_OUTPUTS> InOrder;
    size_t InOrderCount;
};

ORDERED_OUTPUTS gOrderedOutputs;

ORDERED_OUTPUT* FindOrdered(EFI_GRAPHICS_OUTPUT_PROTOCOL* output)
{
    for (size_t i = 0; i < gOrderedOutputs.Count; ++i) {
        ORDERED_OUTPUT& ordered = gOrderedOutputs.Outputs[i];
        if (&ordered.Protocol == output || ordered.Display == output) {
            return &ordered;
        }
    }
    return nullptr;
}

bool IsKnownInOrder(EFI_GRAPHICS_OUTPUT_PROTOCOL* output)
{
    for (size_t i = 0; i < gOrderedOutputs.InOrderCount; ++i) {
        if (gOrderedOutputs.InOrder[i] == output) {
            return true;
        }
    }
    return false;
}

void CopyDisplayMode(ORDERED_OUTPUT& ordered)
{
    const EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE& display = *ordered.Display->Mode;
    ordered.Mode = display;
    ordered.Mode.Mode = SwapModeNumber(ordered.Swap, display.Mode);
}

EFI_STATUS EFIAPI OrderedQueryMode(EFI_GRAPHICS_OUTPUT_PROTOCOL* self, UINT32 mode, UINTN* sizeOfInfo,
                                   EFI_GRAPHICS_OUTPUT_MODE_INFORMATION** info)
{
    ORDERED_OUTPUT* ordered = FindOrdered(self);
    if (ordered == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    EFI_GRAPHICS_OUTPUT_PROTOCOL* display = ordered->Display;
    return display->QueryMode(display, SwapModeNumber(ordered->Swap, mode), sizeOfInfo, info);
}

EFI_STATUS EFIAPI OrderedSetMode(EFI_GRAPHICS_OUTPUT_PROTOCOL* self, UINT32 mode)
{
    ORDERED_OUTPUT* ordered = FindOrdered(self);
    if (ordered == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    EFI_GRAPHICS_OUTPUT_PROTOCOL* display = ordered->Display;
    const EFI_STATUS status = display->SetMode(display, SwapModeNumber(ordered->Swap, mode));
    CopyDisplayMode(*ordered);
    return status;
}

EFI_STATUS EFIAPI OrderedBlt(EFI_GRAPHICS_OUTPUT_PROTOCOL* self, EFI_GRAPHICS_OUTPUT_BLT_PIXEL* buffer,
                             EFI_GRAPHICS_OUTPUT_BLT_OPERATION operation, UINTN sourceX, UINTN sourceY,
                             UINTN destinationX, UINTN destinationY, UINTN width, UINTN height, UINTN delta)
{
    ORDERED_OUTPUT* ordered = FindOrdered(self);
    if (ordered == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    EFI_GRAPHICS_OUTPUT_PROTOCOL* display = ordered->Display;
    return display->Blt(display, buffer, operation, sourceX, sourceY, destinationX, destinationY, width, height, delta);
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

bool HasDevicePath(EFI_HANDLE handle)
{
    void* path = nullptr;
    return !EFI_ERROR(gBS->HandleProtocol(handle, &EFI_DEVICE_PATH_PROTOCOL_GUID, &path));
}

// Only a display's own output, on a handle with a device path, is put in order: the console's
// mirror of the displays builds its list from theirs.
bool OrderOutput(EFI_HANDLE handle, EFI_GRAPHICS_OUTPUT_PROTOCOL* display)
{
    if (display == nullptr || display->Mode == nullptr || FindOrdered(display) != nullptr || IsKnownInOrder(display) ||
        !HasDevicePath(handle)) {
        return false;
    }
    const std::optional<DISPLAY_MODE_SWAP> swap = FindDisplayModeSwap(ReadModeSizes(display));
    if (!swap) {
        if (gOrderedOutputs.InOrderCount < MAX_GRAPHICS_OUTPUTS) {
            gOrderedOutputs.InOrder[gOrderedOutputs.InOrderCount++] = display;
        }
        return false;
    }
    if (gOrderedOutputs.Count == MAX_GRAPHICS_OUTPUTS) {
        return false;
    }
    ORDERED_OUTPUT& ordered = gOrderedOutputs.Outputs[gOrderedOutputs.Count];
    ordered.Display = display;
    ordered.Swap = *swap;
    ordered.Protocol = {
        .QueryMode = OrderedQueryMode,
        .SetMode = OrderedSetMode,
        .Blt = OrderedBlt,
        .Mode = &ordered.Mode,
    };
    CopyDisplayMode(ordered);
    // The firmware restarts the drivers that use the display, on the board's output.
    if (EFI_ERROR(
            gBS->ReinstallProtocolInterface(handle, &EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, display, &ordered.Protocol))) {
        ordered = {};
        return false;
    }
    ++gOrderedOutputs.Count;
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
            OrderOutput(handles[i], static_cast<EFI_GRAPHICS_OUTPUT_PROTOCOL*>(output))) {
            ++reordered;
        }
    }
    return reordered;
}
