// The message boxes of the capture and profile pages, asked through the POST services' message
// box, which is the front end's own while it runs; their texts come from the driver's own strings.
#pragma once

#include <cstdint>
#include <string>

#include "uefi.h"

// The answer of a box with no answer: the services are missing or the box could not be shown.
constexpr UINT8 NO_MESSAGE_BOX_ANSWER = 0xFF;

// A string of the driver's own package in the current language; empty when it cannot be read.
std::u16string EngineString(EFI_STRING_ID id);
// Shows the box of the kind (MESSAGE_BOX_OK, MESSAGE_BOX_YES_NO, ...) and returns the chosen
// button, or NO_MESSAGE_BOX_ANSWER.
UINT8 ShowExtrasMessageBox(const std::u16string& title, const std::u16string& text, UINT8 kind);
