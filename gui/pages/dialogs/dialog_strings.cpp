#include "gui/pages/dialogs/dialog_strings.h"

#include <cstdarg>

#include "efi_globals.h"
#include "engine/core/entry.h"
#include "engine/library/format.h"
#include "pool_buffer.h"

namespace {

constexpr UINTN FORMAT_BUFFER_CHARACTERS = 1024;

EFI_HII_STRING_PROTOCOL* StringProtocol(EFI_STATUS& status)
{
    static EFI_HII_STRING_PROTOCOL* cached = nullptr;
    status = EFI_SUCCESS;
    if (cached == nullptr) {
        void* interface = nullptr;
        status = gBS->LocateProtocol(&EFI_HII_STRING_PROTOCOL_GUID, nullptr, &interface);
        if (EFI_ERROR(status)) {
            return nullptr;
        }
        cached = static_cast<EFI_HII_STRING_PROTOCOL*>(interface);
    }
    return cached;
}

// The package's ';'-separated language list, owned by the caller.
EFI_STATUS ReadLanguages(EFI_HII_STRING_PROTOCOL* strings, EFI_HII_HANDLE handle, CPoolBuffer<CHAR8>& list)
{
    UINTN size = 0;
    CHAR8 probe = 0;
    EFI_STATUS status = strings->GetLanguages(strings, handle, &probe, &size);
    if (status != EFI_BUFFER_TOO_SMALL) {
        return status;
    }
    if (!list.AllocateZeroed(size + 1)) {
        return EFI_OUT_OF_RESOURCES;
    }
    return strings->GetLanguages(strings, handle, list.Get(), &size);
}

// Calls set for each language of the list with the language's own terminated copy.
template <typename SET>
EFI_STATUS ForEachLanguage(CHAR8* list, SET set)
{
    CHAR8* start = list;
    while (*start != 0) {
        CHAR8* end = start;
        while (*end != 0 && *end != ';') {
            ++end;
        }
        const bool last = *end == 0;
        *end = 0;
        if (EFI_STATUS status = set(start); EFI_ERROR(status)) {
            return status;
        }
        if (last) {
            break;
        }
        start = end + 1;
    }
    return EFI_SUCCESS;
}

} // namespace

EFI_STATUS HiiSetStringAllLanguages(EFI_HII_HANDLE handle, EFI_STRING_ID id, const CHAR16* format, ...)
{
    CHAR16 text[FORMAT_BUFFER_CHARACTERS] = {};
    va_list arguments;
    va_start(arguments, format);
    (void)FormatWide(text, FORMAT_BUFFER_CHARACTERS, format, arguments);
    va_end(arguments);

    EFI_STATUS status = EFI_SUCCESS;
    EFI_HII_STRING_PROTOCOL* strings = StringProtocol(status);
    if (strings == nullptr) {
        return status;
    }
    CPoolBuffer<CHAR8> languages;
    status = ReadLanguages(strings, handle, languages);
    if (EFI_ERROR(status)) {
        return status;
    }
    return ForEachLanguage(languages.Get(), [&](const CHAR8* language) {
        return strings->SetString(strings, handle, id, language, text, nullptr);
    });
}

EFI_STRING_ID NewStringInAllLanguages(EFI_STRING_ID id, const CHAR16* text)
{
    if (gEngineHiiHandle == nullptr || text == nullptr) {
        return 0;
    }
    EFI_STATUS status = EFI_SUCCESS;
    EFI_HII_STRING_PROTOCOL* strings = StringProtocol(status);
    CPoolBuffer<CHAR8> languages;
    if (strings == nullptr || EFI_ERROR(ReadLanguages(strings, gEngineHiiHandle, languages))) {
        return 0;
    }
    status = ForEachLanguage(languages.Get(), [&](const CHAR8* language) {
        if (id == 0) {
            return strings->NewString(strings, gEngineHiiHandle, &id, language, nullptr, text, nullptr);
        }
        return strings->SetString(strings, gEngineHiiHandle, id, language, text, nullptr);
    });
    return EFI_ERROR(status) && id == 0 ? 0 : id;
}
