// A driver that brings a PPPoE session up on the real firmware's managed network, against the
// test concentrator of the update network: discovery, LCP, the authentication the
// concentrator asks for, and IPCP. It logs the outcome and the session record it published,
// then ends the session; the QEMU tests read its lines.
#include <string>

#include "debug_console.h"
#include "efi_globals.h"
#include "image_main.h"
#include "tests/qemu/connect_everything.h"
#include "tests/qemu/probe_text.h"
#include "update/net/net_client_install.h"
#include "update/net/pppoe_client.h"
#include "vendor/pppoe_data.h"

namespace {

// The login the test concentrator is started with.
constexpr char PROBE_LOGIN[] = "vexa-probe";
constexpr char PROBE_PASSWORD[] = "probe-secret-of-the-test";

std::string Dotted(const EFI_IPv4_ADDRESS& address)
{
    std::string text;
    for (int i = 0; i < 4; ++i) {
        UINT8 part = address.Addr[i];
        std::string digits;
        do {
            digits.insert(digits.begin(), char('0' + part % 10));
            part = UINT8(part / 10);
        } while (part != 0);
        text += (i == 0 ? "" : ".") + digits;
    }
    return text;
}

void Copy(char* field, const char* text)
{
    for (size_t i = 0; text[i] != 0 && i + 1 < PPPOE_LOGIN_FIELD_SIZE; ++i) {
        field[i] = text[i];
    }
}

} // namespace

EFI_STATUS ImageMain(EFI_HANDLE, EFI_SYSTEM_TABLE*)
{
    (void)gBS->SetWatchdogTimer(0, 0, 0, nullptr);
    ConnectEverything();
    (void)InstallNetClientProtocols();
    VEXA_PPPOE_PROTOCOL* pppoe = gNetClient.pppoe;
    UINTN count = 0;
    EFI_HANDLE* handles = nullptr;
    if (pppoe == nullptr || EFI_ERROR(pppoe->DeviceHandle(pppoe, &count, &handles)) || count == 0) {
        DebugConsoleLine("pppoe probe: no managed network");
        return EFI_SUCCESS;
    }
    static PPPOE_CONFIG config{};
    Copy(config.Login_Name, PROBE_LOGIN);
    Copy(config.Login_Password, PROBE_PASSWORD);
    void* session = nullptr;
    EFI_IPv4_ADDRESS local{};
    EFI_IPv4_ADDRESS dns{};
    EFI_STATUS status = pppoe->PPPOEInit(pppoe, handles[0], &session, &config);
    if (!EFI_ERROR(status)) {
        status = pppoe->Discovery(pppoe, session);
    }
    if (!EFI_ERROR(status)) {
        status = pppoe->Session(pppoe, session, &local, &dns);
    }
    (void)gBS->FreePool(handles);
    DebugConsoleLine("pppoe probe: session status " + Hex(status) + " address " + Dotted(local) + " dns " +
                     Dotted(dns));
    VEXA_PPPOE_DATA_PROTOCOL* data = nullptr;
    if (!EFI_ERROR(gBS->LocateProtocol(&VEXA_PPPOE_DATA_PROTOCOL_GUID, nullptr, reinterpret_cast<void**>(&data)))) {
        DebugConsoleLine("pppoe probe: published connected " + Hex(data->Connected) + " session " +
                         Hex(UINT64(data->SessionId[0]) << 8 | data->SessionId[1]));
    }
    if (session != nullptr) {
        (void)pppoe->PPPOE_Stop(pppoe, session);
    }
    if (data != nullptr) {
        DebugConsoleLine("pppoe probe: after stop connected " + Hex(data->Connected));
    }
    DebugConsoleLine("pppoe probe: done");
    return EFI_SUCCESS;
}
