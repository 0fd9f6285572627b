// Save and exit: the review page that lists every setting the user changed since setup was entered
// ("prompt [old]->[new]"), the change log kept in BiosEventLog, the page that shows the last saved
// entry of that log, and the front end's own variables that are stored with a save.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/framework/page_tree/page_tree.h"
#include "uefi.h"

inline constexpr EFI_GUID BIOS_EVENT_LOG_GUID = {
    0x4034591C, 0x48EA, 0x4CDC, {0x86, 0x4F, 0xE7, 0xCB, 0x61, 0xCF, 0xD0, 0xF2}};
inline constexpr CHAR16 BIOS_EVENT_LOG_NAME[] = u"BiosEventLog";
inline constexpr CHAR16 FAVOURITES_NAME[] = u"MyFav";
inline constexpr CHAR16 FAVOURITES_DELETED_NAME[] = u"CheckFavDelAll";
constexpr UINT32 FRONT_END_VARIABLE_ATTRIBUTES = 7;

// One favourite: the two question keys of its control and the form that holds it.
struct FAVOURITE_RECORD {
    UINT16 Key;
    UINT16 SecondKey;
    UINT16 FormId;
};
static_assert(sizeof(FAVOURITE_RECORD) == 6);
constexpr UINT32 FAVOURITES_CAPACITY = 100;

// The favourites as edited in this visit; stored with the settings and only then.
extern FAVOURITE_RECORD* gFavourites;
extern UINT32 gFavouriteCount;
// "Delete All" was chosen: the default favourites stay away once the settings are saved.
extern bool gFavouritesDeleteAll;

// The list of a list box: its texts, their count and the selected one, and the list's callback.
struct LIST_ITEMS_RECORD {
    CHAR16** Texts = nullptr;
    UINT16 Count = 0;
    UINT16 Selected = 0;
    void* Callback = nullptr;
};
constexpr int32_t LIST_FILL_REQUEST = -1;

extern GUI_NODE* gSaveReviewPage;
extern GUI_NODE* gEventLogPage;

// The lines of one review: each setting whose text differs from its text at setup entry.
std::vector<std::u16string> ListChangedSettings();
// Builds the change list, adds its stamp and lines to the pending log entry when there are any, and
// returns -1.
int32_t BuildChangeList();
// The pending log entry: the stamps and lines of the reviews since the last save, NUL-separated.
const std::u16string& PendingLogEntry();

// A number as the review shows it, by the question's width and display flags.
std::u16string FormatNumberValue(UINT64 value, UINT16 width, UINT8 displayFlags);

// Tears the previous review down, builds it anew and shows it with the focus on Ok.
void ShowSaveReviewPage();
[[nodiscard]] EFI_STATUS BuildSaveReviewPage();
// The list callbacks of the two pages: the fill request (-1) fills the record.
void OnChangeListEvent(GUI_NODE_DATA* data, void* index);
void ReadBiosEventLog(GUI_NODE_DATA* data, void* index);
// The review's Ok: saves; only when the save succeeds are the log and the front end's variables
// written and the front end ended with a reset. A refused save keeps the user in setup.
void SaveChangesAndEventLog(GUI_NODE_DATA* data, void* argument);
void CancelSaveReview(GUI_NODE_DATA* data, void* argument);
// The advanced page's "Last Modified": the event-log page, read afresh.
void OnLastModifiedButton();
void ReturnFromEventLog(GUI_NODE_DATA* data, void* argument);

// The log's lines as the event-log page lists them; a missing or empty log gives the one line that
// says nothing was changed.
std::vector<std::u16string> ReadEventLogLines();

// Writes the log entry, the favourites and the favourites' deletion mark; results are not failures
// of the save.
EFI_STATUS StoreFrontEndVariables();

// Frees the pages and the pending entry when the front end ends.
void ReleaseSaveReviewPages();
