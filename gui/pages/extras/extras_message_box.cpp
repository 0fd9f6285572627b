#include "gui/pages/extras/extras_message_box.h"

#include "efi_globals.h"
#include "engine/strings/hii_strings.h"
#include "pool_buffer.h"
#include "vendor/post_services.h"

std::u16string EngineString(EFI_STRING_ID id)
{
    CPoolBuffer<CHAR16> text(GetHiiString(ENGINE_PACKAGE_LIST, id, nullptr));
    return text ? std::u16string(text.Get()) : std::u16string();
}

UINT8 ShowExtrasMessageBox(const std::u16string& title, const std::u16string& text, UINT8 kind)
{
    void* interface = nullptr;
    if (EFI_ERROR(gBS->LocateProtocol(&ZUL_POST_SERVICES_PROTOCOL_GUID, nullptr, &interface)) || interface == nullptr) {
        return NO_MESSAGE_BOX_ANSWER;
    }
    UINT8 answer = NO_MESSAGE_BOX_ANSWER;
    if (EFI_ERROR(static_cast<ZUL_POST_SERVICES_PROTOCOL*>(interface)->ShowPostMessageBox(title.c_str(), text.c_str(),
                                                                                          kind, &answer))) {
        return NO_MESSAGE_BOX_ANSWER;
    }
    return answer;
}
