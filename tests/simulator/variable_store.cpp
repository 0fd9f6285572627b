/*
 * Keeps UEFI variables in a vector and serves the runtime variable calls from it. CVariableStore
 * finds, changes and measures entries by name and vendor GUID without judging the request. The
 * static CVariableService functions take the current firmware's store, check the call level, then
 * the arguments, and only then touch the data. Once boot services have ended, they treat variables
 * without runtime access as absent. SetVariable makes its checks before it changes anything, so a
 * refused write leaves both the store and the write log as they were.
 */
#include "tests/simulator/variable_store.h"

#include "tests/simulator/simulated_firmware.h"

#include <algorithm>
#include <cstring>

namespace {

CSimulatedFirmware& Fw()
{
    return CSimulatedFirmware::Current();
}

constexpr UINT32 EFI_VARIABLE_HARDWARE_ERROR_RECORD = 0x08;
constexpr UINT32 EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS = 0x10;
constexpr UINT32 EFI_VARIABLE_ENHANCED_AUTHENTICATED_ACCESS = 0x80;
constexpr UINT32 KNOWN_ATTRIBUTES = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS |
                                    EFI_VARIABLE_RUNTIME_ACCESS | EFI_VARIABLE_HARDWARE_ERROR_RECORD |
                                    EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS |
                                    EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS | EFI_VARIABLE_APPEND_WRITE |
                                    EFI_VARIABLE_ENHANCED_AUTHENTICATED_ACCESS;
constexpr UINT32 UNSUPPORTED_ATTRIBUTES = EFI_VARIABLE_HARDWARE_ERROR_RECORD | EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS |
                                          EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS |
                                          EFI_VARIABLE_ENHANCED_AUTHENTICATED_ACCESS;
// A name longer than this is not a name but an unterminated buffer.
constexpr size_t LONGEST_NAME = SIM_MAX_VARIABLE_SIZE / sizeof(CHAR16);

std::optional<std::u16string> ReadName(const CHAR16* name)
{
    if (name == nullptr) {
        return std::nullopt;
    }
    std::u16string text;
    for (size_t i = 0; name[i] != 0; ++i) {
        if (i >= LONGEST_NAME) {
            return std::nullopt;
        }
        text.push_back(name[i]);
    }
    return text;
}

size_t NameBytes(const std::u16string& name)
{
    // The + 1 is the terminator, which counts towards the size limits and the size reported to
    // callers: "Boot" takes 10 bytes.
    return (name.size() + 1) * sizeof(CHAR16);
}

size_t Cost(const SIM_VARIABLE& v)
{
    // The name "Boot" with 10 bytes of data costs 60 + 10 + 10 = 80 bytes.
    return SIM_VARIABLE_HEADER_SIZE + NameBytes(v.name) + v.data.size();
}

bool VisibleNow(const SIM_VARIABLE& v)
{
    return !Fw().BootServicesEnded() || (v.attributes & EFI_VARIABLE_RUNTIME_ACCESS) != 0;
}

bool CheckVariableCall(const char* service)
{
    return Fw().CheckTpl(service, TPL_CALLBACK);
}

} // namespace

void CVariableStore::Put(std::u16string_view name, const EFI_GUID& vendor, UINT32 attributes, std::vector<uint8_t> data)
{
    // An existing entry is changed in place and so keeps its position, which GetNextVariableName
    // relies on to continue a listing. A new entry goes to the end, and that may move the vector's
    // storage and invalidate pointers from Find.
    if (SIM_VARIABLE* v = FindMutable(name, vendor)) {
        v->attributes = attributes;
        v->data = std::move(data);
        return;
    }
    m_variables.push_back(SIM_VARIABLE{std::u16string(name), vendor, attributes, std::move(data)});
}

SIM_VARIABLE* CVariableStore::FindMutable(std::u16string_view name, const EFI_GUID& vendor)
{
    for (SIM_VARIABLE& v : m_variables) {
        if (v.name == name && v.vendor == vendor) {
            return &v;
        }
    }
    return nullptr;
}

const SIM_VARIABLE* CVariableStore::Find(std::u16string_view name, const EFI_GUID& vendor) const
{
    // The cast lets both lookups share one loop; FindMutable itself changes nothing, and the
    // result becomes const again on return.
    return const_cast<CVariableStore*>(this)->FindMutable(name, vendor);
}

std::optional<std::vector<uint8_t>> CVariableStore::Data(std::u16string_view name, const EFI_GUID& vendor) const
{
    const SIM_VARIABLE* v = Find(name, vendor);
    if (v == nullptr) {
        return std::nullopt;
    }
    return v->data;
}

bool CVariableStore::Erase(std::u16string_view name, const EFI_GUID& vendor)
{
    // Removal shifts the later entries down, so pointers from Find or FindMutable must not be used
    // afterwards.
    return std::erase_if(m_variables, [&](const SIM_VARIABLE& v) { return v.name == name && v.vendor == vendor; }) != 0;
}

void CVariableStore::Lock(std::u16string_view name, const EFI_GUID& vendor)
{
    // A lock is held by name and vendor apart from the variables, so a name can be locked before
    // any variable has it, and Erase does not lift the lock.
    m_locks.emplace_back(std::u16string(name), vendor);
}

bool CVariableStore::IsLocked(std::u16string_view name, const EFI_GUID& vendor) const
{
    return std::any_of(m_locks.begin(), m_locks.end(),
                       [&](const auto& lock) { return lock.first == name && lock.second == vendor; });
}

void CVariableStore::DropVolatile()
{
    std::erase_if(m_variables, [](const SIM_VARIABLE& v) { return (v.attributes & EFI_VARIABLE_NON_VOLATILE) == 0; });
}

size_t CVariableStore::UsedBytes(bool nonVolatile) const
{
    size_t used = 0;
    for (const SIM_VARIABLE& v : m_variables) {
        // The two kinds are counted separately because each has its own capacity.
        if (((v.attributes & EFI_VARIABLE_NON_VOLATILE) != 0) == nonVolatile) {
            used += Cost(v);
        }
    }
    return used;
}

EFI_STATUS EFIAPI CVariableService::GetVariable(const CHAR16* name, const EFI_GUID* vendor, UINT32* attributes,
                                                UINTN* dataSize, void* data)
{
    if (!CheckVariableCall("GetVariable")) {
        return EFI_UNSUPPORTED;
    }
    std::optional<std::u16string> text = ReadName(name);
    if (!text || vendor == nullptr || dataSize == nullptr || text->empty()) {
        return EFI_INVALID_PARAMETER;
    }
    const SIM_VARIABLE* v = Fw().Variables().Find(*text, *vendor);
    if (v == nullptr || !VisibleNow(*v)) {
        return EFI_NOT_FOUND;
    }
    if (attributes != nullptr) {
        *attributes = v->attributes;
    }
    // This test comes before the one for a null data pointer, so a caller can pass size 0 and no
    // buffer to learn the size needed. The attributes have already been delivered by then.
    if (*dataSize < v->data.size()) {
        *dataSize = v->data.size();
        return EFI_BUFFER_TOO_SMALL;
    }
    if (data == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    std::memcpy(data, v->data.data(), v->data.size());
    *dataSize = v->data.size();
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CVariableService::GetNextVariableName(UINTN* nameSize, CHAR16* name, EFI_GUID* vendor)
{
    if (!CheckVariableCall("GetNextVariableName")) {
        return EFI_UNSUPPORTED;
    }
    if (nameSize == nullptr || name == nullptr || vendor == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    // The name must be terminated within the buffer the caller says it has.
    const size_t capacity = *nameSize / sizeof(CHAR16);
    size_t length = 0;
    while (length < capacity && name[length] != 0) {
        ++length;
    }
    // Reaching the capacity means no zero was found. A NameSize of 0 or 1 gives capacity 0 and
    // ends here too.
    if (length == capacity) {
        Fw().Violation("GetNextVariableName: name is not terminated within NameSize");
        return EFI_INVALID_PARAMETER;
    }
    const std::u16string current(name, length);
    const std::vector<SIM_VARIABLE>& all = Fw().Variables().All();
    size_t next = 0;
    // An empty name starts the listing at the first entry. Any other name must be a visible
    // variable, so a caller that deletes the one it has just been given cannot continue from it.
    if (!current.empty()) {
        auto it = std::find_if(all.begin(), all.end(),
                               [&](const SIM_VARIABLE& v) { return v.name == current && v.vendor == *vendor; });
        if (it == all.end() || !VisibleNow(*it)) {
            return EFI_INVALID_PARAMETER;
        }
        next = static_cast<size_t>(it - all.begin()) + 1;
    }
    // Hidden entries are stepped over rather than reported, so the listing agrees with what
    // GetVariable would find.
    while (next < all.size() && !VisibleNow(all[next])) {
        ++next;
    }
    if (next == all.size()) {
        return EFI_NOT_FOUND;
    }
    const SIM_VARIABLE& v = all[next];
    const size_t needed = NameBytes(v.name);
    // Only the size is changed here; name and vendor still hold the previous variable, so the
    // caller can retry with a larger buffer.
    if (*nameSize < needed) {
        *nameSize = needed;
        return EFI_BUFFER_TOO_SMALL;
    }
    std::memcpy(name, v.name.c_str(), needed);
    *vendor = v.vendor;
    *nameSize = needed;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CVariableService::SetVariable(const CHAR16* name, const EFI_GUID* vendor, UINT32 attributes,
                                                UINTN dataSize, const void* data)
{
    if (!CheckVariableCall("SetVariable")) {
        return EFI_UNSUPPORTED;
    }
    std::optional<std::u16string> text = ReadName(name);
    if (!text || text->empty() || vendor == nullptr || (dataSize != 0 && data == nullptr)) {
        return EFI_INVALID_PARAMETER;
    }
    // Unknown bits are tested before unsupported ones, so a request with both gets
    // EFI_INVALID_PARAMETER.
    if ((attributes & ~KNOWN_ATTRIBUTES) != 0) {
        return EFI_INVALID_PARAMETER;
    }
    if ((attributes & UNSUPPORTED_ATTRIBUTES) != 0) {
        return EFI_UNSUPPORTED;
    }
    if ((attributes & EFI_VARIABLE_RUNTIME_ACCESS) != 0 && (attributes & EFI_VARIABLE_BOOTSERVICE_ACCESS) == 0) {
        return EFI_INVALID_PARAMETER;
    }
    // Attributes of 0 are let through because they ask for a deletion, which stays possible for
    // visible variables.
    if (Fw().BootServicesEnded() && attributes != 0 && (attributes & EFI_VARIABLE_RUNTIME_ACCESS) == 0) {
        return EFI_INVALID_PARAMETER;
    }
    // Covers this request alone; an append is measured again below, once the old data has been
    // added.
    if (NameBytes(*text) + dataSize > SIM_MAX_VARIABLE_SIZE) {
        return EFI_INVALID_PARAMETER;
    }
    CVariableStore& store = Fw().Variables();
    if (store.IsLocked(*text, *vendor)) {
        return EFI_WRITE_PROTECTED;
    }
    const bool append = (attributes & EFI_VARIABLE_APPEND_WRITE) != 0;
    // The append bit describes the request and not the variable. Left in, it would be stored and
    // would break the attribute comparison below.
    const UINT32 kept = attributes & ~EFI_VARIABLE_APPEND_WRITE;
    // A write without either access bit deletes, and so does one without data, unless it appends.
    const bool deletes =
        (kept & (EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS)) == 0 || (dataSize == 0 && !append);
    SIM_VARIABLE* existing = store.FindMutable(*text, *vendor);
    if (existing != nullptr && !VisibleNow(*existing)) {
        existing = nullptr;
    }
    // A deletion may pass 0 instead of the variable's attributes; if it passes others, they must
    // match.
    if (existing != nullptr && kept != 0 && existing->attributes != kept) {
        return EFI_INVALID_PARAMETER; // a variable keeps the attributes it was created with
    }
    if (deletes && existing == nullptr) {
        return EFI_NOT_FOUND;
    }
    // Appending nothing succeeds before the fault check and the log, so it neither meets an
    // injected fault nor counts as a write, and it creates no variable.
    if (append && dataSize == 0) {
        return EFI_SUCCESS;
    }
    // Injected faults come after the argument, lock and attribute checks, so they meet only
    // requests that passed those, and before any change to the store.
    if (EFI_STATUS fault = Fw().Faults().Check(FAULT_KIND::VariableWrite, {*text, dataSize}); fault != EFI_SUCCESS) {
        return fault;
    }
    if (deletes) {
        store.Erase(*text, *vendor);
        store.writeLog.push_back(*text);
        return EFI_SUCCESS;
    }
    // The new value is built apart from the stored one, so a failure in the size or space check
    // below leaves the old data whole.
    std::vector<uint8_t> value;
    if (append && existing != nullptr) {
        value = existing->data;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    // dataSize is above 0 here: an empty write has already returned, as a deletion or as an empty
    // append.
    value.insert(value.end(), bytes, bytes + dataSize);
    if (NameBytes(*text) + value.size() > SIM_MAX_VARIABLE_SIZE) {
        return EFI_INVALID_PARAMETER;
    }
    const bool nonVolatile = (kept & EFI_VARIABLE_NON_VOLATILE) != 0;
    const size_t capacity = nonVolatile ? SIM_NV_STORE_SIZE : SIM_VOLATILE_STORE_SIZE;
    // A replaced variable gives its old cost back. Its attributes equal kept at this point, so
    // that cost is part of the same UsedBytes total and the subtraction cannot wrap. With 1,000
    // bytes used, replacing a cost of 80 by 90 gives 1,010.
    const size_t before = existing != nullptr ? Cost(*existing) : 0;
    const size_t after = SIM_VARIABLE_HEADER_SIZE + NameBytes(*text) + value.size();
    if (store.UsedBytes(nonVolatile) - before + after > capacity) {
        return EFI_OUT_OF_RESOURCES;
    }
    store.Put(*text, *vendor, kept, std::move(value));
    // Deletions are logged by name as well, so a test that counts entries counts both.
    store.writeLog.push_back(*text);
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CVariableService::QueryVariableInfo(UINT32 attributes, UINT64* maximumStorage,
                                                      UINT64* remainingStorage, UINT64* maximumVariableSize)
{
    if (!CheckVariableCall("QueryVariableInfo")) {
        return EFI_UNSUPPORTED;
    }
    if (maximumStorage == nullptr || remainingStorage == nullptr || maximumVariableSize == nullptr ||
        (attributes & (EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS)) == 0 ||
        (attributes & ~KNOWN_ATTRIBUTES) != 0) {
        return EFI_INVALID_PARAMETER;
    }
    // Together with the test above, this makes boot service access necessary in each accepted
    // query.
    if ((attributes & EFI_VARIABLE_RUNTIME_ACCESS) != 0 && (attributes & EFI_VARIABLE_BOOTSERVICE_ACCESS) == 0) {
        return EFI_INVALID_PARAMETER;
    }
    if ((attributes & UNSUPPORTED_ATTRIBUTES) != 0) {
        return EFI_UNSUPPORTED;
    }
    const bool nonVolatile = (attributes & EFI_VARIABLE_NON_VOLATILE) != 0;
    // The two capacities are 262,144 and 65,536 bytes. Put does not check them, so the store can
    // hold more than its capacity; the std::min below then reports 0 bytes remaining instead of
    // letting the unsigned subtraction wrap.
    const size_t capacity = nonVolatile ? SIM_NV_STORE_SIZE : SIM_VOLATILE_STORE_SIZE;
    *maximumStorage = capacity;
    *remainingStorage = capacity - std::min(capacity, Fw().Variables().UsedBytes(nonVolatile));
    *maximumVariableSize = SIM_MAX_VARIABLE_SIZE;
    return EFI_SUCCESS;
}
