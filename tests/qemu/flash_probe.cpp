// A driver that runs the flash step over every capsule on the USB sticks, in name order: each
// is read, its flash driver checked by the board's verifier, loaded and started, the image
// validated and written. A line for each file says how far it got; the test then reads the
// flash part's kept contents from the boot disk.
#include <algorithm>
#include <string>
#include <vector>

#include "debug_console.h"
#include "efi_globals.h"
#include "gui/pages/flash/usb_files.h"
#include "image_main.h"
#include "pool_buffer.h"
#include "update/flash/flash_update.h"

namespace {

constexpr UINTN MAX_CAPSULE = UINTN{16} << 20;

void ConnectEverything()
{
    UINTN count = 0;
    CPoolBuffer<EFI_HANDLE> handles;
    if (EFI_ERROR(gBS->LocateHandleBuffer(AllHandles, nullptr, nullptr, &count,
                                          reinterpret_cast<EFI_HANDLE**>(handles.AdoptVoid())))) {
        return;
    }
    for (UINTN i = 0; i < count; ++i) {
        (void)gBS->ConnectController(handles[i], nullptr, nullptr, TRUE);
    }
}

std::string Narrow(const std::u16string& text)
{
    std::string narrow;
    for (char16_t c : text) {
        narrow.push_back(c < 0x80 ? char(c) : '?');
    }
    return narrow;
}

// How far the flash step went with one file.
std::string FlashFile(const std::u16string& path)
{
    USB_FILE file = OpenUsbFile(gUsbVolumes, path.c_str(), USB_OPEN_READ);
    if (file == nullptr) {
        return "not opened";
    }
    USB_FILE_BYTES read;
    if (ReadWholeUsbFile(file.get(), read, MAX_CAPSULE) == 0) {
        return "not read";
    }
    file.reset();
    if (EFI_ERROR(LoadFlashDriverFromCapsule(read.Data(), read.Size))) {
        return "refused: not a signed capsule";
    }
    if (EFI_ERROR(ValidateCapsuleImage(read.Data(), LoadedFlashDriver().Protocol))) {
        return "refused: image not valid";
    }
    CHAR16 message[256] = {};
    if (EFI_ERROR(FlashCapsuleImage(read.Data(), message, 256))) {
        return "flash failed: " + Narrow(message);
    }
    return "flashed";
}

} // namespace

EFI_STATUS ImageMain(EFI_HANDLE, EFI_SYSTEM_TABLE*)
{
    ConnectEverything();
    if (EFI_ERROR(ListUsbFileSystems())) {
        DebugConsoleLine("flash probe: no file systems");
    }
    DebugConsoleLineHex("flash probe: usb volumes ", gUsbVolumes.UsbVolumeCount);
    for (const std::u16string& volume : gUsbVolumes.UsbNames) {
        const auto list = ListUsbDirectory(gUsbVolumes, volume.c_str(), u".CAP", u".cap");
        if (list == nullptr) {
            continue;
        }
        std::vector<std::u16string> names;
        for (const FILE_LIST_ENTRY& entry : list->Entries) {
            if (!entry.Directory) {
                names.push_back(entry.Name);
            }
        }
        std::sort(names.begin(), names.end());
        for (const std::u16string& name : names) {
            DebugConsoleLine("flash probe: " + Narrow(name) + " " + FlashFile(volume + name));
        }
    }
    DebugConsoleLine("flash probe: done");
    return EFI_SUCCESS;
}
