#include "textui/password/display_override.h"

#include "efi_globals.h"
#include "textui/upcalls.h"

ZUL_POST_SERVICES_OVERRIDE_PROTOCOL* FindDisplayOverride()
{
    if (EFI_ERROR(PublishEngineGlobals())) {
        return nullptr;
    }
    void* interface = nullptr;
    if (EFI_ERROR(gBS->LocateProtocol(&ZUL_POST_SERVICES_OVERRIDE_PROTOCOL_GUID, nullptr, &interface))) {
        return nullptr;
    }
    return static_cast<ZUL_POST_SERVICES_OVERRIDE_PROTOCOL*>(interface);
}
