// The consoles that the POST screen uses, found as they arrive: the graphics output for the
// logo, console control for switching screens, and the text console whose geometry the
// engine's character-cell screen follows.
#pragma once

#include "uefi.h"
#include "uefi/protocols/graphics_output.h"
#include "vendor/console_control.h"

extern EFI_GRAPHICS_OUTPUT_PROTOCOL* gGraphicsOutput;
extern EFI_CONSOLE_CONTROL_PROTOCOL* gConsoleControl;
// The logo mode of this POST: byte 80 of the engine settings variable.
extern UINT8 gQuietBoot;
// Cleared while setup runs: POST text is then refused.
extern UINT8 gPostTextAllowed;

// The last graphics output found on a handle that also has a device path.
void LocateGraphicsOutput();
// Builds the POST screen: geometry, password check, logo or text screen, refresh timer.
void InitPostScreen();

void ClearGraphicsScreen();
// The console's mode that matches the engine's screen size, else 80 x 24 in mode 0.
void SetTextModeToScreenSize();
// Shrinks the engine's screen, axis by axis, to what the console shows.
void LimitScreenToConsole();
// Forgets what the console shows, so that the next flush writes every cell.
void RedrawPostScreenLater();
// Switches the console to its text screen through console control when it is known.
void SetConsoleTextMode();
