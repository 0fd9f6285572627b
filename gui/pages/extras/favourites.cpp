#include "gui/pages/extras/favourites.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "efi_globals.h"
#include "engine/forms/form_tables.h"
#include "engine/forms/formset_loading.h"
#include "engine/forms/opcode_access.h"

bool gFavouritesChanged = false;

namespace {

// The board's default favourites: a prompt string id of a form's own package and the form.
struct DEFAULT_FAVOURITE {
    EFI_STRING_ID Prompt;
    UINT16 FormId;
};
constexpr DEFAULT_FAVOURITE DEFAULT_FAVOURITES[] = {
    {2021, 10009}, {2067, 10009}, {1876, 10009}, {1880, 10009}, {1879, 10009}, {1883, 10009},
    {1886, 10009}, {1984, 10009}, {195, 10038},  {537, 10010},  {3052, 10010}, {38, 10015},
    {2480, 10015}, {36, 10090},   {1809, 10090}, {1250, 10015},
};
// Forms that hold no favourites of their own: the advanced root and the page without a page.
constexpr UINT16 FORMS_WITHOUT_DEFAULTS[] = {10001, 10005};
// A variable cannot be larger; a bigger answer is not ours.
constexpr UINTN MAX_FAVOURITES_SIZE = 64 * 1024;
// What one variable of the platform holds, in records.
constexpr size_t MAX_FAVOURITES = 5000;
constexpr UINT8 DELETE_ALL_MARK = 1;
constexpr UINT8 KEEP_DEFAULTS_MARK = 0;

// What CheckFavDelAll must say after the next save.
enum class DELETE_MARK {
    UNCHANGED,
    DELETED,
    CLEARED
};

std::vector<FAVOURITE_RECORD> gStore;
// Nothing is stored for a visit that never read the favourites.
bool gLoaded = false;
DELETE_MARK gDeleteMark = DELETE_MARK::UNCHANGED;

// The dialogs' view of the favourites follows the store after every change.
void Publish()
{
    gFavourites = gStore.data();
    gFavouriteCount = static_cast<UINT32>(gStore.size());
    gFavouritesDeleteAll = gDeleteMark == DELETE_MARK::DELETED;
    gFavouritesChanged = true;
}

bool SameRecord(const FAVOURITE_RECORD& a, const FAVOURITE_RECORD& b)
{
    return a.Key == b.Key && a.SecondKey == b.SecondKey && a.FormId == b.FormId;
}

bool Append(const FAVOURITE_RECORD& record)
{
    if (std::any_of(gStore.begin(), gStore.end(), [&](const FAVOURITE_RECORD& r) { return SameRecord(r, record); })) {
        return false;
    }
    // The list grows as favourites come; it stops where MyFav would no longer fit in one variable.
    if (gStore.size() >= MAX_FAVOURITES) {
        return false;
    }
    gStore.push_back(record);
    return true;
}

enum class STORED {
    MISSING,
    PRESENT
};

STORED ReadStoredRecords()
{
    gStore.clear();
    gStore.reserve(FAVOURITES_CAPACITY);
    UINTN size = 0;
    const EFI_STATUS probe = gRT->GetVariable(FAVOURITES_NAME, &BIOS_EVENT_LOG_GUID, nullptr, &size, nullptr);
    if (probe != EFI_BUFFER_TOO_SMALL) {
        return probe == EFI_NOT_FOUND ? STORED::MISSING : STORED::PRESENT;
    }
    if (size > MAX_FAVOURITES_SIZE) {
        return STORED::PRESENT;
    }
    std::vector<UINT8> bytes(size);
    if (EFI_ERROR(gRT->GetVariable(FAVOURITES_NAME, &BIOS_EVENT_LOG_GUID, nullptr, &size, bytes.data()))) {
        return STORED::PRESENT;
    }
    // A trailing piece of a record is dropped; the whole records before it are kept as they are.
    const size_t count = std::min<size_t>(size, bytes.size()) / sizeof(FAVOURITE_RECORD);
    gStore.reserve(count + FAVOURITES_CAPACITY);
    for (size_t i = 0; i < count; ++i) {
        FAVOURITE_RECORD record{};
        std::memcpy(&record, bytes.data() + i * sizeof(record), sizeof(record));
        (void)Append(record);
    }
    return STORED::PRESENT;
}

bool DefaultsDeleted()
{
    UINT8 mark = 0;
    UINTN size = sizeof(mark);
    return !EFI_ERROR(gRT->GetVariable(FAVOURITES_DELETED_NAME, &BIOS_EVENT_LOG_GUID, nullptr, &size, &mark)) &&
           size == sizeof(mark) && mark == DELETE_ALL_MARK;
}

bool TakesDefaults(const PAGE_RECORD& page)
{
    return page.HiiHandle != 0 && page.HiiHandle != PAGE_HANDLE_REMOVING &&
           std::find(std::begin(FORMS_WITHOUT_DEFAULTS), std::end(FORMS_WITHOUT_DEFAULTS), page.FormId) ==
               std::end(FORMS_WITHOUT_DEFAULTS);
}

void AddDefaultFavourites()
{
    CFormTables* tables = GetFormTables();
    if (tables == nullptr) {
        return;
    }
    for (UINT16 number = 1; number < tables->PageCount(); ++number) {
        const PAGE_BUILD* page = tables->Page(number);
        if (page == nullptr || !TakesDefaults(page->Header)) {
            continue;
        }
        for (UINT32 offset : page->Controls) {
            const CONTROL_RECORD* control = tables->Control(offset);
            if (control == nullptr || control->Opcode == 0) {
                continue;
            }
            const EFI_STRING_ID prompt = GetQuestionPrompt(reinterpret_cast<const UINT8*>(control->Opcode));
            const bool wanted = std::any_of(std::begin(DEFAULT_FAVOURITES), std::end(DEFAULT_FAVOURITES),
                                            [&](const DEFAULT_FAVOURITE& entry) {
                                                return entry.Prompt == prompt && entry.FormId == page->Header.FormId;
                                            });
            if (wanted) {
                (void)Append(FavouriteOf(*control, page->Header.FormId));
            }
        }
    }
}

} // namespace

FAVOURITE_RECORD FavouriteOf(const CONTROL_RECORD& control, UINT16 formId)
{
    return FAVOURITE_RECORD{control.ScopeCounter, control.QuestionId, formId};
}

const CONTROL_RECORD* FindFavouriteControl(const FAVOURITE_RECORD& record)
{
    CFormTables* tables = GetFormTables();
    if (tables == nullptr) {
        return nullptr;
    }
    for (UINT16 number = 1; number < tables->PageCount(); ++number) {
        const PAGE_BUILD* page = tables->Page(number);
        if (page == nullptr || page->Header.FormId != record.FormId || page->Header.HiiHandle == 0 ||
            page->Header.HiiHandle == PAGE_HANDLE_REMOVING) {
            continue;
        }
        for (UINT32 offset : page->Controls) {
            const CONTROL_RECORD* control = tables->Control(offset);
            if (control != nullptr && control->ScopeCounter == record.Key && control->QuestionId == record.SecondKey) {
                return control;
            }
        }
    }
    return nullptr;
}

void LoadFavourites()
{
    gDeleteMark = DELETE_MARK::UNCHANGED;
    gLoaded = true;
    if (ReadStoredRecords() == STORED::MISSING && !DefaultsDeleted()) {
        AddDefaultFavourites();
    }
    Publish();
}

bool AddFavourite(const CONTROL_RECORD& control, UINT16 formId)
{
    if (!Append(FavouriteOf(control, formId))) {
        return false;
    }
    gDeleteMark = DELETE_MARK::CLEARED;
    Publish();
    return true;
}

bool RemoveFavourite(const FAVOURITE_RECORD& record)
{
    const auto found =
        std::find_if(gStore.begin(), gStore.end(), [&](const FAVOURITE_RECORD& r) { return SameRecord(r, record); });
    if (found == gStore.end()) {
        return false;
    }
    gStore.erase(found);
    Publish();
    return true;
}

void DeleteAllFavourites()
{
    gStore.clear();
    gDeleteMark = DELETE_MARK::DELETED;
    Publish();
}

void RecoverDefaultFavourites()
{
    gStore.clear();
    AddDefaultFavourites();
    gDeleteMark = DELETE_MARK::CLEARED;
    Publish();
}

EFI_STATUS StoreFavourites()
{
    if (!gLoaded) {
        return EFI_NOT_READY;
    }
    // Size 0 takes MyFav away, so that the defaults return unless "Delete All" was saved.
    EFI_STATUS status = gRT->SetVariable(FAVOURITES_NAME, &BIOS_EVENT_LOG_GUID, FRONT_END_VARIABLE_ATTRIBUTES,
                                         gStore.size() * sizeof(FAVOURITE_RECORD), gStore.data());
    if (status == EFI_NOT_FOUND && gStore.empty()) {
        status = EFI_SUCCESS;
    }
    if (gDeleteMark != DELETE_MARK::UNCHANGED) {
        const UINT8 mark = gDeleteMark == DELETE_MARK::DELETED ? DELETE_ALL_MARK : KEEP_DEFAULTS_MARK;
        const EFI_STATUS marked =
            gRT->SetVariable(FAVOURITES_DELETED_NAME, &BIOS_EVENT_LOG_GUID,
                             EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS, sizeof(mark), &mark);
        if (!EFI_ERROR(marked)) {
            gDeleteMark = DELETE_MARK::UNCHANGED;
        } else if (!EFI_ERROR(status)) {
            status = marked;
        }
    }
    return status;
}

void ReleaseFavourites()
{
    gStore = {};
    gLoaded = false;
    gDeleteMark = DELETE_MARK::UNCHANGED;
    gFavourites = nullptr;
    gFavouriteCount = 0;
    gFavouritesDeleteAll = false;
    gFavouritesChanged = false;
}
