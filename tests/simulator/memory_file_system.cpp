/*
 * Simulates disks and USB sticks in memory behind the simple file system, file and block I/O
 * protocols. AddVolume publishes a CMemoryVolume on a handle, OpenVolume opens its root, and
 * FileOpen turns paths into further SIM_OPEN_FILE records, which the file callbacks find again
 * from the protocol pointer they receive. Handles share the SIM_FS_NODE tree, so a write through
 * one shows through another, while mode and position belong to the single handle. Block I/O works
 * on a separate sparse map of blocks and does not touch the tree. Time, injected faults, TPL
 * checks and reports of misuse go through the current CSimulatedFirmware.
 */
#include "tests/simulator/memory_file_system.h"

#include "tests/simulator/simulated_firmware.h"
#include "uefi/protocols/device_path.h"

#include <algorithm>
#include <cstring>

// The protocol comes first: the driver's `self` is the address of this record.
struct SIM_OPEN_FILE {
    EFI_FILE_PROTOCOL protocol{};
    // Not owned; the volume has to outlive the handle.
    CMemoryVolume* volume = nullptr;
    // Shared with the tree, so a node deleted through one handle stays alive for the others that
    // have it open. Close lets go of it.
    std::shared_ptr<SIM_FS_NODE> node;
    // One of the three combinations FileOpen accepts, or read and write for a root from
    // OpenVolume. CanWrite tests it on later calls.
    UINT64 mode = 0;
    UINT64 position = 0; // bytes into a file, entries into a directory
};

namespace {

constexpr UINT64 EFI_FILE_PROTOCOL_REVISION = 0x00010000;
constexpr UINT64 EFI_SIMPLE_FILE_SYSTEM_REVISION = 0x00010000;
constexpr UINT32 SIM_BLOCK_SIZE = 512;
constexpr UINT64 CLUSTER_SIZE = 4096;
// A request to FileSetPosition to go to the end of the file; the file's size is stored in its
// place.
constexpr UINT64 END_OF_FILE_POSITION = ~0ULL;
constexpr UINT64 VALID_FILE_ATTRIBUTES =
    EFI_FILE_READ_ONLY | EFI_FILE_HIDDEN | EFI_FILE_SYSTEM | EFI_FILE_DIRECTORY | EFI_FILE_ARCHIVE;
constexpr size_t FILE_INFO_NAME_OFFSET = offsetof(EFI_FILE_INFO, FileName);
constexpr size_t FILE_SYSTEM_INFO_LABEL_OFFSET = offsetof(EFI_FILE_SYSTEM_INFO, VolumeLabel);
constexpr std::u16string_view INVALID_NAME_CHARACTERS = u"*?<>|\":/";
constexpr UINT8 DISK_PCI_DEVICE = 0x1F;
constexpr UINT8 USB_PCI_DEVICE = 0x1D;

CSimulatedFirmware& Fw()
{
    return CSimulatedFirmware::Current();
}

EFI_TIME NowTime()
{
    return Fw().Rtc().Read(Fw().Now());
}

// Folds only the letters a to z. Other characters compare exactly, so an accented letter and its
// capital are different names.
char16_t Fold(char16_t c)
{
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

// The sizes are compared first because this form of std::equal takes no end for the second range
// and would read past a shorter `b`.
bool SameName(std::u16string_view a, std::u16string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) { return Fold(x) == Fold(y); });
}

// Empty parts are dropped, so leading, doubled and trailing backslashes vanish: `\a\\b\` gives `a`
// and `b`, and both an empty path and a lone backslash give no parts. Whether the path was
// absolute is lost here, so Lookup checks the first character itself.
std::vector<std::u16string> SplitPath(std::u16string_view path)
{
    std::vector<std::u16string> parts;
    std::u16string current;
    for (char16_t c : path) {
        if (c == u'\\') {
            if (!current.empty()) {
                parts.push_back(current);
            }
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) {
        parts.push_back(current);
    }
    return parts;
}

// Applied where a driver creates or renames a file. The names "." and ".." are refused because
// Lookup gives them a meaning of their own and would not find a child called that.
bool IsValidName(std::u16string_view name)
{
    return !name.empty() && name != u"." && name != u".." && std::none_of(name.begin(), name.end(), [](char16_t c) {
        return c < 0x20 || INVALID_NAME_CHARACTERS.find(c) != std::u16string_view::npos;
    });
}

// Ignores ASCII case but returns the node with its name as stored, so opening `FILE.TXT` finds
// `file.txt` without renaming it.
std::shared_ptr<SIM_FS_NODE> ChildNamed(const SIM_FS_NODE& dir, std::u16string_view name)
{
    for (const auto& child : dir.children) {
        if (SameName(child->name, name)) {
            return child;
        }
    }
    return nullptr;
}

// Does not look for an existing child of that name; callers do so first, since a second one would
// be hidden behind the first in ChildNamed.
std::shared_ptr<SIM_FS_NODE> AddChild(SIM_FS_NODE& dir, std::u16string name, bool directory)
{
    auto node = std::make_shared<SIM_FS_NODE>();
    node->name = std::move(name);
    node->directory = directory;
    node->attributes = directory ? EFI_FILE_DIRECTORY : EFI_FILE_ARCHIVE;
    node->created = NowTime();
    node->modified = node->created;
    // A plain pointer, because the parent already owns the child through `children`; a shared
    // pointer back would form a cycle that is never freed.
    node->parent = &dir;
    dir.children.push_back(node);
    return node;
}

// Sums the file contents of the whole subtree. Names and directories cost nothing and sizes are
// not rounded up to clusters, so tests can reckon capacity in exact bytes.
size_t NodeBytes(const SIM_FS_NODE& node)
{
    size_t total = node.data.size();
    for (const auto& child : node.children) {
        total += NodeBytes(*child);
    }
    return total;
}

std::vector<uint8_t> FileInfo(const SIM_FS_NODE& node, bool isRoot)
{
    const std::u16string name = isRoot ? u"" : node.name;
    // The record is as long as its name requires, terminator included. For "abc" that is
    // FILE_INFO_NAME_OFFSET plus 8 bytes.
    std::vector<uint8_t> out(FILE_INFO_NAME_OFFSET + (name.size() + 1) * sizeof(CHAR16), 0);
    EFI_FILE_INFO info{};
    info.Size = out.size();
    info.FileSize = node.directory ? 0 : node.data.size();
    // Rounds up to whole clusters: 0 stays 0, 1 and 4096 give 4096, and 4097 gives 8192.
    info.PhysicalSize = (info.FileSize + CLUSTER_SIZE - 1) / CLUSTER_SIZE * CLUSTER_SIZE;
    info.CreateTime = node.created;
    info.LastAccessTime = node.modified;
    info.ModificationTime = node.modified;
    info.Attribute = node.attributes;
    // Only the fixed part before the name is copied from the struct; the name follows at its real
    // length, which the struct has no room for.
    std::memcpy(out.data(), &info, FILE_INFO_NAME_OFFSET);
    std::memcpy(out.data() + FILE_INFO_NAME_OFFSET, name.c_str(), (name.size() + 1) * sizeof(CHAR16));
    return out;
}

// The entries a directory read hands out: "." and ".." first, except in the root.
std::vector<std::pair<std::u16string, const SIM_FS_NODE*>> Entries(const SIM_FS_NODE& dir, bool isRoot)
{
    std::vector<std::pair<std::u16string, const SIM_FS_NODE*>> entries;
    // The list is built anew for each directory read, and a handle's position is an index into it.
    // In a subdirectory the first child is therefore entry 2, in the root entry 0.
    if (!isRoot) {
        entries.emplace_back(u".", &dir);
        entries.emplace_back(u"..", dir.parent);
    }
    for (const auto& child : dir.children) {
        entries.emplace_back(child->name, child.get());
    }
    return entries;
}

// Supports the usual two calls: the first with a size of 0 gets EFI_BUFFER_TOO_SMALL and the size
// needed, the second gets the data. The size is checked before the buffer, so a null buffer is an
// error only when the stated size would have been enough.
EFI_STATUS Deliver(const std::vector<uint8_t>& bytes, UINTN* bufferSize, void* buffer)
{
    if (*bufferSize < bytes.size()) {
        *bufferSize = bytes.size();
        return EFI_BUFFER_TOO_SMALL;
    }
    if (buffer == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    std::memcpy(buffer, bytes.data(), bytes.size());
    *bufferSize = bytes.size();
    return EFI_SUCCESS;
}

SIM_OPEN_FILE* FileOf(EFI_FILE_PROTOCOL* self, const char* service)
{
    // Looks the address up in the list of open files and does not cast it, so a closed or foreign
    // pointer is reported without being dereferenced.
    SIM_OPEN_FILE* file = Fw().Files().Opened(self);
    if (file == nullptr) {
        Fw().Violation(std::string(service) + " on a file that is not open (closed already?)");
    }
    return file;
}

bool CheckFileCall(const char* service)
{
    // The TPL is checked only if boot services are still available, so a call made too late yields
    // one complaint, not two.
    return Fw().CheckBootServices(service) && Fw().CheckTpl(service, TPL_CALLBACK);
}

bool CanWrite(const SIM_OPEN_FILE& f)
{
    return (f.mode & EFI_FILE_MODE_WRITE) != 0;
}

EFI_STATUS EFIAPI FileOpen(EFI_FILE_PROTOCOL* self, EFI_FILE_PROTOCOL** newHandle, const CHAR16* fileName,
                           UINT64 openMode, UINT64 attributes)
{
    if (!CheckFileCall("File.Open")) {
        return EFI_UNSUPPORTED;
    }
    SIM_OPEN_FILE* file = FileOf(self, "File.Open");
    if (file == nullptr || newHandle == nullptr || fileName == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    constexpr UINT64 READ = EFI_FILE_MODE_READ;
    constexpr UINT64 READ_WRITE = EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE;
    constexpr UINT64 CREATE = READ_WRITE | EFI_FILE_MODE_CREATE;
    // Only these three combinations are accepted; writing without reading, or creating without
    // writing, is an invalid parameter.
    if (openMode != READ && openMode != READ_WRITE && openMode != CREATE) {
        return EFI_INVALID_PARAMETER;
    }
    if ((attributes & ~VALID_FILE_ATTRIBUTES) != 0) {
        return EFI_INVALID_PARAMETER;
    }
    CMemoryVolume& volume = *file->volume;
    // Comes before the lookup, so on a read-only volume even a missing file gives
    // EFI_WRITE_PROTECTED when write access is asked for.
    if (volume.Config().readOnly && openMode != READ) {
        return EFI_WRITE_PROTECTED;
    }
    const std::u16string_view path(fileName);
    // Relative paths start at the handle's directory, or at the directory holding the file when
    // the handle is a file.
    SIM_FS_NODE* base = file->node->directory ? file->node.get() : file->node->parent;
    std::shared_ptr<SIM_FS_NODE> node = volume.Lookup(path, base);
    if (node == nullptr) {
        // Create mode opens a file that already exists and ignores `attributes` then; only a
        // missing one reaches the creation below.
        if (openMode != CREATE) {
            return EFI_NOT_FOUND;
        }
        std::vector<std::u16string> parts = SplitPath(path);
        if (parts.empty() || !IsValidName(parts.back())) {
            return EFI_INVALID_PARAMETER;
        }
        const std::u16string leaf = parts.back();
        const size_t cut = path.rfind(u'\\');
        // The backslash is kept in the parent path so that `\new.txt` looks up `\`, the root. Cut
        // without it, the path would be empty and would mean the handle's own directory. For
        // `dir\new.txt` the parent path is `dir\`.
        std::shared_ptr<SIM_FS_NODE> parent =
            cut == std::u16string_view::npos ? volume.Lookup(u"", base) : volume.Lookup(path.substr(0, cut + 1), base);
        if (parent == nullptr || !parent->directory) {
            return EFI_NOT_FOUND;
        }
        node = AddChild(*parent, leaf, (attributes & EFI_FILE_DIRECTORY) != 0);
        // AddChild has already set the directory bit or the archive bit; the caller's other
        // attributes are added to that. A new file marked read-only can still be written through
        // this handle, since the attribute is tested only when an existing file is opened.
        node->attributes |= attributes & ~EFI_FILE_DIRECTORY;
    } else if ((node->attributes & EFI_FILE_READ_ONLY) != 0 && openMode != READ) {
        return EFI_ACCESS_DENIED;
    }
    *newHandle = Fw().Files().Open(volume, node, openMode);
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FileClose(EFI_FILE_PROTOCOL* self)
{
    SIM_OPEN_FILE* file = FileOf(self, "File.Close");
    if (file == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    Fw().Files().Close(file);
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FileDelete(EFI_FILE_PROTOCOL* self)
{
    if (!CheckFileCall("File.Delete")) {
        return EFI_UNSUPPORTED;
    }
    SIM_OPEN_FILE* file = FileOf(self, "File.Delete");
    if (file == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    // Holds its own reference, because Close drops the handle's one and the node is still needed
    // to remove it from its parent.
    std::shared_ptr<SIM_FS_NODE> node = file->node;
    // Worked out before Close, while `file` still has its node. The root, a directory with
    // children, a handle without write access and a read-only volume all rule deletion out.
    const bool deletable =
        CanWrite(*file) && node->parent != nullptr && node->children.empty() && !file->volume->Config().readOnly;
    // The handle is closed whether or not the deletion succeeds, so the caller must not use it
    // again even after the warning.
    Fw().Files().Close(file);
    if (!deletable) {
        return EFI_WARN_DELETE_FAILURE;
    }
    // Takes the node out of the tree only. Other open handles keep the node and its data until
    // they are closed.
    std::erase(node->parent->children, node);
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FileRead(EFI_FILE_PROTOCOL* self, UINTN* bufferSize, void* buffer)
{
    if (!CheckFileCall("File.Read")) {
        return EFI_UNSUPPORTED;
    }
    SIM_OPEN_FILE* file = FileOf(self, "File.Read");
    if (file == nullptr || bufferSize == nullptr || (buffer == nullptr && *bufferSize != 0)) {
        return EFI_INVALID_PARAMETER;
    }
    const SIM_FS_NODE& node = *file->node;
    if (node.directory) {
        const auto entries = Entries(node, node.parent == nullptr);
        // The end of a directory is reported as success with a size of zero, which is how a
        // caller's loop knows to stop.
        if (file->position >= entries.size()) {
            *bufferSize = 0;
            return EFI_SUCCESS;
        }
        const auto& [name, target] = entries[file->position];
        // Supplies the size, times and attributes of the target; the name in this record is not
        // used.
        std::vector<uint8_t> info = FileInfo(target != nullptr ? *target : node, false);
        // "." and ".." carry their own names, not the directories'.
        std::vector<uint8_t> named(FILE_INFO_NAME_OFFSET + (name.size() + 1) * sizeof(CHAR16));
        std::memcpy(named.data(), info.data(), FILE_INFO_NAME_OFFSET);
        // The record length in the copied header was computed for the target's own name, so it is
        // overwritten with the length for the name handed out. Size is the first field of
        // EFI_FILE_INFO, hence the copy to the start.
        const UINT64 size = named.size();
        std::memcpy(named.data(), &size, sizeof(size));
        std::memcpy(named.data() + FILE_INFO_NAME_OFFSET, name.c_str(), (name.size() + 1) * sizeof(CHAR16));
        EFI_STATUS status = Deliver(named, bufferSize, buffer);
        // The position moves on only after delivery, so a caller whose buffer was too small gets
        // the same entry when it tries again.
        if (status == EFI_SUCCESS) {
            ++file->position;
        }
        return status;
    }
    // Only a position beyond the end is an error. Exactly at the end the read succeeds with a
    // count of zero.
    if (file->position > node.data.size()) {
        return EFI_DEVICE_ERROR;
    }
    // Reads stop at the end of the file: with 10 bytes of data, position 8 and a request for 5,
    // two bytes are copied, `*bufferSize` becomes 2 and the position 10.
    const size_t count = std::min<size_t>(*bufferSize, node.data.size() - file->position);
    std::memcpy(buffer, node.data.data() + file->position, count);
    file->position += count;
    *bufferSize = count;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FileWrite(EFI_FILE_PROTOCOL* self, UINTN* bufferSize, const void* buffer)
{
    if (!CheckFileCall("File.Write")) {
        return EFI_UNSUPPORTED;
    }
    SIM_OPEN_FILE* file = FileOf(self, "File.Write");
    if (file == nullptr || bufferSize == nullptr || (buffer == nullptr && *bufferSize != 0)) {
        return EFI_INVALID_PARAMETER;
    }
    SIM_FS_NODE& node = *file->node;
    if (node.directory) {
        return EFI_UNSUPPORTED;
    }
    if (file->volume->Config().readOnly) {
        return EFI_WRITE_PROTECTED;
    }
    if (!CanWrite(*file)) {
        return EFI_ACCESS_DENIED;
    }
    // An injected fault strikes before anything has changed: data, position and modification time
    // stay as they were, and the count written is reported as zero.
    if (EFI_STATUS fault = Fw().Faults().Check(FAULT_KIND::FileWrite, {node.name, *bufferSize}); fault != EFI_SUCCESS) {
        *bufferSize = 0;
        return fault;
    }
    const size_t end = file->position + *bufferSize;
    // Overwriting existing bytes takes no space. With 10 bytes of data, writing 5 at position 8
    // ends at 13 and grows the file by 3.
    const size_t growth = end > node.data.size() ? end - node.data.size() : 0;
    // All or nothing: a write that does not fit stores no part of the data.
    if (file->volume->UsedBytes() + growth > file->volume->Config().capacity) {
        *bufferSize = 0;
        return EFI_VOLUME_FULL;
    }
    if (end > node.data.size()) {
        // When the position was set beyond the end, resizing also fills the gap with zeros.
        node.data.resize(end);
    }
    std::memcpy(node.data.data() + file->position, buffer, *bufferSize);
    file->position = end;
    node.modified = NowTime();
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FileGetPosition(EFI_FILE_PROTOCOL* self, UINT64* position)
{
    SIM_OPEN_FILE* file = FileOf(self, "File.GetPosition");
    if (file == nullptr || position == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    if (file->node->directory) {
        return EFI_UNSUPPORTED;
    }
    *position = file->position;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FileSetPosition(EFI_FILE_PROTOCOL* self, UINT64 position)
{
    SIM_OPEN_FILE* file = FileOf(self, "File.SetPosition");
    if (file == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    // A directory's position counts entries, so only a rewind to the first one is allowed.
    if (file->node->directory) {
        if (position != 0) {
            return EFI_UNSUPPORTED;
        }
        file->position = 0;
        return EFI_SUCCESS;
    }
    // A position past the end is accepted here and the file does not grow; a later write fills the
    // gap, while a later read fails.
    file->position = position == END_OF_FILE_POSITION ? file->node->data.size() : position;
    return EFI_SUCCESS;
}

std::vector<uint8_t> FileSystemInfo(const CMemoryVolume& volume)
{
    const std::u16string& label = volume.Label();
    std::vector<uint8_t> out(FILE_SYSTEM_INFO_LABEL_OFFSET + (label.size() + 1) * sizeof(CHAR16), 0);
    EFI_FILE_SYSTEM_INFO info{};
    info.Size = out.size();
    info.ReadOnly = volume.Config().readOnly ? TRUE : FALSE;
    info.VolumeSize = volume.Config().capacity;
    // The clamp keeps the subtraction from wrapping when the contents exceed the capacity, which
    // WriteFile on the test side can bring about. Free space is then 0.
    info.FreeSpace = volume.Config().capacity - std::min(volume.Config().capacity, volume.UsedBytes());
    info.BlockSize = SIM_BLOCK_SIZE;
    std::memcpy(out.data(), &info, FILE_SYSTEM_INFO_LABEL_OFFSET);
    std::memcpy(out.data() + FILE_SYSTEM_INFO_LABEL_OFFSET, label.c_str(), (label.size() + 1) * sizeof(CHAR16));
    return out;
}

EFI_STATUS EFIAPI FileGetInfo(EFI_FILE_PROTOCOL* self, const EFI_GUID* type, UINTN* bufferSize, void* buffer)
{
    if (!CheckFileCall("File.GetInfo")) {
        return EFI_UNSUPPORTED;
    }
    SIM_OPEN_FILE* file = FileOf(self, "File.GetInfo");
    if (file == nullptr || type == nullptr || bufferSize == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    if (*type == EFI_FILE_INFO_GUID) {
        // A node without a parent is treated as the root, whose name is reported as empty.
        return Deliver(FileInfo(*file->node, file->node->parent == nullptr), bufferSize, buffer);
    }
    if (*type == EFI_FILE_SYSTEM_INFO_GUID) {
        return Deliver(FileSystemInfo(*file->volume), bufferSize, buffer);
    }
    if (*type == EFI_FILE_SYSTEM_VOLUME_LABEL_GUID) {
        const std::u16string& label = file->volume->Label();
        const auto* bytes = reinterpret_cast<const uint8_t*>(label.c_str());
        // The label alone, with its terminator and no fixed part in front, unlike the file system
        // information above.
        return Deliver(std::vector<uint8_t>(bytes, bytes + (label.size() + 1) * sizeof(CHAR16)), bufferSize, buffer);
    }
    return EFI_UNSUPPORTED;
}

// A name from a buffer the caller sized: it must end within the buffer.
std::optional<std::u16string> NameIn(const uint8_t* bytes, size_t size)
{
    std::u16string name;
    // Stops at the last whole character: in a 5-byte buffer it reads offsets 0 and 2 and leaves
    // the odd byte alone. The copy through `c` spares the buffer any alignment requirement.
    // Without a terminator the result is nullopt, not a shortened name.
    for (size_t at = 0; at + sizeof(CHAR16) <= size; at += sizeof(CHAR16)) {
        CHAR16 c;
        std::memcpy(&c, bytes + at, sizeof(c));
        if (c == 0) {
            return name;
        }
        name.push_back(c);
    }
    return std::nullopt;
}

// Applies size, name and attributes as one step: the checks that can reject the call come before
// the first change to the node, so a failed call leaves it as it was. New checks belong above the
// renaming.
EFI_STATUS SetFileInfo(SIM_OPEN_FILE& file, UINTN bufferSize, const uint8_t* buffer)
{
    // The smallest valid record is the fixed part plus the terminator of an empty name.
    if (bufferSize < FILE_INFO_NAME_OFFSET + sizeof(CHAR16)) {
        return EFI_BAD_BUFFER_SIZE;
    }
    EFI_FILE_INFO info;
    std::memcpy(&info, buffer, FILE_INFO_NAME_OFFSET);
    std::optional<std::u16string> name = NameIn(buffer + FILE_INFO_NAME_OFFSET, bufferSize - FILE_INFO_NAME_OFFSET);
    if (info.Size > bufferSize || !name || (info.Attribute & ~VALID_FILE_ATTRIBUTES) != 0) {
        return EFI_INVALID_PARAMETER;
    }
    SIM_FS_NODE& node = *file.node;
    // A file cannot be turned into a directory or back. Callers usually read the record, alter it
    // and write it back, which keeps this bit right.
    if (((info.Attribute & EFI_FILE_DIRECTORY) != 0) != node.directory) {
        return EFI_ACCESS_DENIED;
    }
    if (!CanWrite(file)) {
        return EFI_ACCESS_DENIED;
    }
    // The root has no parent and its name is ignored. For other nodes only a real change of name
    // is checked for validity and for a clash with a sibling.
    if (node.parent != nullptr && !SameName(*name, node.name)) {
        if (!IsValidName(*name)) {
            return EFI_INVALID_PARAMETER;
        }
        if (ChildNamed(*node.parent, *name) != nullptr) {
            return EFI_ACCESS_DENIED;
        }
        node.name = *name;
    } else if (node.parent != nullptr) {
        node.name = *name; // a change of case only
    }
    // Cuts the file short or extends it with zeros. For a directory the size field is ignored.
    if (!node.directory && info.FileSize != node.data.size()) {
        node.data.resize(info.FileSize, 0);
    }
    // Replaces the attributes as a whole, so a bit left out of the record is cleared.
    node.attributes = info.Attribute;
    node.modified = NowTime();
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FileSetInfo(EFI_FILE_PROTOCOL* self, const EFI_GUID* type, UINTN bufferSize, const void* buffer)
{
    if (!CheckFileCall("File.SetInfo")) {
        return EFI_UNSUPPORTED;
    }
    SIM_OPEN_FILE* file = FileOf(self, "File.SetInfo");
    if (file == nullptr || type == nullptr || buffer == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    if (file->volume->Config().readOnly) {
        return EFI_WRITE_PROTECTED;
    }
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    if (*type == EFI_FILE_INFO_GUID) {
        return SetFileInfo(*file, bufferSize, bytes);
    }
    if (*type == EFI_FILE_SYSTEM_INFO_GUID || *type == EFI_FILE_SYSTEM_VOLUME_LABEL_GUID) {
        // Both types set the label and differ only in where it starts: behind the fixed fields, or
        // at the first byte. The other fields of the file system information are ignored.
        const size_t at = *type == EFI_FILE_SYSTEM_INFO_GUID ? FILE_SYSTEM_INFO_LABEL_OFFSET : 0;
        if (bufferSize < at + sizeof(CHAR16)) {
            return EFI_BAD_BUFFER_SIZE;
        }
        std::optional<std::u16string> label = NameIn(bytes + at, bufferSize - at);
        if (!label) {
            return EFI_INVALID_PARAMETER;
        }
        file->volume->SetLabel(*label);
        return EFI_SUCCESS;
    }
    return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI FileFlush(EFI_FILE_PROTOCOL* self)
{
    SIM_OPEN_FILE* file = FileOf(self, "File.Flush");
    if (file == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    // Writes take effect at once, so there is nothing to flush; only the handle's write access
    // decides the result.
    return CanWrite(*file) ? EFI_SUCCESS : EFI_ACCESS_DENIED;
}

// Finds the volume by comparing protocol addresses, so a pointer that belongs to no volume gives
// null.
CMemoryVolume* VolumeOfFileSystem(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* self)
{
    for (const auto& v : Fw().Files().Volumes()) {
        if (v->FileSystem() == self) {
            return v.get();
        }
    }
    return nullptr;
}

CMemoryVolume* VolumeOfBlockIo(EFI_BLOCK_IO_PROTOCOL* self)
{
    for (const auto& v : Fw().Files().Volumes()) {
        if (v->BlockIo() == self) {
            return v.get();
        }
    }
    return nullptr;
}

// The root is opened for reading and writing even on a read-only volume. That gives no write
// access, since opening, writing, deleting and setting information each test the volume's readOnly
// setting.
EFI_STATUS EFIAPI OpenVolume(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* self, EFI_FILE_PROTOCOL** root)
{
    if (!CheckFileCall("OpenVolume")) {
        return EFI_UNSUPPORTED;
    }
    CMemoryVolume* volume = VolumeOfFileSystem(self);
    if (volume == nullptr || root == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    *root = Fw().Files().Open(*volume, volume->Root(), EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE);
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI BlockReset(EFI_BLOCK_IO_PROTOCOL*, BOOLEAN)
{
    return EFI_SUCCESS;
}

// Common to reads and writes. The volume is looked up first, because the later checks read
// `self->Media`, which is meaningful only for a known protocol.
EFI_STATUS CheckBlockAccess(EFI_BLOCK_IO_PROTOCOL* self, UINT32 mediaId, EFI_LBA lba, UINTN bufferSize,
                            const void* buffer)
{
    if (VolumeOfBlockIo(self) == nullptr || buffer == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    if (mediaId != self->Media->MediaId) {
        return EFI_MEDIA_CHANGED;
    }
    if (bufferSize % self->Media->BlockSize != 0) {
        return EFI_BAD_BUFFER_SIZE;
    }
    // The first test keeps the subtraction in the second from wrapping. With a last block of 2047
    // and `lba` 2046, at most 2 blocks may follow.
    if (lba > self->Media->LastBlock || bufferSize / self->Media->BlockSize > self->Media->LastBlock - lba + 1) {
        return EFI_INVALID_PARAMETER;
    }
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI BlockRead(EFI_BLOCK_IO_PROTOCOL* self, UINT32 mediaId, EFI_LBA lba, UINTN bufferSize, void* buffer)
{
    if (EFI_STATUS status = CheckBlockAccess(self, mediaId, lba, bufferSize, buffer); status != EFI_SUCCESS) {
        return status;
    }
    auto& blocks = VolumeOfBlockIo(self)->Blocks();
    auto* out = static_cast<uint8_t*>(buffer);
    for (UINTN i = 0; i < bufferSize / SIM_BLOCK_SIZE; ++i) {
        // Only blocks that have been written are stored; the others read as zeros, so a large
        // volume costs no memory up front.
        auto it = blocks.find(lba + i);
        if (it == blocks.end()) {
            std::memset(out + i * SIM_BLOCK_SIZE, 0, SIM_BLOCK_SIZE);
        } else {
            std::memcpy(out + i * SIM_BLOCK_SIZE, it->second.data(), SIM_BLOCK_SIZE);
        }
    }
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI BlockWrite(EFI_BLOCK_IO_PROTOCOL* self, UINT32 mediaId, EFI_LBA lba, UINTN bufferSize,
                             const void* buffer)
{
    if (EFI_STATUS status = CheckBlockAccess(self, mediaId, lba, bufferSize, buffer); status != EFI_SUCCESS) {
        return status;
    }
    if (self->Media->ReadOnly != 0) {
        return EFI_WRITE_PROTECTED;
    }
    // Shares the fault kind of file writes, with an empty name because no file is involved. It is
    // checked before the first block changes.
    if (EFI_STATUS fault = Fw().Faults().Check(FAULT_KIND::FileWrite, {u"", bufferSize}); fault != EFI_SUCCESS) {
        return fault;
    }
    auto& blocks = VolumeOfBlockIo(self)->Blocks();
    const auto* in = static_cast<const uint8_t*>(buffer);
    for (UINTN i = 0; i < bufferSize / SIM_BLOCK_SIZE; ++i) {
        // Creates the block on its first write and otherwise replaces it, always as a full
        // SIM_BLOCK_SIZE bytes, which BlockRead relies on when it copies.
        blocks[lba + i].assign(in + i * SIM_BLOCK_SIZE, in + (i + 1) * SIM_BLOCK_SIZE);
    }
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI BlockFlush(EFI_BLOCK_IO_PROTOCOL*)
{
    return EFI_SUCCESS;
}

// PciRoot(0) / Pci(device, 0) / Sata(port) or Usb(port) / end.
std::vector<uint8_t> VolumePath(bool usb, UINT8 port)
{
    // The third and fourth bytes of a node hold its length, low byte first, so adding or removing
    // bytes means changing that number too. Code walking the path steps from node to node by it.
    std::vector<uint8_t> path = {ACPI_DEVICE_PATH, ACPI_DP, 12, 0, 0xD0, 0x41, 0x03, 0x0A, 0, 0, 0, 0};
    path.insert(path.end(), {HARDWARE_DEVICE_PATH, HW_PCI_DP, 6, 0, 0, usb ? USB_PCI_DEVICE : DISK_PCI_DEVICE});
    if (usb) {
        // The port is what tells two volumes of the same kind apart; the rest of their paths is
        // identical.
        path.insert(path.end(), {MESSAGING_DEVICE_PATH, MSG_USB_DP, 6, 0, port, 0});
    } else {
        path.insert(path.end(), {MESSAGING_DEVICE_PATH, MSG_SATA_DP, 10, 0, port, 0, 0xFF, 0xFF, 0, 0});
    }
    path.insert(path.end(), {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0});
    return path;
}

} // namespace

CMemoryVolume::CMemoryVolume(SIM_VOLUME_CONFIG config, UINT8 port)
    : m_config(std::move(config)), m_root(std::make_shared<SIM_FS_NODE>())
{
    m_root->directory = true;
    m_root->attributes = EFI_FILE_DIRECTORY;
    // Reads `m_config`, because the parameter has been moved from by now.
    m_devicePath = VolumePath(m_config.usbStick, port);
    m_fileSystem = {EFI_SIMPLE_FILE_SYSTEM_REVISION, OpenVolume};
    // The port doubles as the media id that block calls have to quote. The last block is an index,
    // one less than the count: a capacity of 1 MiB holds 2048 blocks, so it is 2047.
    m_media = EFI_BLOCK_IO_MEDIA{port,
                                 m_config.usbStick ? TRUE : FALSE,
                                 TRUE,
                                 FALSE,
                                 m_config.readOnly ? TRUE : FALSE,
                                 FALSE,
                                 SIM_BLOCK_SIZE,
                                 0,
                                 m_config.capacity / SIM_BLOCK_SIZE - 1,
                                 0,
                                 1,
                                 0};
    // Holds the address of `m_media` in this same object, so a volume must not be moved or copied
    // once built. CFileSystems keeps it behind a unique_ptr for a stable address.
    m_blockIo = {EFI_BLOCK_IO_PROTOCOL_REVISION3, &m_media, BlockReset, BlockRead, BlockWrite, BlockFlush};
}

CMemoryVolume::~CMemoryVolume() = default;

// Resolves a path from `from`, or from the root when the path starts with a backslash or `from` is
// null. An empty path gives the starting directory itself. The result is null when a part is
// missing.
std::shared_ptr<SIM_FS_NODE> CMemoryVolume::Lookup(std::u16string_view path, SIM_FS_NODE* from) const
{
    std::shared_ptr<SIM_FS_NODE> node = m_root;
    // Walk from the starting directory by finding it among the shared nodes.
    if (!path.starts_with(u"\\") && from != nullptr && from != m_root.get()) {
        std::vector<SIM_FS_NODE*> chain;
        // `from` is a plain pointer, while the caller needs a shared one, and only the parents'
        // child lists hold those. So the ancestors are collected upwards first and then followed
        // down from the root.
        for (SIM_FS_NODE* n = from; n != nullptr && n != m_root.get(); n = n->parent) {
            chain.push_back(n);
        }
        // The chain was collected from the inside out, so it is walked in reverse. For a start at
        // `\a\b` it holds b, a and is followed as a, b.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            std::shared_ptr<SIM_FS_NODE> next;
            for (const auto& child : node->children) {
                if (child.get() == *it) {
                    next = child;
                }
            }
            if (next == nullptr) {
                return nullptr; // the directory was deleted under us
            }
            node = next;
        }
    }
    for (const std::u16string& part : SplitPath(path)) {
        if (part == u".") {
            continue;
        }
        if (part == u"..") {
            if (node->parent == nullptr) {
                return nullptr;
            }
            // An empty path looks up the parent itself and returns it as a shared pointer. At the
            // root there is no parent, and the lookup fails before this.
            node = Lookup(u"", node->parent);
            continue;
        }
        // Tested before each named step, so a path that goes on below a file finds nothing.
        if (!node->directory) {
            return nullptr;
        }
        node = ChildNamed(*node, part);
        if (node == nullptr) {
            return nullptr;
        }
    }
    return node;
}

// Creates whatever parts are missing and keeps those that exist, so repeating a call changes
// nothing. It is the test's own way in and makes no TPL or read-only checks.
void CMemoryVolume::MakeDirectory(std::u16string_view path)
{
    std::shared_ptr<SIM_FS_NODE> node = m_root;
    for (const std::u16string& part : SplitPath(path)) {
        std::shared_ptr<SIM_FS_NODE> next = ChildNamed(*node, part);
        node = next != nullptr ? next : AddChild(*node, part, true);
    }
}

// Lets a test place a file directly, creating its directories and replacing earlier contents. It
// bypasses FileWrite, so injected faults, the capacity and the read-only setting do not apply, and
// a read-only volume can still be filled.
void CMemoryVolume::WriteFile(std::u16string_view path, std::vector<uint8_t> data)
{
    const size_t cut = path.rfind(u'\\');
    // For `a\b.txt` the directory is `a` and the leaf `b.txt`; without a backslash the file goes
    // into the root.
    const std::u16string_view directory = cut == std::u16string_view::npos ? u"" : path.substr(0, cut);
    const std::u16string leaf(cut == std::u16string_view::npos ? path : path.substr(cut + 1));
    MakeDirectory(directory);
    std::shared_ptr<SIM_FS_NODE> parent = Lookup(directory, nullptr);
    std::shared_ptr<SIM_FS_NODE> file = ChildNamed(*parent, leaf);
    if (file == nullptr) {
        file = AddChild(*parent, leaf, false);
    }
    file->data = std::move(data);
}

// Returns a copy, so later writes do not alter what a test already holds. An empty file gives an
// empty vector, which is distinct from the nullopt for a missing file or a directory.
std::optional<std::vector<uint8_t>> CMemoryVolume::ReadFile(std::u16string_view path) const
{
    std::shared_ptr<SIM_FS_NODE> node = Lookup(path, nullptr);
    if (node == nullptr || node->directory) {
        return std::nullopt;
    }
    return node->data;
}

bool CMemoryVolume::Exists(std::u16string_view path) const
{
    return Lookup(path, nullptr) != nullptr;
}

// Names come in creation order, without "." and "..". A missing directory gives an empty list, the
// same as an empty one.
std::vector<std::u16string> CMemoryVolume::List(std::u16string_view directory) const
{
    std::vector<std::u16string> names;
    std::shared_ptr<SIM_FS_NODE> node = Lookup(directory, nullptr);
    if (node != nullptr) {
        for (const auto& child : node->children) {
            names.push_back(child->name);
        }
    }
    return names;
}

size_t CMemoryVolume::UsedBytes() const
{
    return NodeBytes(*m_root);
}

CFileSystems::CFileSystems() = default;

CFileSystems::~CFileSystems() = default;

CMemoryVolume& CFileSystems::AddVolume(SIM_VOLUME_CONFIG config)
{
    // The index of the new volume serves as its port, counted across disks and sticks alike, so
    // device paths differ. It has to be read before the volume is added.
    const auto port = static_cast<UINT8>(m_volumes.size());
    m_volumes.push_back(std::make_unique<CMemoryVolume>(std::move(config), port));
    // Refers to the object and not to the vector's slot, so it stays valid when later volumes make
    // the vector grow.
    CMemoryVolume& volume = *m_volumes.back();
    CProtocolDatabase& db = Fw().Protocols();
    // The first call creates the handle and the next two add to it, so that path, block I/O and
    // file system are found together. The cast only drops const to suit the database's parameter.
    EFI_HANDLE handle =
        db.Add(nullptr, EFI_DEVICE_PATH_PROTOCOL_GUID, const_cast<uint8_t*>(volume.DevicePath().data()));
    db.Add(handle, EFI_BLOCK_IO_PROTOCOL_GUID, volume.BlockIo());
    db.Add(handle, EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, volume.FileSystem());
    volume.Publish(handle);
    return volume;
}

CMemoryVolume& CFileSystems::AddUsbStick(std::u16string label)
{
    SIM_VOLUME_CONFIG config;
    config.label = std::move(label);
    config.usbStick = true;
    return AddVolume(std::move(config));
}

// Searches the open files only. Closed records are kept in another list, so a driver that goes on
// using a closed handle gets null here.
SIM_OPEN_FILE* CFileSystems::Opened(EFI_FILE_PROTOCOL* file) const
{
    for (const auto& f : m_open) {
        if (&f->protocol == file) {
            return f.get();
        }
    }
    return nullptr;
}

// Makes a separate handle on each call, even for a node that is already open, with its own mode
// and a position of zero.
EFI_FILE_PROTOCOL* CFileSystems::Open(CMemoryVolume& volume, std::shared_ptr<SIM_FS_NODE> node, UINT64 mode)
{
    auto file = std::make_unique<SIM_OPEN_FILE>();
    file->protocol = {EFI_FILE_PROTOCOL_REVISION,
                      FileOpen,
                      FileClose,
                      FileDelete,
                      FileRead,
                      FileWrite,
                      FileGetPosition,
                      FileSetPosition,
                      FileGetInfo,
                      FileSetInfo,
                      FileFlush};
    file->volume = &volume;
    file->node = std::move(node);
    file->mode = mode;
    m_open.push_back(std::move(file));
    // The address of the record on the heap, which does not change when `m_open` grows or shrinks.
    return &m_open.back()->protocol;
}

void CFileSystems::Close(SIM_OPEN_FILE* file)
{
    auto it = std::find_if(m_open.begin(), m_open.end(), [file](const auto& f) { return f.get() == file; });
    if (it == m_open.end()) {
        return;
    }
    (*it)->node.reset();
    // The record is kept and not freed, so its address cannot be given to a newer file. A late
    // call through the closed handle is then recognised as misuse and cannot land on another file
    // by chance. The node was released just before, so deleted data does not linger.
    m_closed.push_back(std::move(*it));
    m_open.erase(it);
}
