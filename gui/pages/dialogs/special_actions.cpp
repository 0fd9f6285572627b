#include "gui/pages/dialogs/special_actions.h"

#include "gui/pages/dialogs/exit_flow.h"
#include "gui/pages/dialogs/save_review.h"
#include "gui/pages/flash/flash_page.h"

namespace {

void OpenFlashUtility()
{
    (void)StartRynFlash();
}

struct SPECIAL_ACTION {
    uint32_t Id;
    void (*Handler)();
};

constexpr uint32_t END_OF_TABLE = 255;

constexpr SPECIAL_ACTION SPECIAL_ACTIONS[] = {
    {FLASH_UTILITY_ACTION_ID, OpenFlashUtility},
    {1, ConfirmSaveAndExit},
    {2, ConfirmExitWithoutSaving},
    {9, ShowSaveReviewPage},
    {10, ConfirmResetWithoutSaving},
    {3, ConfirmSaveSetupValues},
    {4, ConfirmLoadPreviousValues},
    {5, ConfirmLoadOptimizedDefaults},
    {6, ConfirmSaveUserDefaults},
    {7, ConfirmRestoreUserDefaults},
    {END_OF_TABLE, nullptr},
};

} // namespace

bool RunSpecialAction(uint32_t id)
{
    for (const SPECIAL_ACTION& action : SPECIAL_ACTIONS) {
        if (action.Id == END_OF_TABLE) {
            break;
        }
        if (action.Id == id) {
            action.Handler();
            return true;
        }
    }
    return false;
}
