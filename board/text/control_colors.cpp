// The board's colours of the text windows: the default handler of the control-colours hook.
// The text layer reads the first (the memo's background) and the 14th and 15th (foreground
// and background of the popup menu and the text-entry box: white on blue).
#include "engine/hooks/hooks.h"
#include "textui/upcalls.h"

namespace {

constexpr UINT8 DEFAULT_CONTROL_COLORS[HOOK_CONTROL_COLOR_COUNT] = {0x70, 0x08, 0x70, 0x01, 0x70, 0x0F, 0x70, 0x01,
                                                                    0x70, 0x0F, 0x01, 0x10, 0x0F, 0x0F, 0x10};

} // namespace

UINT64 GetDefaultControlColors(UINT8* const colors[HOOK_CONTROL_COLOR_COUNT])
{
    for (UINT32 i = 0; i < HOOK_CONTROL_COLOR_COUNT; ++i) {
        if (colors[i] != nullptr) {
            *colors[i] = DEFAULT_CONTROL_COLORS[i];
        }
    }
    return 0;
}
