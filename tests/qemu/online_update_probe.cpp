// A driver that runs the online update's network road on the real firmware: a DHCP address on
// the firmware's own network stack, the update server resolved and reached, the index fetched
// and the newest archive downloaded, unpacked, checked and copied to the USB stick. It logs
// each step's outcome; the QEMU tests read its lines.
#include <string>

#include "debug_console.h"
#include "efi_globals.h"
#include "image_main.h"
#include "tests/qemu/connect_everything.h"
#include "tests/qemu/probe_text.h"
#include "update/online/online_update.h"

namespace {

std::string Ascii(const std::u16string& text)
{
    std::string ascii;
    for (const char16_t c : text) {
        ascii.push_back(c < 0x80 ? char(c) : '?');
    }
    return ascii;
}

} // namespace

EFI_STATUS ImageMain(EFI_HANDLE, EFI_SYSTEM_TABLE*)
{
    (void)gBS->SetWatchdogTimer(0, 0, 0, nullptr);
    ConnectEverything();
    gOnlineUpdate.ConnectionMode = CONNECTION_DHCP;
    UINT8 result = ONLINE_RESULT_NONE;
    const EFI_STATUS up = BringUpNetwork(result);
    DebugConsoleLine("online probe: bring-up status " + Hex(up) + " result " + Decimal(result));
    if (EFI_ERROR(up)) {
        return EFI_SUCCESS;
    }
    const UINT8 index = FetchUpdateIndex();
    DebugConsoleLine("online probe: index result " + Decimal(index) + " path " + gOnlineUpdate.DownloadPath + " name " +
                     Ascii(gOnlineUpdate.LatestName));
    if (index != ONLINE_RESULT_NONE) {
        (void)TakeClientDownFor(index);
        return EFI_SUCCESS;
    }
    void* capsule = nullptr;
    UINT64 size = 0;
    const EFI_STATUS download = DownloadLatestCapsule(&capsule, &size);
    UINT32 crc = 0;
    if (!EFI_ERROR(download) && capsule != nullptr) {
        (void)gBS->CalculateCrc32(capsule, UINTN(size), &crc);
    }
    DebugConsoleLine("online probe: download status " + Hex(download) + " size " + Decimal(size) + " crc " + Hex(crc));
    (void)TakeClientDownFor(ONLINE_RESULT_SERVICE);
    DebugConsoleLine("online probe: done");
    return EFI_SUCCESS;
}
