// The POST services' message box as the page tests answer it: each box is kept with its title and
// text, and answered with the next scripted answer, or with the first button once the script ends.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "uefi.h"

struct BOX {
    std::u16string Title;
    std::u16string Text;
};
inline std::vector<BOX> gBoxes;
inline std::deque<UINT8> gAnswers;

inline EFI_STATUS EFIAPI ScriptedMessageBox(const CHAR16* title, const CHAR16* message, UINT8, UINT8* selection)
{
    constexpr UINT8 FIRST_BUTTON = 0;
    gBoxes.push_back({title != nullptr ? title : u"", message != nullptr ? message : u""});
    *selection = gAnswers.empty() ? FIRST_BUTTON : gAnswers.front();
    if (!gAnswers.empty()) {
        gAnswers.pop_front();
    }
    return EFI_SUCCESS;
}
