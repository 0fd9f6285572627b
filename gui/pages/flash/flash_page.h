// The flash utility: one page with the drive list, the file list, the running firmware and the
// chosen file, a status line, a progress bar and an Exit button. A capsule picked from a stick
// is read, its own flash driver checked and started, the image validated, and after a last
// question written while the bar fills; the machine then resets. The platform may also hand
// a capsule over in its capsule HOBs (flash-update boot mode), which is flashed without a
// question.
#pragma once

#include <string>
#include <vector>

#include "gui/framework/page_tree/page_tree.h"
#include "uefi.h"
#include "vendor/firmware_update.h"

// The special action of the setup item that opens the utility.
constexpr UINT32 FLASH_UTILITY_ACTION_ID = 0x27;

constexpr size_t FLASH_PATH_MAX = 349;

struct FLASH_UTILITY_STATE {
    std::u16string Path = u"fs0:\\";       // the folder shown, at most FLASH_PATH_MAX characters
    GUI_NODE* Page = nullptr;              // the page's root node
    bool ListsEnabled = false;             // file-system volumes were found when the utility opened
    bool HideStorageDecoration = false;    // board item-control byte 9
    bool OnlineUpdateOffered = false;      // board item-control byte 24
    GUI_NODE* PageBefore = nullptr;        // the page to return to when the utility opened
    GUI_NODE_DATA* FocusBefore = nullptr;  // and the row focused there
    std::vector<std::u16string> DriveRows; // what the drive list shows
    std::vector<std::u16string> FileRows;  // what the file list shows
    std::vector<std::u16string> FileNames; // the entry behind each file row
    std::vector<bool> FileIsFolder;
    bool Flashing = false; // a flash runs: no handler may start another
};
extern FLASH_UTILITY_STATE gRynFlash;

// The setup item's special action: opens the utility.
EFI_STATUS StartRynFlash();
// Opens the utility over the current page and returns; the page's handlers do the rest inside
// the front end's event loop. The status is that of the final variable write.
EFI_STATUS RunRynFlash();
// Whether the graphical start must open the utility: the flash-update or recovery boot mode, or
// the online update asked for it before its reset.
bool FlashUtilityRequested();
// The two halves of that: the boot mode (the utility opens in place of the pages) and the online
// update's request (it opens once the pages have started).
bool FlashUpdateBootMode();
bool OnlineUpdateRequested();
// The HOB road, run by RunRynFlash in the flash-update boot mode.
void FlashCapsuleFromHob();
// The chosen file's lines (model, version, date) from the driver that a capsule brought; the online
// update shows a downloaded capsule with it.
void ShowCapsuleFileInfo(const FIRMWARE_UPDATE_PROTOCOL* driver);
// Asks before leaving; in the recovery boot mode leaving resets the machine.
void ExitRynFlash();
// Takes the page down when the front end ends.
void EndRynFlash();

// Page handlers. The list handlers take a 32-bit index: -1 asks for the items, -2 asks to leave,
// any other value is the chosen row.
constexpr INT32 LIST_INDEX_ITEMS = -1;
constexpr INT32 LIST_INDEX_LEAVE = -2;
void OnDriveListSelect(GUI_NODE_DATA* data, void* index);
void OnFileListSelect(GUI_NODE_DATA* data, void* index);
void OnFlashPageEvent(GUI_NODE_DATA* data, void* key);
void OnFlashExitButton(GUI_NODE_DATA* data, void* argument);
// The online button: a press opens the network page; the pointer passing over it does nothing.
void OnFlashOnlineButton(GUI_NODE_DATA* data, void* argument);

// The node of a tag on the flash page, NULL when it is not there.
GUI_NODE* FlashPageNode(UINT32 tag);
// The run-time text of a node (status line, path, firmware and file lines).
const std::u16string& FlashNodeText(UINT32 tag);

// Tags of the page's nodes that others look at.
enum FLASH_PAGE_TAG : UINT32 {
    FLASH_TAG_ROOT = 0xab000,
    FLASH_TAG_STORAGE_DECORATION = 0xab002,
    FLASH_TAG_RUNNING_MODEL = 0xab007,
    FLASH_TAG_RUNNING_VERSION = 0xab008,
    FLASH_TAG_RUNNING_DATE = 0xab009,
    FLASH_TAG_PATH = 0xab00a,
    FLASH_TAG_ONLINE_GROUP = 0xab00d,
    FLASH_TAG_ONLINE_BUTTON = 0xab00e,
    FLASH_TAG_ONLINE_RULE = 0xab00f,
    FLASH_TAG_DRIVE_LIST = 0xab015,
    FLASH_TAG_FILE_LIST = 0xab016,
    FLASH_TAG_FILE_GROUP = 0xab017,
    FLASH_TAG_FILE_MODEL = 0xab01a,
    FLASH_TAG_FILE_VERSION = 0xab01b,
    FLASH_TAG_FILE_DATE = 0xab01c,
    FLASH_TAG_HELP_GROUP = 0xab01d,
    FLASH_TAG_STATUS = 0xab021,
    FLASH_TAG_PROGRESS = 0xab022,
    FLASH_TAG_EXIT = 0xab024,
};
