// The package-list database and the font of the simulated HII.
#include "tests/simulator/hii_database.h"

#include "tests/simulator/protocol_database.h"
#include "tests/simulator/simulated_firmware.h"

#include <algorithm>
#include <cstring>

namespace {

// Keeps package lists in memory and serves the HII database protocol and a minimal font protocol.
// SplitPackages turns a raw list into separate packages; NewPackageList and UpdatePackageList
// store the result, Export joins it again, and Notify tells registered callbacks about changes and
// exports. A handle given to callers is the address of a heap-allocated list or notify record, so
// it stays valid while others come and go. Install fills the protocol tables and publishes them on
// one handle; the static entry points then reach the object through Self().
constexpr UINT16 NARROW_GLYPH_WIDTH = 8;
constexpr UINT16 WIDE_GLYPH_WIDTH = 16;
constexpr UINT16 GLYPH_HEIGHT = 19;
constexpr UINTN GLYPH_BASELINE = 4;

CSimulatedFirmware& Fw()
{
    return CSimulatedFirmware::Current();
}

// The ceiling is TPL_NOTIFY here, while the config routing calls pass TPL_CALLBACK. Callers answer
// false with EFI_UNSUPPORTED.
bool CheckHiiCall(const char* service)
{
    return Fw().CheckTpl(service, TPL_NOTIFY);
}

// Covers East Asian blocks such as the ideographs and Hangul syllables: U+4E00 is wide, 'A' is
// not. The range from FF00 stops at FF60 because halfwidth forms follow it. Surrogates fall in no
// range and count as narrow.
bool IsWide(CHAR16 c)
{
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6);
}

// The GUID that a GUID package carries right after its header.
std::optional<EFI_GUID> PackageGuid(const SIM_PACKAGE& p)
{
    // The size test keeps the copy below inside the package; a GUID package too short to hold a
    // GUID counts as having none.
    if (p.type != EFI_HII_PACKAGE_TYPE_GUID || p.bytes.size() < sizeof(EFI_HII_PACKAGE_HEADER) + sizeof(EFI_GUID)) {
        return std::nullopt;
    }
    EFI_GUID guid;
    std::memcpy(&guid, p.bytes.data() + sizeof(EFI_HII_PACKAGE_HEADER), sizeof(guid));
    return guid;
}

// Splits a package list into its packages; nullopt when a length does not fit or no end comes.
std::optional<std::vector<SIM_PACKAGE>> SplitPackages(const EFI_HII_PACKAGE_LIST_HEADER* list)
{
    EFI_HII_PACKAGE_LIST_HEADER header;
    std::memcpy(&header, list, sizeof(header));
    if (header.PackageLength < sizeof(header)) {
        return std::nullopt;
    }
    std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(list), header.PackageLength);
    std::vector<SIM_PACKAGE> packages;
    size_t at = sizeof(header);
    // Lengths include the headers. A 20-byte list header, a 100-byte package and a 4-byte end
    // package make 124: `at` goes from 20 to 120, where the end package is found. Running out of
    // bytes without one falls through to nullopt.
    while (at + sizeof(EFI_HII_PACKAGE_HEADER) <= bytes.size()) {
        EFI_HII_PACKAGE_HEADER ph;
        std::memcpy(&ph, bytes.data() + at, sizeof(ph));
        const size_t length = HiiPackageLength(ph);
        // A length of 0 would leave `at` standing still and the loop running forever. The
        // subtraction can't wrap, since the loop condition keeps `at` inside the list.
        if (length < sizeof(ph) || length > bytes.size() - at) {
            return std::nullopt;
        }
        // The end package is not stored, so Export has to append one. Bytes after it are ignored.
        if (HiiPackageType(ph) == EFI_HII_PACKAGE_END) {
            return packages;
        }
        SIM_PACKAGE p;
        p.type = HiiPackageType(ph);
        p.bytes.assign(bytes.begin() + static_cast<ptrdiff_t>(at), bytes.begin() + static_cast<ptrdiff_t>(at + length));
        // String packages are parsed at once, so that a malformed one refuses the whole list
        // before anything is stored.
        if (p.type == EFI_HII_PACKAGE_STRINGS) {
            p.strings = SimParseStringPackage(p.bytes);
            if (!p.strings) {
                return std::nullopt;
            }
        }
        packages.push_back(std::move(p));
        at += length;
    }
    return std::nullopt;
}

} // namespace

CHiiDatabase::CHiiDatabase() = default;
CHiiDatabase::~CHiiDatabase() = default;

// Protocol functions are static and ignore their first argument, so they act on the current
// firmware's database.
CHiiDatabase& CHiiDatabase::Self()
{
    return Fw().Hii();
}

// The initialisers are positional, so their order has to follow the protocol structures. The
// tables are members and are published by address, so this object has to outlive their use.
void CHiiDatabase::Install()
{
    m_database = {NewPackageList,     RemovePackageList,     UpdatePackageList,       ListPackageLists,
                  ExportPackageLists, RegisterPackageNotify, UnregisterPackageNotify, FindKeyboardLayouts,
                  GetKeyboardLayout,  SetKeyboardLayout,     GetPackageListHandle};
    m_strings = {NewString, GetString, SetString, GetLanguages, GetSecondaryLanguages};
    m_routing = {ExtractConfig, ExportConfig, RouteConfig, BlockToConfig, ConfigToBlock, GetAltConfig};
    m_font = {StringToImage, StringIdToImage, GetGlyph, GetFontInfo};
    CProtocolDatabase& db = Fw().Protocols();
    // The first Add gets a null handle and returns the one that the other three protocols join.
    m_handle = db.Add(nullptr, EFI_HII_DATABASE_PROTOCOL_GUID, &m_database);
    db.Add(m_handle, EFI_HII_STRING_PROTOCOL_GUID, &m_strings);
    db.Add(m_handle, EFI_HII_CONFIG_ROUTING_PROTOCOL_GUID, &m_routing);
    db.Add(m_handle, EFI_HII_FONT_PROTOCOL_GUID, &m_font);
}

std::vector<EFI_HII_HANDLE> CHiiDatabase::Handles() const
{
    std::vector<EFI_HII_HANDLE> handles;
    for (const auto& list : m_lists) {
        handles.push_back(list.get());
    }
    return handles;
}

// Compares addresses and does not follow the handle, so null or an unknown pointer gives null.
SIM_PACKAGE_LIST* CHiiDatabase::Find(EFI_HII_HANDLE handle) const
{
    for (const auto& list : m_lists) {
        if (list.get() == handle) {
            return list.get();
        }
    }
    return nullptr;
}

const SIM_PACKAGE_LIST* CHiiDatabase::ListOf(EFI_HII_HANDLE handle) const
{
    return Find(handle);
}

// Offers one package to each registration whose event mask and package type fit; a GUID
// registration also needs an equal GUID. A GUID package too short for a GUID therefore reaches no
// callback.
void CHiiDatabase::Notify(const SIM_PACKAGE& package, EFI_HII_HANDLE handle, EFI_HII_DATABASE_NOTIFY_TYPE type)
{
    const std::optional<EFI_GUID> guid = PackageGuid(package);
    std::vector<NOTIFY> matching;
    for (const auto& n : m_notifies) {
        if ((n->types & type) == 0 || n->packageType != package.type) {
            continue;
        }
        if (n->packageType == EFI_HII_PACKAGE_TYPE_GUID && (!guid || !(*guid == n->packageGuid))) {
            continue;
        }
        // Copies are collected first, so a callback that registers or unregisters does not disturb
        // the loop over m_notifies or the record in use.
        matching.push_back(*n);
    }
    for (const NOTIFY& n : matching) {
        (void)n.function(package.type, guid ? &n.packageGuid : nullptr,
                         reinterpret_cast<const EFI_HII_PACKAGE_HEADER*>(package.bytes.data()), handle, type);
    }
}

// Leaves room for the list header and fills it in last, when the total is known. A device-path
// package added by NewPackageList is exported like the others.
std::vector<uint8_t> CHiiDatabase::Export(const SIM_PACKAGE_LIST& list)
{
    std::vector<uint8_t> out(sizeof(EFI_HII_PACKAGE_LIST_HEADER));
    for (const SIM_PACKAGE& p : list.packages) {
        out.insert(out.end(), p.bytes.begin(), p.bytes.end());
    }
    const std::vector<uint8_t> end = SimHiiPackageHeader(EFI_HII_PACKAGE_END, sizeof(EFI_HII_PACKAGE_HEADER));
    out.insert(out.end(), end.begin(), end.end());
    EFI_HII_PACKAGE_LIST_HEADER header{list.guid, static_cast<UINT32>(out.size())};
    std::memcpy(out.data(), &header, sizeof(header));
    return out;
}

EFI_STATUS EFIAPI CHiiDatabase::NewPackageList(const EFI_HII_DATABASE_PROTOCOL*,
                                               const EFI_HII_PACKAGE_LIST_HEADER* packageList, EFI_HANDLE driverHandle,
                                               EFI_HII_HANDLE* handle)
{
    if (!CheckHiiCall("NewPackageList")) {
        return EFI_UNSUPPORTED;
    }
    if (packageList == nullptr || handle == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    CHiiDatabase& self = Self();
    std::optional<std::vector<SIM_PACKAGE>> packages = SplitPackages(packageList);
    if (!packages) {
        return EFI_INVALID_PARAMETER;
    }
    EFI_GUID guid;
    std::memcpy(&guid, &packageList->PackageListGuid, sizeof(guid));
    // GUID and driver together identify a list: the same GUID under another driver handle is
    // accepted.
    for (const auto& list : self.m_lists) {
        if (list->guid == guid && list->driverHandle == driverHandle) {
            return EFI_INVALID_PARAMETER;
        }
    }
    auto list = std::make_unique<SIM_PACKAGE_LIST>();
    list->guid = guid;
    list->driverHandle = driverHandle;
    list->packages = std::move(*packages);
    // The driver's device path joins the list, so that config routing can find the driver.
    const auto* path = static_cast<const EFI_DEVICE_PATH_PROTOCOL*>(
        driverHandle == nullptr ? nullptr : Fw().Protocols().Get(driverHandle, EFI_DEVICE_PATH_PROTOCOL_GUID));
    // A device-path package brought by the caller is kept, and no second one is added.
    const bool hasPathPackage = std::any_of(list->packages.begin(), list->packages.end(),
                                            [](const SIM_PACKAGE& p) { return p.type == EFI_HII_PACKAGE_DEVICE_PATH; });
    if (std::optional<size_t> size = SimDevicePathSize(path); size && !hasPathPackage) {
        SIM_PACKAGE p;
        p.type = EFI_HII_PACKAGE_DEVICE_PATH;
        // The package length counts its header: a 30-byte path makes a 34-byte package.
        p.bytes = SimHiiPackageHeader(EFI_HII_PACKAGE_DEVICE_PATH, sizeof(EFI_HII_PACKAGE_HEADER) + *size);
        const auto* bytes = reinterpret_cast<const uint8_t*>(path);
        p.bytes.insert(p.bytes.end(), bytes, bytes + *size);
        list->packages.push_back(std::move(p));
    }
    SIM_PACKAGE_LIST* added = list.get();
    // The list is stored and its handle written before the callbacks run, so that a callback can
    // look the list up.
    self.m_lists.push_back(std::move(list));
    *handle = added;
    for (const SIM_PACKAGE& p : added->packages) {
        self.Notify(p, added, EFI_HII_DATABASE_NOTIFY_NEW_PACK);
    }
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CHiiDatabase::RemovePackageList(const EFI_HII_DATABASE_PROTOCOL*, EFI_HII_HANDLE handle)
{
    if (!CheckHiiCall("RemovePackageList")) {
        return EFI_UNSUPPORTED;
    }
    CHiiDatabase& self = Self();
    SIM_PACKAGE_LIST* list = self.Find(handle);
    if (list == nullptr) {
        return EFI_NOT_FOUND;
    }
    // Callbacks run while the list still exists, because they get pointers to its bytes and a
    // handle they may look up.
    for (const SIM_PACKAGE& p : list->packages) {
        self.Notify(p, handle, EFI_HII_DATABASE_NOTIFY_REMOVE_PACK);
    }
    std::erase_if(self.m_lists, [list](const auto& l) { return l.get() == list; });
    return EFI_SUCCESS;
}

// Looks up the handle and splits the new list before changing anything, so a refused update leaves
// the old packages in place. The GUID in the new list's header is not taken over.
EFI_STATUS EFIAPI CHiiDatabase::UpdatePackageList(const EFI_HII_DATABASE_PROTOCOL*, EFI_HII_HANDLE handle,
                                                  const EFI_HII_PACKAGE_LIST_HEADER* packageList)
{
    if (!CheckHiiCall("UpdatePackageList")) {
        return EFI_UNSUPPORTED;
    }
    if (packageList == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    CHiiDatabase& self = Self();
    SIM_PACKAGE_LIST* list = self.Find(handle);
    if (list == nullptr) {
        return EFI_NOT_FOUND;
    }
    std::optional<std::vector<SIM_PACKAGE>> packages = SplitPackages(packageList);
    if (!packages) {
        return EFI_INVALID_PARAMETER;
    }
    // Packages of each type that the update brings replace the old ones of that type.
    std::vector<UINT8> types;
    // An update with only strings drops the old string packages and keeps forms and the device
    // path. Two new packages of one type both stay, because removal is finished before anything is
    // added.
    for (const SIM_PACKAGE& p : *packages) {
        if (std::find(types.begin(), types.end(), p.type) == types.end()) {
            types.push_back(p.type);
        }
    }
    for (const SIM_PACKAGE& p : list->packages) {
        if (std::find(types.begin(), types.end(), p.type) != types.end()) {
            self.Notify(p, handle, EFI_HII_DATABASE_NOTIFY_REMOVE_PACK);
        }
    }
    std::erase_if(list->packages,
                  [&](const SIM_PACKAGE& p) { return std::find(types.begin(), types.end(), p.type) != types.end(); });
    for (SIM_PACKAGE& p : *packages) {
        list->packages.push_back(std::move(p));
        self.Notify(list->packages.back(), handle, EFI_HII_DATABASE_NOTIFY_ADD_PACK);
    }
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CHiiDatabase::ListPackageLists(const EFI_HII_DATABASE_PROTOCOL*, UINT8 packageType,
                                                 const EFI_GUID* packageGuid, UINTN* handleBufferLength,
                                                 EFI_HII_HANDLE* handles)
{
    if (!CheckHiiCall("ListPackageLists")) {
        return EFI_UNSUPPORTED;
    }
    // A null buffer is allowed only with length 0, the form of a size query.
    if (handleBufferLength == nullptr || (handles == nullptr && *handleBufferLength != 0)) {
        return EFI_INVALID_PARAMETER;
    }
    // A GUID goes with the GUID package type and no other, EFI_HII_PACKAGE_TYPE_ALL included.
    if ((packageType == EFI_HII_PACKAGE_TYPE_GUID) != (packageGuid != nullptr)) {
        return EFI_INVALID_PARAMETER;
    }
    std::vector<EFI_HII_HANDLE> found;
    for (const auto& list : Self().m_lists) {
        const bool matches =
            packageType == EFI_HII_PACKAGE_TYPE_ALL ||
            std::any_of(list->packages.begin(), list->packages.end(), [&](const SIM_PACKAGE& p) {
                if (p.type != packageType) {
                    return false;
                }
                return packageGuid == nullptr || PackageGuid(p) == std::optional<EFI_GUID>(*packageGuid);
            });
        if (matches) {
            found.push_back(list.get());
        }
    }
    if (found.empty()) {
        return EFI_NOT_FOUND;
    }
    const UINTN needed = found.size() * sizeof(EFI_HII_HANDLE);
    if (*handleBufferLength < needed) {
        *handleBufferLength = needed;
        return EFI_BUFFER_TOO_SMALL;
    }
    std::copy(found.begin(), found.end(), handles);
    *handleBufferLength = needed;
    return EFI_SUCCESS;
}

// A null handle exports all lists back to back, each with its own header and end package. If the
// buffer is short, the needed size is returned and nothing is copied.
EFI_STATUS EFIAPI CHiiDatabase::ExportPackageLists(const EFI_HII_DATABASE_PROTOCOL*, EFI_HII_HANDLE handle,
                                                   UINTN* bufferSize, EFI_HII_PACKAGE_LIST_HEADER* buffer)
{
    if (!CheckHiiCall("ExportPackageLists")) {
        return EFI_UNSUPPORTED;
    }
    if (bufferSize == nullptr || (buffer == nullptr && *bufferSize != 0)) {
        return EFI_INVALID_PARAMETER;
    }
    CHiiDatabase& self = Self();
    std::vector<SIM_PACKAGE_LIST*> lists;
    if (handle != nullptr) {
        SIM_PACKAGE_LIST* list = self.Find(handle);
        if (list == nullptr) {
            return EFI_NOT_FOUND;
        }
        lists.push_back(list);
    } else {
        for (const auto& list : self.m_lists) {
            lists.push_back(list.get());
        }
    }
    std::vector<uint8_t> out;
    for (SIM_PACKAGE_LIST* list : lists) {
        const std::vector<uint8_t> bytes = self.Export(*list);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    if (*bufferSize < out.size()) {
        *bufferSize = out.size();
        return EFI_BUFFER_TOO_SMALL;
    }
    std::memcpy(buffer, out.data(), out.size());
    *bufferSize = out.size();
    // Only a completed export is announced; a size query has returned by now.
    for (SIM_PACKAGE_LIST* list : lists) {
        for (const SIM_PACKAGE& p : list->packages) {
            self.Notify(p, list, EFI_HII_DATABASE_NOTIFY_EXPORT_PACK);
        }
    }
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CHiiDatabase::RegisterPackageNotify(const EFI_HII_DATABASE_PROTOCOL*, UINT8 packageType,
                                                      const EFI_GUID* packageGuid, EFI_HII_DATABASE_NOTIFY notify,
                                                      EFI_HII_DATABASE_NOTIFY_TYPE notifyType, EFI_HANDLE* notifyHandle)
{
    if (!CheckHiiCall("RegisterPackageNotify")) {
        return EFI_UNSUPPORTED;
    }
    // A mask of 0 would never match in Notify, so it is refused. The GUID rule is that of
    // ListPackageLists.
    if (notify == nullptr || notifyHandle == nullptr || notifyType == 0 ||
        (packageType == EFI_HII_PACKAGE_TYPE_GUID) != (packageGuid != nullptr)) {
        return EFI_INVALID_PARAMETER;
    }
    // Without a GUID a zero one is stored, which Notify does not compare. The record sits on the
    // heap, so its address stays good as a handle when the vector grows.
    auto n = std::make_unique<NOTIFY>(NOTIFY{packageType, packageGuid ? *packageGuid : EFI_GUID{}, notify, notifyType});
    *notifyHandle = n.get();
    Self().m_notifies.push_back(std::move(n));
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CHiiDatabase::UnregisterPackageNotify(const EFI_HII_DATABASE_PROTOCOL*, EFI_HANDLE notifyHandle)
{
    if (!CheckHiiCall("UnregisterPackageNotify")) {
        return EFI_UNSUPPORTED;
    }
    // Matches by address, so null or an unknown handle removes nothing and gives EFI_NOT_FOUND.
    const size_t removed =
        std::erase_if(Self().m_notifies, [notifyHandle](const auto& n) { return n.get() == notifyHandle; });
    return removed != 0 ? EFI_SUCCESS : EFI_NOT_FOUND;
}

// Reports an empty set of layouts; the two calls after it check one pointer and answer
// EFI_NOT_FOUND as well.
EFI_STATUS EFIAPI CHiiDatabase::FindKeyboardLayouts(const EFI_HII_DATABASE_PROTOCOL*, UINT16* length, EFI_GUID*)
{
    if (length == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    *length = 0;
    return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI CHiiDatabase::GetKeyboardLayout(const EFI_HII_DATABASE_PROTOCOL*, const EFI_GUID*, UINT16* length,
                                                  void*)
{
    return length == nullptr ? EFI_INVALID_PARAMETER : EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI CHiiDatabase::SetKeyboardLayout(const EFI_HII_DATABASE_PROTOCOL*, const EFI_GUID* keyGuid)
{
    return keyGuid == nullptr ? EFI_INVALID_PARAMETER : EFI_NOT_FOUND;
}

// An unknown list handle is EFI_INVALID_PARAMETER here, where RemovePackageList says
// EFI_NOT_FOUND. The driver handle can come back null, when the list was added without one.
EFI_STATUS EFIAPI CHiiDatabase::GetPackageListHandle(const EFI_HII_DATABASE_PROTOCOL*, EFI_HII_HANDLE packageListHandle,
                                                     EFI_HANDLE* driverHandle)
{
    if (!CheckHiiCall("GetPackageListHandle")) {
        return EFI_UNSUPPORTED;
    }
    const SIM_PACKAGE_LIST* list = Self().Find(packageListHandle);
    if (driverHandle == nullptr || list == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    *driverHandle = list->driverHandle;
    return EFI_SUCCESS;
}

// Text is not rendered; of the font calls, GetGlyph alone returns an image.
EFI_STATUS EFIAPI CHiiDatabase::StringToImage(const EFI_HII_FONT_PROTOCOL*, UINT32, const CHAR16*, const void*, void**,
                                              UINTN, UINTN, void**, UINTN*, UINTN*)
{
    return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI CHiiDatabase::StringIdToImage(const EFI_HII_FONT_PROTOCOL*, UINT32, EFI_HII_HANDLE, EFI_STRING_ID,
                                                const CHAR8*, const void*, void**, UINTN, UINTN, void**, UINTN*, UINTN*)
{
    return EFI_UNSUPPORTED;
}

// Every glyph is a filled box of the firmware font's cell: 8 x 19, or 16 x 19 for wide ones.
EFI_STATUS EFIAPI CHiiDatabase::GetGlyph(const EFI_HII_FONT_PROTOCOL*, CHAR16 character, const void*, void** blt,
                                         UINTN* baseline)
{
    if (!CheckHiiCall("GetGlyph")) {
        return EFI_UNSUPPORTED;
    }
    // Only a new image is made: a caller that passes an existing one in *blt is refused.
    if (blt == nullptr || *blt != nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    const UINT16 width = IsWide(character) ? WIDE_GLYPH_WIDTH : NARROW_GLYPH_WIDTH;
    auto* image = static_cast<EFI_IMAGE_OUTPUT*>(Fw().Memory().AllocateForCaller(sizeof(EFI_IMAGE_OUTPUT)));
    // A narrow glyph has 8 * 19 = 152 pixels, at 4 bytes each 608; a wide one has 304 pixels and
    // 1216 bytes.
    auto* bitmap = static_cast<EFI_GRAPHICS_OUTPUT_BLT_PIXEL*>(
        Fw().Memory().AllocateForCaller(size_t(width) * GLYPH_HEIGHT * sizeof(EFI_GRAPHICS_OUTPUT_BLT_PIXEL)));
    // Image and bitmap are separate blocks. If one allocation fails, the other block is freed and
    // *blt stays null.
    if (image == nullptr || bitmap == nullptr) {
        if (image != nullptr) {
            (void)Fw().BootServices()->FreePool(image);
        }
        if (bitmap != nullptr) {
            (void)Fw().BootServices()->FreePool(bitmap);
        }
        return EFI_OUT_OF_RESOURCES;
    }
    std::fill(bitmap, bitmap + size_t(width) * GLYPH_HEIGHT, EFI_GRAPHICS_OUTPUT_BLT_PIXEL{0xFF, 0xFF, 0xFF, 0});
    *image = EFI_IMAGE_OUTPUT{width, GLYPH_HEIGHT, bitmap}; // the caller frees the bitmap, then the record
    *blt = image;
    if (baseline != nullptr) {
        *baseline = GLYPH_BASELINE;
    }
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CHiiDatabase::GetFontInfo(const EFI_HII_FONT_PROTOCOL*, EFI_HANDLE*, const void*, void**,
                                            const CHAR16*)
{
    return EFI_NOT_FOUND;
}
