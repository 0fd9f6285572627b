// What the text layer needs from the POST flow above it: the hand-over to the display override,
// the console geometry and console control, the graphics screen and the logo. The POST code
// defines them.
#pragma once

#include "uefi.h"

// EFI_SUCCESS when the display override is installed (the engine's shared values handed to it);
// the caller then forwards to the override.
EFI_STATUS PublishEngineGlobals();
void SetTextModeToScreenSize();
void ClearGraphicsScreen();
void InvalidateBootLogoTable();
// Switches the console to text through console control when it is known.
void SetConsoleTextMode();
// Draws the POST logo centred on the text area when a graphics output exists; returns the text rows it covers.
UINT64 DrawTextScreenLogo();
void SaveGraphicsScreen();
void RestoreGraphicsScreen();
// The board's default colours of the text windows, the fallback of the control-colours hook.
UINT64 GetDefaultControlColors(UINT8* const colors[15]);
// The POST flow's request to enter setup.
extern UINT8 gEnterSetupRequested;
// Formats a copy of the version-line template from the platform's version record; an error
// when there is no record. size is in characters.
EFI_STATUS FormatFirmwareVersionString(CHAR16* buffer, UINTN size);
