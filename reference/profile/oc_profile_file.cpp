#include "reference/profile/oc_profile_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "efi_globals.h"
#include "vendor/setup_extension.h"

namespace {

constexpr UINTN OPERATION_LOAD = 0;
constexpr UINTN OPERATION_SAVE = 1;
constexpr UINT8 SIGNATURE[4] = {'V', 'X', 'O', 'C'};
constexpr char BOARD_MODEL[] = "VORNI M900K-L";
static_assert(sizeof(BOARD_MODEL) <= sizeof(OC_PROFILE_HEADER::Board));
constexpr EFI_GUID SETUP_GUID = {0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};

// The last profile handed out; the page copies it before the next call.
std::vector<UINT8> gProfile;

bool WorkingSetup(UINT8** settings, UINTN* size)
{
    void* interface = nullptr;
    if (EFI_ERROR(gBS->LocateProtocol(&VEXA_SETUP_EXTENSION_PROTOCOL_GUID, nullptr, &interface)) ||
        interface == nullptr) {
        return false;
    }
    void* buffer = nullptr;
    UINTN length = 0;
    const auto* extension = static_cast<VEXA_SETUP_EXTENSION_PROTOCOL*>(interface);
    if (EFI_ERROR(extension->FindWorkingVariable(u"Setup", &SETUP_GUID, &buffer, &length)) || buffer == nullptr ||
        length == 0) {
        return false;
    }
    *settings = static_cast<UINT8*>(buffer);
    *size = length;
    return true;
}

UINT32 Crc32Of(const UINT8* bytes, UINTN size)
{
    UINT32 crc = 0;
    if (EFI_ERROR(gBS->CalculateCrc32(const_cast<UINT8*>(bytes), size, &crc))) {
        return 0;
    }
    return crc;
}

INTN Save(UINTN* size, void** data)
{
    UINT8* settings = nullptr;
    UINTN length = 0;
    if (!WorkingSetup(&settings, &length) || length > UINT32_MAX - sizeof(OC_PROFILE_HEADER)) {
        return OC_PROFILE_FAILED;
    }
    OC_PROFILE_HEADER header{};
    std::memcpy(header.Signature, SIGNATURE, sizeof(SIGNATURE));
    header.Version = OC_PROFILE_VERSION;
    header.HeaderSize = sizeof(OC_PROFILE_HEADER);
    std::memcpy(header.Board, BOARD_MODEL, sizeof(BOARD_MODEL));
    header.SettingsSize = static_cast<UINT32>(length);
    header.Crc32 = Crc32Of(settings, length);
    gProfile.resize(sizeof(header) + length);
    std::memcpy(gProfile.data(), &header, sizeof(header));
    std::memcpy(gProfile.data() + sizeof(header), settings, length);
    *data = gProfile.data();
    *size = gProfile.size();
    return 0;
}

// Checked whole before a byte of the settings changes.
INTN Load(UINTN size, const UINT8* bytes)
{
    OC_PROFILE_HEADER header{};
    if (bytes == nullptr || size < sizeof(header)) {
        return OC_PROFILE_DAMAGED;
    }
    std::memcpy(&header, bytes, sizeof(header));
    if (std::memcmp(header.Signature, SIGNATURE, sizeof(SIGNATURE)) != 0 || header.Version != OC_PROFILE_VERSION ||
        header.HeaderSize != sizeof(header) || header.SettingsSize != size - sizeof(header) ||
        header.Crc32 != Crc32Of(bytes + sizeof(header), header.SettingsSize)) {
        return OC_PROFILE_DAMAGED;
    }
    if (std::memcmp(header.Board, BOARD_MODEL, sizeof(BOARD_MODEL)) != 0 ||
        std::any_of(header.Board + sizeof(BOARD_MODEL), header.Board + sizeof(header.Board),
                    [](CHAR8 c) { return c != 0; })) {
        return OC_PROFILE_OTHER_BOARD;
    }
    UINT8* settings = nullptr;
    UINTN length = 0;
    if (!WorkingSetup(&settings, &length)) {
        return OC_PROFILE_FAILED;
    }
    if (length != header.SettingsSize) {
        return OC_PROFILE_OTHER_BOARD; // another revision of the board's settings
    }
    std::memcpy(settings, bytes + sizeof(header), length);
    return 0;
}

} // namespace

INTN EFIAPI BoardOcProfileCallback(UINTN operation, UINTN* size, void** data)
{
    if (size == nullptr || data == nullptr) {
        return OC_PROFILE_FAILED;
    }
    switch (operation) {
    case OPERATION_SAVE:
        return Save(size, data);
    case OPERATION_LOAD:
        return Load(*size, static_cast<const UINT8*>(*data));
    default:
        return OC_PROFILE_FAILED;
    }
}
