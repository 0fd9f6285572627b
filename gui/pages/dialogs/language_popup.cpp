#include "gui/pages/dialogs/language_popup.h"

#include <cstring>
#include <vector>

#include "engine/strings/hii_strings.h"
#include "engine/variables/variable_cache.h"
#include "gui/framework/engine_pages/engine_pages.h"
#include "gui/framework/front_end/graphical_setup.h"
#include "gui/pages/advanced_pages.h"
#include "gui/pages/dialogs/hover_hints.h"
#include "gui/pages/dialogs/popup_list.h"

namespace {

// The button's own text, the current language's name, titles the list.
constexpr EFI_STRING_ID LANGUAGE_BUTTON_TEXT = 199;

// The position of the current language in the engine's list; 0 when the language variable holds
// none of them.
UINT16 CurrentLanguagePosition()
{
    UINT16 position = 0;
    if (EFI_ERROR(ReadCacheValue(VARIABLE_LANGUAGE, 0, sizeof(position), &position, 0)) || position >= gLanguageCount) {
        return 0;
    }
    return position;
}

} // namespace

void OnLanguageButton(GUI_NODE_DATA* data, void* event)
{
    if (event != nullptr) {
        uint16_t hover = 0;
        std::memcpy(&hover, event, sizeof(hover));
        ShowHoverHint(hover, LANGUAGE_HINT_TEXT, HINT_WIDTH, false);
        return;
    }
    if (gLanguageList == nullptr || gLanguageCount == 0) {
        return;
    }
    std::vector<MENU_ITEM> items(gLanguageCount);
    for (UINT32 i = 0; i < gLanguageCount; ++i) {
        items[i].TextId = gLanguageList[i].NameId;
    }
    gReturnFocus = data;
    UINT16 selection = CurrentLanguagePosition();
    if (EFI_ERROR(ShowPopupList(nullptr, LANGUAGE_BUTTON_TEXT, 0, items.data(), static_cast<UINT16>(items.size()),
                                &selection))) {
        return;
    }
    ChooseLanguage(selection);
    // The header's own texts follow the new language too.
    if (gReturnPageNode != nullptr) {
        FillTemplateTexts(gReturnPageNode);
        UpdateNodeTree(gReturnPageNode);
    }
}
