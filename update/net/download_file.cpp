#include "update/net/download_file.h"

#include <span>

#include "update/net/http_client.h"
#include "update/net/net_debug_trace.h"

namespace {

// The name shown for the copy: the entry's name, cut to the protocol's buffer.
void ShowEntryName(VEXA_DOWNLOAD_PROTOCOL& download, const CHAR16* entryName)
{
    if (download.FileName == nullptr) {
        return;
    }
    size_t i = 0;
    for (; i + 1 < VEXA_DOWNLOAD_FILE_NAME_CHARS && entryName[i] != 0; ++i) {
        download.FileName[i] = entryName[i];
    }
    download.FileName[i] = 0;
}

} // namespace

EFI_STATUS EFIAPI DownloadFile(VEXA_DOWNLOAD_PROTOCOL* self, const char* hostName, const char* path, UINT8 unzip,
                               UINT8 copyToUsb, void** data, UINT64* size)
{
    if (self == nullptr || hostName == nullptr || path == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    HTTP_DOWNLOAD* download = HttpDownloadOf(self->HttpObject);
    if (download == nullptr) {
        return EFI_NOT_READY;
    }
    download->Archive.reset();
    download->ArchiveSize = 0;
    download->Capsule = UNPACKED_CAPSULE{};
    if (EFI_STATUS status = HttpFetch(self->HttpObject, hostName, path, HTTP_ARCHIVE_MAX_BYTES, download->Archive,
                                      download->ArchiveSize, "HTTP_GET File cmd Fail\n");
        EFI_ERROR(status)) {
        if (status != EFI_INVALID_PARAMETER) {
            (void)NetDebugTrace("HTTP_RecieveFile Fail\n");
        }
        return status;
    }
    const std::span<const UINT8> archive(download->Archive.get(), size_t(download->ArchiveSize));
    EFI_STATUS status = EFI_SUCCESS;
    if (unzip != 0) {
        status = UnzipCapsule(archive, download->Capsule);
        if (data != nullptr) {
            *data = download->Capsule.Data.get();
        }
        if (size != nullptr) {
            *size = download->Capsule.Size;
        }
        if (EFI_ERROR(status)) {
            (void)NetDebugTrace("File Unzip fail, Status = %r\n", status);
            return status;
        }
        ShowEntryName(*self, download->Capsule.EntryName);
    }
    if (copyToUsb != 0) {
        // Only a checked capsule under a plain capsule name goes to the sticks.
        const EFI_STATUS copied =
            unzip != 0
                ? CopyFileToUsb(std::span<const UINT8>(download->Capsule.Data.get(), size_t(download->Capsule.Size)),
                                download->Capsule.EntryName)
                : EFI_INVALID_PARAMETER;
        if (EFI_ERROR(copied)) {
            (void)NetDebugTrace("Copy to USB skipped, Status = %r\n", copied);
        }
    }
    return status;
}
