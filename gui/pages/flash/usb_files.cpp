/*
 * Finds the machine's file-system volumes, decides which of them sit on USB, and opens, reads,
 * writes and lists files on them by path. EnumerateUsbVolumes fills a USB_VOLUME_LIST, and the
 * number in a path is an index into that list's Handles, so a path belongs to the list it was made
 * from: a new enumeration may number the volumes differently. ListUsbFileSystems does this for the
 * shared gUsbVolumes. OpenUsbFile turns a path into an owned file, which the whole-file functions
 * take as a raw pointer and ListUsbDirectory reads entry by entry.
 */
#include "gui/pages/flash/usb_files.h"

#include <cstring>
#include <new>

#include "efi_globals.h"
#include "pool_buffer.h"
#include "uefi/protocols/device_path.h"

USB_VOLUME_LIST gUsbVolumes;

namespace {

constexpr UINT8 NODE_MESSAGING = 3;
constexpr UINT8 NODE_MEDIA = 4;
constexpr UINT8 NODE_END = 0x7F;
constexpr UINT8 MESSAGING_USB = 5;
constexpr UINT8 MEDIA_HARD_DRIVE = 1;
constexpr UINT8 MEDIA_CD_ROM = 2;
// Bounds the walk over a device path that never reaches its end node.
constexpr size_t MAX_DEVICE_PATH_NODES = 64;
constexpr UINTN FILE_INFO_HINT = 288;
constexpr UINTN FILE_SYSTEM_INFO_SIZE = 66;
// The largest information record accepted from a volume; a firmware answer asking for more ends
// the attempt instead of growing the buffer.
constexpr UINTN MAX_DIRECTORY_ENTRY = 4096;
constexpr unsigned MEGABYTE_SHIFT = 20;

std::u16string Decimal(UINT64 value)
{
    // Digits come out lowest first, so each goes in at the front: 305 builds "5", "05", "305". The
    // do-while runs once for 0 and gives "0" rather than an empty string.
    std::u16string text;
    do {
        text.insert(text.begin(), CHAR16(u'0' + value % 10));
        value /= 10;
    } while (value != 0);
    return text;
}

std::u16string VolumeName(UINT64 number)
{
    return u"fs" + Decimal(number) + u":\\";
}

// The USB test of a volume's device path: a USB node marks it, a CD-ROM node clears the mark
// and ends the walk, any other messaging node ends the walk.
bool IsUsbDevicePath(const EFI_DEVICE_PATH_PROTOCOL* node)
{
    bool usb = false;
    for (size_t i = 0; node != nullptr && i < MAX_DEVICE_PATH_NODES && node->Type != NODE_END; ++i) {
        if (node->Type == NODE_MESSAGING) {
            if (node->SubType != MESSAGING_USB) {
                break;
            }
            usb = true;
        } else if (node->Type == NODE_MEDIA && node->SubType == MEDIA_CD_ROM) {
            usb = false;
            break;
        }
        // The node length is stored as two bytes, low byte first: {0x14, 0x00} is 20.
        const UINT16 length = UINT16(node->Length[0] | (node->Length[1] << 8));
        // A length below the node header would leave the walk on the same node or inside it, so it
        // stops here and keeps the mark reached so far.
        if (length < sizeof(EFI_DEVICE_PATH_PROTOCOL)) {
            break;
        }
        node = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(reinterpret_cast<const UINT8*>(node) + length);
    }
    (void)MEDIA_HARD_DRIVE; // passed over like every node that is not a messaging node
    return usb;
}

// Returns the volume's root directory, or null with the protocol closed again. A root that is
// returned keeps the protocol open, so it must go back through CloseRoot with the same handle.
EFI_FILE_PROTOCOL* OpenRoot(EFI_HANDLE handle)
{
    void* interface = nullptr;
    if (EFI_ERROR(gBS->OpenProtocol(handle, &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, &interface, gImageHandle, nullptr,
                                    EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL))) {
        return nullptr;
    }
    auto* fileSystem = static_cast<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL*>(interface);
    EFI_FILE_PROTOCOL* root = nullptr;
    if (EFI_ERROR(fileSystem->OpenVolume(fileSystem, &root))) {
        (void)gBS->CloseProtocol(handle, &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, gImageHandle, nullptr);
        return nullptr;
    }
    return root;
}

void CloseRoot(EFI_HANDLE handle, EFI_FILE_PROTOCOL* root)
{
    (void)root->Close(root);
    (void)gBS->CloseProtocol(handle, &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, gImageHandle, nullptr);
}

// The volume's size in MB; false when it cannot be read.
bool ReadVolumeMegabytes(EFI_FILE_PROTOCOL* root, UINT64& megabytes)
{
    alignas(8) UINT8 buffer[FILE_SYSTEM_INFO_SIZE] = {};
    // GetInfo gets one try with this fixed buffer; a longer record counts as an unreadable size,
    // and the volume is then listed under its plain name.
    UINTN size = sizeof(buffer);
    if (EFI_ERROR(root->GetInfo(root, &EFI_FILE_SYSTEM_INFO_GUID, &size, buffer))) {
        return false;
    }
    UINT64 volumeSize = 0;
    std::memcpy(&volumeSize, buffer + offsetof(EFI_FILE_SYSTEM_INFO, VolumeSize), sizeof(volumeSize));
    // Whole units of 2^20 bytes, rounded down: 8,000,000,000 bytes become 7629.
    megabytes = volumeSize >> MEGABYTE_SHIFT;
    return true;
}

bool Contains(const std::u16string& name, const CHAR16* pattern)
{
    // The empty pattern is ruled out first because find would report it at position 0 of any name;
    // null and empty both match nothing.
    return pattern != nullptr && pattern[0] != 0 && name.find(pattern) != std::u16string::npos;
}

// Reads the file's information record, growing the buffer once when it is too small.
bool ReadFileInfo(EFI_FILE_PROTOCOL* file, std::vector<UINT8>& info)
{
    info.assign(FILE_INFO_HINT, 0);
    UINTN size = info.size();
    EFI_STATUS status = file->GetInfo(file, &EFI_FILE_INFO_GUID, &size, info.data());
    // The firmware puts the size it needs into size. A second try is made only when that is larger
    // than the first buffer and within the limit.
    if (status == EFI_BUFFER_TOO_SMALL && size > info.size() && size <= MAX_DIRECTORY_ENTRY) {
        info.assign(size, 0);
        status = file->GetInfo(file, &EFI_FILE_INFO_GUID, &size, info.data());
    }
    // A record that reaches FileName holds the fixed fields before it, so the caller can copy
    // FileSize out of the buffer.
    return !EFI_ERROR(status) && size >= offsetof(EFI_FILE_INFO, FileName);
}

// One directory entry as a list entry; false for an entry too short to hold its record.
bool ReadEntry(const UINT8* bytes, UINTN size, FILE_LIST_ENTRY& entry)
{
    constexpr size_t NAME_OFFSET = offsetof(EFI_FILE_INFO, FileName);
    if (size < NAME_OFFSET) {
        return false;
    }
    // The fixed part is copied into a proper structure, while the name of varying length is taken
    // from the raw bytes below.
    EFI_FILE_INFO header{};
    std::memcpy(&header, bytes, NAME_OFFSET);
    entry.Directory = (header.Attribute & EFI_FILE_DIRECTORY) != 0;
    entry.Size = entry.Directory ? 0 : header.FileSize;
    entry.Modified = header.ModificationTime;
    entry.Name.clear();
    // Both bytes of a character must lie inside the record, hence at + 1 < size; an odd last byte
    // is ignored.
    for (size_t at = NAME_OFFSET; at + 1 < size; at += sizeof(CHAR16)) {
        const CHAR16 c = CHAR16(bytes[at] | (bytes[at + 1] << 8));
        if (c == 0) {
            return true;
        }
        entry.Name.push_back(c);
    }
    // The record ended before the name's terminating zero, so the name may be cut off and the
    // caller drops the entry.
    return false;
}

} // namespace

EFI_STATUS ListUsbFileSystems()
{
    FreeUsbFileSystemList();
    return EnumerateUsbVolumes(gUsbVolumes) ? EFI_SUCCESS : EFI_UNSUPPORTED;
}

void FreeUsbFileSystemList()
{
    gUsbVolumes = USB_VOLUME_LIST{};
}

bool EnumerateUsbVolumes(USB_VOLUME_LIST& list)
{
    list = USB_VOLUME_LIST{};
    UINTN count = 0;
    CPoolBuffer<EFI_HANDLE> located;
    if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, nullptr, &count,
                                          reinterpret_cast<EFI_HANDLE**>(located.AdoptVoid()))) ||
        count == 0) {
        return false;
    }
    list.VolumeCount = count;
    // The handles are copied into the list because the located buffer is local to this function.
    list.Handles.assign(located.Get(), located.Get() + count);
    list.UsbFlags.assign(count, 0);
    for (UINTN i = 0; i < count; ++i) {
        void* path = nullptr;
        if (!EFI_ERROR(gBS->HandleProtocol(list.Handles[i], &EFI_DEVICE_PATH_PROTOCOL_GUID, &path))) {
            list.UsbFlags[i] = IsUsbDevicePath(static_cast<const EFI_DEVICE_PATH_PROTOCOL*>(path)) ? 1 : 0;
        }
    }
    for (UINTN i = 0; i < count; ++i) {
        const std::u16string name = VolumeName(i);
        list.Names.push_back(name);
        EFI_FILE_PROTOCOL* root = OpenRoot(list.Handles[i]);
        if (root == nullptr) {
            // Left out of the displays: a plain name, and no USB entry.
            list.DisplayNames.push_back(name);
            continue;
        }
        UINT64 megabytes = 0;
        const bool sized = ReadVolumeMegabytes(root, megabytes);
        list.DisplayNames.push_back(sized ? name + u" [" + Decimal(megabytes) + u" MB]" : name);
        if (list.UsbFlags[i] != 0) {
            // Taken before the push below, so it is this volume's place among the USB volumes. If
            // volumes 1 and 3 are on USB, volume 3 gets position 1: it is displayed as fs1 while
            // UsbNames keeps fs3 for building paths.
            const UINT64 position = list.UsbVolumeNumbers.size();
            list.UsbVolumeNumbers.push_back(i);
            list.UsbNames.push_back(name);
            list.UsbDisplayNames.push_back(sized ? VolumeName(position) + u" [USB " + Decimal(megabytes) + u" MB]"
                                                 : name);
        }
        CloseRoot(list.Handles[i], root);
    }
    list.UsbVolumeCount = list.UsbVolumeNumbers.size();
    return true;
}

// Splits the path at its first backslash: fs2:\DIR\A.BIN opens \DIR\A.BIN, backslash included,
// from the root of volume 2.
USB_FILE OpenUsbFile(const USB_VOLUME_LIST& list, const CHAR16* path, UINT64 mode)
{
    if (list.VolumeCount == 0 || path == nullptr) {
        return nullptr;
    }
    const UINT64 number = ParseVolumeNumber(path);
    // Also catches the all-ones value that ParseVolumeNumber gives for a number too large for 64
    // bits.
    if (number >= list.Handles.size()) {
        return nullptr;
    }
    const CHAR16* file = path;
    while (*file != 0 && *file != u'\\') {
        ++file;
    }
    if (*file == 0) {
        return nullptr;
    }
    const EFI_HANDLE handle = list.Handles[number];
    EFI_FILE_PROTOCOL* root = OpenRoot(handle);
    if (root == nullptr) {
        return nullptr;
    }
    EFI_FILE_PROTOCOL* opened = nullptr;
    const EFI_STATUS status = root->Open(root, &opened, file, mode, 0);
    // The opened file is a handle of its own, so the root is closed here whether or not the open
    // succeeded.
    CloseRoot(handle, root);
    if (EFI_ERROR(status) || opened == nullptr) {
        return nullptr;
    }
    if (mode == USB_OPEN_READ) {
        (void)opened->SetPosition(opened, 0);
    }
    return USB_FILE(opened);
}

UINTN ReadWholeUsbFile(EFI_FILE_PROTOCOL* file, USB_FILE_BYTES& data, UINTN maxSize)
{
    data = USB_FILE_BYTES{};
    if (file == nullptr || EFI_ERROR(file->SetPosition(file, 0))) {
        return 0;
    }
    std::vector<UINT8> info;
    if (!ReadFileInfo(file, info)) {
        return 0;
    }
    UINT64 fileSize = 0;
    std::memcpy(&fileSize, info.data() + offsetof(EFI_FILE_INFO, FileSize), sizeof(fileSize));
    // Testing against maxSize first means that the casts to UINTN below cannot lose bits. An empty
    // file gives 0, the same result as a failure.
    if (fileSize == 0 || fileSize > maxSize) {
        return 0;
    }
    // The size comes from the stick: the allocation may fail, and must not stop the machine.
    std::unique_ptr<UINT8[]> bytes(new (std::nothrow) UINT8[UINTN(fileSize)]);
    if (!bytes) {
        return 0;
    }
    UINTN read = UINTN(fileSize);
    // A read that stops short leaves a buffer that is not the file: it counts as a failure.
    if (EFI_ERROR(file->Read(file, &read, bytes.get())) || read != fileSize) {
        return 0;
    }
    data.Bytes = std::move(bytes);
    data.Size = read;
    return read;
}

// The result may be smaller than size when the volume took part of the data, so a caller finds a
// short write by comparing the two.
UINTN WriteWholeUsbFile(EFI_FILE_PROTOCOL* file, const void* buffer, UINTN size)
{
    if (file == nullptr || buffer == nullptr || EFI_ERROR(file->SetPosition(file, 0))) {
        return 0;
    }
    UINTN written = size;
    if (EFI_ERROR(file->Write(file, &written, buffer))) {
        return 0;
    }
    return written;
}

std::unique_ptr<FILE_LIST> ListUsbDirectory(const USB_VOLUME_LIST& list, const CHAR16* path, const CHAR16* pattern1,
                                            const CHAR16* pattern2)
{
    USB_FILE directory = OpenUsbFile(list, path, USB_OPEN_READ);
    if (directory == nullptr) {
        return nullptr;
    }
    auto result = std::make_unique<FILE_LIST>();
    std::vector<UINT8> buffer(FILE_INFO_HINT);
    for (;;) {
        UINTN size = buffer.size();
        EFI_STATUS status = directory->Read(directory.get(), &size, buffer.data());
        // A first read that does not fit reports the size it needs, and the same entry is read
        // again into the grown buffer, which keeps its new size for later entries. An entry over
        // the limit ends the listing with what was gathered so far.
        if (status == EFI_BUFFER_TOO_SMALL || size > buffer.size()) {
            if (size <= buffer.size() || size > MAX_DIRECTORY_ENTRY) {
                break;
            }
            buffer.resize(size);
            status = directory->Read(directory.get(), &size, buffer.data());
        }
        // A successful read of size 0 is the end of the directory.
        if (EFI_ERROR(status) || size == 0) {
            break;
        }
        FILE_LIST_ENTRY entry;
        if (!ReadEntry(buffer.data(), size, entry) || entry.Name == u".") {
            continue;
        }
        if (entry.Directory || Contains(entry.Name, pattern1) || Contains(entry.Name, pattern2)) {
            result->Entries.push_back(std::move(entry));
        }
    }
    return result;
}

// Takes the text before the colon, strips the letters and reads the digits: "fs12:\A" becomes
// "s12", then "12", then 12. Null, or text without leading digits after the trimming, gives 0,
// which is also the number of the first volume.
UINT64 ParseVolumeNumber(const CHAR16* text)
{
    if (text == nullptr) {
        return 0;
    }
    std::u16string volume(text);
    volume = volume.substr(0, volume.find(u':'));
    volume.push_back(0);
    TrimCharacter(volume.data(), u'f');
    TrimCharacter(volume.data(), u's');
    const CHAR16* at = volume.data();
    while (*at == u' ') {
        ++at;
    }
    UINT64 value = 0;
    for (; *at >= u'0' && *at <= u'9'; ++at) {
        const UINT64 digit = UINT64(*at - u'0');
        // Tests before multiplying, so value * 10 + digit cannot wrap round to a small number that
        // would name a real volume.
        if (value > (~UINT64(0) - digit) / 10) {
            return ~UINT64(0);
        }
        value = value * 10 + digit;
    }
    return value;
}

// Finds the first and the last character to keep, then moves that range to the front: trimming x
// from "xxaxbx" leaves "axb", with the inner x untouched.
void TrimCharacter(CHAR16* text, CHAR16 character)
{
    if (text == nullptr) {
        return;
    }
    size_t length = 0;
    while (text[length] != 0) {
        ++length;
    }
    size_t start = 0;
    while (start < length && text[start] == character) {
        ++start;
    }
    // Stopping at start covers a string made only of the character, which ends up empty.
    while (length > start && text[length - 1] == character) {
        --length;
    }
    // Source and destination overlap, which memmove allows and memcpy does not.
    std::memmove(text, text + start, (length - start) * sizeof(CHAR16));
    text[length - start] = 0;
}
