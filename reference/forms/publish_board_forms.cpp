#include "reference/forms/publish_board_forms.h"

#include "efi_globals.h"
#include "forms/board_forms.h"
#include "uefi/protocols/hii.h"

EFI_STATUS PublishBoardForms(EFI_HANDLE driverHandle, EFI_HII_HANDLE* hiiHandle)
{
    if (hiiHandle == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    void* database = nullptr;
    const EFI_STATUS status = gBS->LocateProtocol(&EFI_HII_DATABASE_PROTOCOL_GUID, nullptr, &database);
    if (EFI_ERROR(status)) {
        return status;
    }
    auto* hii = static_cast<EFI_HII_DATABASE_PROTOCOL*>(database);
    return hii->NewPackageList(hii, reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER*>(BOARD_PACKAGE_LIST),
                               driverHandle, hiiHandle);
}
