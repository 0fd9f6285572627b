// The OC profile page, which the board's profile launcher runs modally: the USB sticks on the left,
// the folder's profiles on the right, Enter on a profile loads it after a question, F2 saves the
// settings as a new profile and Ctrl+F2 exports them as text (both ask for a name), Exit or Esc
// leaves. The file work is the OC profile module's.
#pragma once

#include <string>

#include "gui/framework/page_tree/page_tree.h"
#include "uefi.h"
#include "vendor/setup_extension.h"

// Tags of the page's nodes that others look at.
constexpr UINT32 OC_PAGE_ROOT_TAG = 0xAB000;
constexpr UINT32 OC_PAGE_MODEL_TAG = 0xAB007;
constexpr UINT32 OC_PAGE_VERSION_TAG = 0xAB008;
constexpr UINT32 OC_PAGE_DATE_TAG = 0xAB009;
constexpr UINT32 OC_PAGE_PATH_TAG = 0xAB00A;
constexpr UINT32 OC_PAGE_DRIVE_LIST_TAG = 0xAB00F;
constexpr UINT32 OC_PAGE_FILE_LIST_TAG = 0xAB010;
constexpr UINT32 OC_PAGE_EXIT_TAG = 0xAB016;
constexpr UINT32 OC_PAGE_DRIVE_ROW_ID = 0xAB820;
constexpr UINT32 OC_PAGE_FILE_ROW_ID = 0xAB821;

// The launcher's page: EFI_LOAD_ERROR (after its message) without a USB stick, else EFI_SUCCESS
// once the user left the page.
EFI_STATUS RunOcProfilePage(OC_PROFILE_CALLBACK callback);
// Hands the page to the board's launcher; the front end calls them when it starts and ends.
void StartOcProfilePage();
void EndOcProfilePage();

// The page while it runs, NULL otherwise.
GUI_NODE* OcProfilePage();
// The shown text of the path line.
const std::u16string& OcProfilePathLine();
// The row handlers: a drive row, a file row (the row keeps its line), Exit.
void OnOcProfileDriveRow(GUI_NODE_DATA* data, void* argument);
void OnOcProfileFileRow(GUI_NODE_DATA* data, void* argument);
void OnOcProfileExit(GUI_NODE_DATA* data, void* argument);
// F2 on the page; Control with it exports the settings text.
EFI_STATUS HotKeyOcProfileSave(UINTN, UINTN, UINTN);
