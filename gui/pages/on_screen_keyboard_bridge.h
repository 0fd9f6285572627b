// The bridge between the front end and the platform's on-screen keyboard driver. The driver draws
// through a graphics output of ours that lands in the keyboard window, and reads the pointer through
// a pointer of ours that answers only while the pointer is over the keyboard. Everything is made on
// first use and released when the front end ends.
#pragma once

#include "uefi.h"

[[nodiscard]] EFI_STATUS InitOnScreenKeyboard();
void ShowOnScreenKeyboard();
[[nodiscard]] EFI_STATUS ToggleOnScreenKeyboard();
// Hides the keyboard when an edit box showed it, and releases its key set.
void HideOnScreenKeyboard();
// true when this pointer state belongs to the keyboard (the front end then ignores it).
bool IsPointInOnScreenKeyboard(INT32 x, INT32 y);
// Hides and stops the keyboard and takes the proxies back; the window goes with the page tree.
void EndOnScreenKeyboard();

// Hands the keyboard services to the widgets and the pointer test to the main loop.
void RegisterOnScreenKeyboardBridge();
