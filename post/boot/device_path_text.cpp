#include "post/boot/device_path_text.h"

#include <cstdio>

#include "byte_reader.h"
#include "engine/library/device_path.h"
#include "engine/library/pool.h"
#include "post/boot/device_path_nodes.h"

namespace {

constexpr UINT8 END_TYPE_WITH_BIT_7 = 0xFF;
constexpr UINT8 HW_PCCARD_DP = 0x02;
constexpr UINT8 MSG_VENDOR_DP = 0x0A;
constexpr UINT8 SIGNATURE_TYPE_MBR = 1;
constexpr UINT8 SIGNATURE_TYPE_GUID = 2;

// Offsets in nodes, header included.
constexpr size_t FIELD_AT = 4;
constexpr size_t PCI_DEVICE_AT = 5;
constexpr size_t ATAPI_DRIVE_AT = 5;
constexpr size_t SCSI_LUN_AT = 6;
constexpr size_t USB_INTERFACE_AT = 5;
constexpr size_t HD_SIGNATURE_AT = 24;
constexpr size_t HD_MBR_TYPE_AT = 40;
constexpr size_t HD_SIGNATURE_TYPE_AT = 41;

bool ReadU8At(std::span<const UINT8> bytes, size_t offset, UINT8& out)
{
    if (offset >= bytes.size()) {
        return false;
    }
    out = bytes[offset];
    return true;
}

class CFragmentWriter {
public:
    explicit CFragmentWriter(std::u16string& text) : mText(text) {}

    void Append(const char* ascii)
    {
        for (; *ascii != 0 && mText.size() < DEVICE_PATH_TEXT_MAX_CHARS; ++ascii) {
            mText.push_back(CHAR16(UINT8(*ascii)));
        }
    }

    template <typename... ARGS>
    void Format(const char* format, ARGS... args)
    {
        char buffer[96];
        std::snprintf(buffer, sizeof(buffer), format, args...);
        Append(buffer);
    }

private:
    std::u16string& mText;
};

void FormatGuid(const EFI_GUID& guid, char (&out)[40])
{
    std::snprintf(out, sizeof(out), "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", guid.Data1, guid.Data2,
                  guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                  guid.Data4[6], guid.Data4[7]);
}

// Each fragment reads only within its node; a node too short for its fields gets the
// generic fragment.
bool AppendKnownFragment(const DEVICE_PATH_NODE& node, UINT8 rawType, CFragmentWriter& out)
{
    const auto bytes = node.Bytes;
    UINT8 a = 0;
    UINT8 b = 0;
    UINT16 word1 = 0;
    UINT16 word2 = 0;
    UINT32 dword = 0;
    UINT32 signature = 0;
    EFI_GUID guid{};
    char guidText[40];
    switch (rawType) {
    case HARDWARE_DEVICE_PATH:
        if (node.SubType == HW_PCI_DP && ReadU8At(bytes, FIELD_AT, a) && ReadU8At(bytes, PCI_DEVICE_AT, b)) {
            out.Format("PCI(%X|%X)\\", b, a);
            return true;
        }
        if (node.SubType == HW_PCCARD_DP && ReadU8At(bytes, FIELD_AT, a)) {
            out.Format("Pccard(Socket %x)\\", a);
            return true;
        }
        if (node.SubType == HW_VENDOR_DP && ReadGuidAt(bytes, FIELD_AT, guid)) {
            FormatGuid(guid, guidText);
            out.Format("VenHw(%s)\\", guidText);
            return true;
        }
        return false;
    case ACPI_DEVICE_PATH:
        return true;
    case MESSAGING_DEVICE_PATH:
        if (node.SubType == MSG_ATAPI_DP && ReadU8At(bytes, FIELD_AT, a) && ReadU8At(bytes, ATAPI_DRIVE_AT, b)) {
            out.Format("ATA(%s,%s)\\", a == 0 ? "Pri" : "Sec", b == 0 ? "Ma" : "Sl");
            return true;
        }
        if (node.SubType == MSG_SCSI_DP && ReadU16At(bytes, FIELD_AT, word1) && ReadU16At(bytes, SCSI_LUN_AT, word2)) {
            out.Format("SCSI(%x,%x)\\", word1, word2);
            return true;
        }
        if (node.SubType == MSG_USB_DP && ReadU8At(bytes, FIELD_AT, a) && ReadU8At(bytes, USB_INTERFACE_AT, b)) {
            out.Format("USB(%x,%x)\\", a, b);
            return true;
        }
        if (node.SubType == MSG_VENDOR_DP && ReadGuidAt(bytes, FIELD_AT, guid)) {
            FormatGuid(guid, guidText);
            out.Format("VenMsg(%s)\\", guidText);
            return true;
        }
        return false;
    case MEDIA_DEVICE_PATH:
        if (node.SubType == MEDIA_HARDDRIVE_DP && ReadU32At(bytes, FIELD_AT, dword) &&
            ReadU8At(bytes, HD_MBR_TYPE_AT, a) && ReadU8At(bytes, HD_SIGNATURE_TYPE_AT, b)) {
            if (b == SIGNATURE_TYPE_MBR && ReadU32At(bytes, HD_SIGNATURE_AT, signature)) {
                out.Format("HD(Part%u,Sig%08X)", dword, signature);
            } else if (b == SIGNATURE_TYPE_GUID && ReadGuidAt(bytes, HD_SIGNATURE_AT, guid)) {
                FormatGuid(guid, guidText);
                out.Format("HD(Part%u,Sig%s)", dword, guidText);
            } else {
                out.Format("HD(Part%u,MBRType=%02x,SigType=%02x)", dword, a, b);
            }
            return true;
        }
        if (node.SubType == MEDIA_CDROM_DP && ReadU32At(bytes, FIELD_AT, dword)) {
            out.Format("CDROM(Entry%x)\\", dword);
            return true;
        }
        if ((node.SubType == MEDIA_VENDOR_DP || node.SubType == MEDIA_FILEPATH_DP) &&
            ReadGuidAt(bytes, FIELD_AT, guid)) {
            FormatGuid(guid, guidText);
            out.Format(node.SubType == MEDIA_VENDOR_DP ? "VenMedia(%s)\\" : "%s\\", guidText);
            return true;
        }
        return false;
    case END_DEVICE_PATH_TYPE:
        return true;
    case END_TYPE_WITH_BIT_7:
        out.Append("|");
        return true;
    default:
        return false;
    }
}

} // namespace

std::u16string DevicePathShortText(std::span<const UINT8> path)
{
    std::u16string text;
    CFragmentWriter out(text);
    CDevicePathWalker walker(path);
    while (const auto node = walker.Next()) {
        const UINT8 rawType = node->Bytes[0];
        if (!AppendKnownFragment(*node, rawType, out)) {
            out.Format("DevicePath(Type %x, SubType %x)", rawType, node->SubType);
        }
    }
    return text;
}

CHAR16* DevicePathShortTextAlloc(const EFI_DEVICE_PATH_PROTOCOL* path)
{
    const UINTN size = DevicePathLength(path);
    const std::u16string text = DevicePathShortText({reinterpret_cast<const UINT8*>(path), size});
    auto* copy = static_cast<CHAR16*>(AllocZeroedPool((text.size() + 1) * sizeof(CHAR16)));
    if (copy != nullptr) {
        for (size_t i = 0; i < text.size(); ++i) {
            copy[i] = text[i];
        }
    }
    return copy;
}
