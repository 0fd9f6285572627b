// The boot application on the board's boot disk (\EFI\BOOT\BOOTX64.EFI): what the board boots
// when setup hands over. It reports on the debug console what an operating system would find
// of the POST (the boot-graphics table and its image), says so on the screen, and then waits.
#include <cstring>
#include <string>

#include "debug_console.h"
#include "efi_globals.h"
#include "image_main.h"

namespace {

constexpr UINTN WAIT_STEP_MICROSECONDS = 1000000;

inline constexpr EFI_GUID ACPI_20_TABLE_GUID = {
    0x8868E871, 0xE4F1, 0x11D3, {0xBC, 0x22, 0x00, 0x80, 0xC7, 0x3C, 0x88, 0x81}};

#pragma pack(push, 1)
struct ROOT_POINTER {
    char Signature[8]; // "RSD PTR "
    UINT8 Checksum;
    char OemId[6];
    UINT8 Revision;
    UINT32 RsdtAddress;
    UINT32 Length;
    UINT64 XsdtAddress;
    UINT8 ExtendedChecksum;
    UINT8 Reserved[3];
};
struct TABLE_HEADER {
    char Signature[4];
    UINT32 Length;
    UINT8 Revision;
    UINT8 Checksum;
    char OemId[6];
    char OemTableId[8];
    UINT32 OemRevision;
    UINT32 CreatorId;
    UINT32 CreatorRevision;
};
struct BGRT_BODY {
    UINT16 Version;
    UINT8 Status;
    UINT8 ImageType;
    UINT64 ImageAddress;
    UINT32 ImageOffsetX;
    UINT32 ImageOffsetY;
};
struct BMP_HEADER {
    char Magic[2];
    UINT32 FileSize;
    UINT32 Reserved;
    UINT32 PixelOffset;
    UINT32 HeaderSize;
    INT32 Width;
    INT32 Height;
};
#pragma pack(pop)
static_assert(sizeof(ROOT_POINTER) == 36);
static_assert(sizeof(TABLE_HEADER) == 36);
static_assert(sizeof(TABLE_HEADER) + sizeof(BGRT_BODY) == 56);

constexpr UINT32 TABLE_MAX_LENGTH = 0x100000;
constexpr UINT32 IMAGE_MAX_SIZE = 64 * 1024 * 1024;

std::string Hex(const UINT8* bytes, size_t count)
{
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text.push_back(DIGITS[bytes[i] >> 4]);
        text.push_back(DIGITS[bytes[i] & 0xF]);
    }
    return text;
}

std::string HexNumber(UINT32 value)
{
    const UINT8 bytes[] = {UINT8(value >> 24), UINT8(value >> 16), UINT8(value >> 8), UINT8(value)};
    return Hex(bytes, sizeof(bytes));
}

const ROOT_POINTER* FindRootPointer()
{
    for (UINTN i = 0; i < gST->NumberOfTableEntries; ++i) {
        const EFI_CONFIGURATION_TABLE& entry = gST->ConfigurationTable[i];
        if (std::memcmp(&entry.VendorGuid, &ACPI_20_TABLE_GUID, sizeof(EFI_GUID)) == 0) {
            return static_cast<const ROOT_POINTER*>(entry.VendorTable);
        }
    }
    return nullptr;
}

// Every boot-graphics table the extended root table lists, in its order, with its image.
void ReportBootGraphicsTables()
{
    const ROOT_POINTER* root = FindRootPointer();
    if (root == nullptr || root->XsdtAddress == 0) {
        DebugConsoleLine("boot application: no ACPI tables");
        return;
    }
    const auto* xsdt = reinterpret_cast<const TABLE_HEADER*>(static_cast<UINTN>(root->XsdtAddress));
    if (xsdt->Length < sizeof(TABLE_HEADER) || xsdt->Length > TABLE_MAX_LENGTH) {
        DebugConsoleLine("boot application: damaged ACPI root table");
        return;
    }
    const UINTN entries = (xsdt->Length - sizeof(TABLE_HEADER)) / sizeof(UINT64);
    const auto* list = reinterpret_cast<const UINT8*>(xsdt) + sizeof(TABLE_HEADER);
    UINTN found = 0;
    for (UINTN i = 0; i < entries; ++i) {
        UINT64 address = 0;
        std::memcpy(&address, list + i * sizeof(address), sizeof(address));
        const auto* table = reinterpret_cast<const TABLE_HEADER*>(static_cast<UINTN>(address));
        if (table == nullptr || std::memcmp(table->Signature, "BGRT", 4) != 0 || table->Length > TABLE_MAX_LENGTH) {
            continue;
        }
        ++found;
        const auto* bytes = reinterpret_cast<const UINT8*>(table);
        DebugConsoleLine("boot application: BGRT " + Hex(bytes, table->Length));
        BGRT_BODY body{};
        std::memcpy(&body, bytes + sizeof(TABLE_HEADER), sizeof(body));
        const auto* image = reinterpret_cast<const UINT8*>(static_cast<UINTN>(body.ImageAddress));
        BMP_HEADER bmp{};
        if (image == nullptr) {
            continue;
        }
        std::memcpy(&bmp, image, sizeof(bmp));
        if (bmp.Magic[0] != 'B' || bmp.Magic[1] != 'M' || bmp.FileSize > IMAGE_MAX_SIZE ||
            bmp.PixelOffset >= bmp.FileSize) {
            DebugConsoleLine("boot application: BGRT image is no bitmap");
            continue;
        }
        UINT32 crc = 0;
        (void)gBS->CalculateCrc32(const_cast<UINT8*>(image + bmp.PixelOffset), bmp.FileSize - bmp.PixelOffset, &crc);
        DebugConsoleLine("boot application: BGRT image " + Hex(reinterpret_cast<const UINT8*>(&bmp), sizeof(bmp)) +
                         " pixels crc " + HexNumber(crc));
    }
    DebugConsoleLineHex("boot application: BGRT tables ", found);
}

} // namespace

EFI_STATUS ImageMain(EFI_HANDLE, EFI_SYSTEM_TABLE*)
{
    DebugConsoleLine("boot application started");
    ReportBootGraphicsTables();
    if (gST->ConOut != nullptr) {
        static_cast<void>(gST->ConOut->OutputString(gST->ConOut, u"Boot application started.\r\n"));
    }
    for (;;) {
        static_cast<void>(gBS->Stall(WAIT_STEP_MICROSECONDS));
    }
}
