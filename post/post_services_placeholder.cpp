// Placeholder until the POST flow is built: the POST state word and a POST-services table
// whose slots answer EFI_UNSUPPORTED (slot 10 answers the state), so that the protocol can be
// installed and located. The POST flow replaces this file.
#include "post/post_services.h"
#include "post/post_state.h"

UINT64 gPostState = POST_STATE_INITIAL;
UINT64 gPostNesting = 0;

namespace {

EFI_STATUS EFIAPI NotBuilt()
{
    return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI NotBuiltText(const CHAR16*)
{
    return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI NotBuiltTextEx(const CHAR16*, UINT64)
{
    return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI NotBuiltGraphicText(const CHAR16*, UINT64, UINT64, UINT32, UINT32, UINT32)
{
    return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI NotBuiltMessageBox(const CHAR16*, const CHAR16*, UINT8, UINT8*)
{
    return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI NotBuiltSetCursor(UINT64, UINT64)
{
    return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI NotBuiltGetCursor(UINT64*, UINT64*)
{
    return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI NotBuiltProgressBar(UINT64, UINT64, UINT64, UINT64, UINT64)
{
    return EFI_UNSUPPORTED;
}
UINT64 EFIAPI QueryPostState(UINT64, UINT64, UINT64, UINT64)
{
    return UINT32(gPostState);
}
EFI_STATUS EFIAPI NotBuiltInfoBox(const CHAR16*, const CHAR16*, UINT64, EFI_EVENT*)
{
    return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI NotBuiltSetAttribute(UINT8)
{
    return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI NotBuiltPopupMenu(EFI_HII_HANDLE, EFI_STRING_ID, EFI_STRING_ID, MENU_ITEM*, UINT16, UINT16*)
{
    return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI NotBuiltMessageBoxEx(const CHAR16*, const CHAR16*, const CHAR16*, UINT32, UINT8, const EFI_STRING_ID*,
                                       UINT16, const ZUL_END_KEY*, UINT16, UINT8*, ZUL_END_KEY*)
{
    return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI NotBuiltProgressBox(UINT8, const CHAR16*, const CHAR16*, const CHAR16*, UINT64, void**, ZUL_END_KEY*)
{
    return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI NotBuiltGetAttribute(UINT8*)
{
    return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI NotBuiltTextEntry(EFI_HII_HANDLE, EFI_STRING_ID, TEXT_ENTRY_FIELD*, UINT16, ZUL_TEXT_ENTRY_FILTER)
{
    return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI NotifyScreenRedrawn()
{
    return EFI_SUCCESS;
}

} // namespace

ZUL_POST_SERVICES_PROTOCOL gPostServices = {
    NotBuilt,
    NotBuiltText,
    NotBuiltTextEx,
    NotBuiltGraphicText,
    NotBuiltMessageBox,
    NotBuilt,
    NotBuiltSetCursor,
    NotBuiltGetCursor,
    NotBuiltProgressBar,
    NotBuilt,
    QueryPostState,
    NotBuiltInfoBox,
    NotBuiltSetAttribute,
    NotBuiltPopupMenu,
    NotBuiltMessageBoxEx,
    NotBuiltProgressBox,
    NotBuiltGetAttribute,
    NotBuiltTextEntry,
};

ZUL_POST_REDRAW_PROTOCOL gPostRedraw = {NotifyScreenRedrawn};
