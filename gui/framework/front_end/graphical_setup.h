// The graphical front end's start and end. EnterGraphicalSetup is the one entry (the POST flow and
// the form browser call it): it picks the 1024-wide video mode and the scale against the design
// screen, requires graphics output and the vendor pointer, builds the root widget with its tooltip
// and cursor, the compositor and the pointer dispatcher, loads the fonts, lets the setup pages start,
// runs the main loop, and takes everything down again so that the next entry starts afresh.
#pragma once

#include "uefi.h"
#include "uefi/protocols/graphics_output.h"

class CRootWidget;
struct GUI_NODE;
struct GUI_NODE_DATA;

extern UINT32 gScreenWidth;
extern UINT32 gScreenHeight;

// The page the user is on and the row that gets the focus when it is shown again: dialogs and
// popups go back there when they end.
extern GUI_NODE* gReturnPageNode;
extern GUI_NODE_DATA* gReturnFocus;

// The three font files, in load order; the first is every label's default.
extern const EFI_GUID FRONT_END_FONT_FILES[3];

// What the setup pages, built above the framework, do inside a front-end run. A run without a
// StartFrontEnd has nothing to show and ends before its loop.
struct GRAPHICAL_SETUP_PAGES {
    // Builds the base pages under the root widget's page layer.
    EFI_STATUS (*BuildBasePages)(CRootWidget* root) = nullptr;
    // Engine set-up and the first page; an error ends the run before the loop.
    EFI_STATUS (*StartFrontEnd)() = nullptr;
    // After the loop, before the tree goes: the pages let go of their nodes and the engine cleans up.
    void (*EndFrontEnd)() = nullptr;
    // The widget library's classes for the page factory, registered before any page is built; the
    // board passes the library's registration so the framework does not depend on it.
    void (*RegisterWidgetClasses)() = nullptr;
    // The flash utility: the boot mode may ask for it in place of the pages' start, and the online
    // update may ask for it once the pages have started. Any may be NULL.
    bool (*FlashUtilityInPlace)() = nullptr;
    bool (*FlashUtilityAfterStart)() = nullptr;
    EFI_STATUS (*RunFlashUtility)() = nullptr;
};
void SetGraphicalSetupPages(const GRAPHICAL_SETUP_PAGES& pages);

EFI_STATUS EnterGraphicalSetup();
// EFI_NOT_FOUND without graphics output or the vendor pointer (nothing is drawn); otherwise the
// status of the run once the user has left it.
EFI_STATUS StartGraphicalSetup(EFI_HANDLE imageHandle, EFI_SYSTEM_TABLE* systemTable);
// Sets the first mode that is 1024 pixels wide; false when there is none (the mode stays).
bool SelectVideoMode(EFI_GRAPHICS_OUTPUT_PROTOCOL* graphics);
// Reads the font files from the firmware volumes into the font table; the embedded font becomes the
// default typeface, so text draws even when no file is found.
EFI_STATUS LoadFontFiles();
void ReleaseGraphicsResources();
