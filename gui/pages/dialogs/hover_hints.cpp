#include "gui/pages/dialogs/hover_hints.h"

#include <cstring>
#include <string>

#include "engine/strings/hii_strings.h"
#include "gui/framework/compositor.h"
#include "gui/framework/overlays.h"
#include "gui/framework/widget.h"
#include "gui/pages/dialogs/exit_flow.h"
#include "gui/widgets/node_widget.h"

namespace {

constexpr EFI_STRING_ID HOT_KEYS_HINT_TEXT = 520;
constexpr uint16_t POINTER_ENTERS = 0;
// Measures in design pixels: the hint stands this far below the pointer and is this tall; the room
// it needs below the pointer; where the "Hot Keys" hint goes when it would leave the right edge.
constexpr int32_t HINT_BELOW_POINTER = 32;
constexpr int32_t HINT_HEIGHT = 25;
constexpr int32_t HINT_ROOM_BELOW = 57;
constexpr int32_t HINT_RIGHT_INSET = 125;

std::u16string HintText(EFI_STRING_ID id)
{
    return GetHiiText(ENGINE_PACKAGE_LIST, id);
}

} // namespace

void ShowHoverHint(uint16_t event, EFI_STRING_ID text, int32_t width, bool keepOnScreen)
{
    CCompositor& compositor = GetCompositor();
    CElement* tooltip = compositor.GetTooltipElement();
    if (tooltip == nullptr) {
        return;
    }
    if (event != POINTER_ENTERS) {
        tooltip->SendToBack();
        tooltip->Invalidate();
        return;
    }
    const CElement* cursor = compositor.GetCursorElement();
    const CElement* screen = compositor.GetScreenElement();
    if (cursor != nullptr && screen != nullptr) {
        int32_t x = cursor->GetScreenX();
        const int32_t y = cursor->GetScreenY();
        const int32_t hintWidth = ScaleHorizontal(width);
        bool fits = x + hintWidth < screen->GetWidth() && y + ScaleVertical(HINT_ROOM_BELOW) < screen->GetHeight();
        if (!fits && keepOnScreen) {
            x = screen->GetWidth() - ScaleHorizontal(HINT_RIGHT_INSET);
            fits = true;
        }
        if (fits) {
            tooltip->SetX(x);
            tooltip->SetY(y + ScaleVertical(HINT_BELOW_POINTER));
            tooltip->SetWidth(hintWidth);
            tooltip->SetHeight(ScaleVertical(HINT_HEIGHT));
            tooltip->SetVisible(true);
            if (auto* hint = static_cast<CTooltip*>(tooltip->GetDelegate())) {
                hint->Show(HintText(text));
            }
        }
    }
    tooltip->BringToFront();
}

void OnHotKeysButton(GUI_NODE_DATA*, void* event)
{
    if (event != nullptr) {
        uint16_t hover = 0;
        std::memcpy(&hover, event, sizeof(hover));
        ShowHoverHint(hover, HOT_KEYS_HINT_TEXT, HINT_WIDTH, true);
        return;
    }
    (void)HotKeyGeneralHelp(0, 0, 0);
}
