/*
 * Implements the UEFI handle and protocol services of the simulated firmware over a list of
 * handles, each with its interfaces and their open records. The EFIAPI functions check the context
 * of the call and then work on the one database of the current firmware, mostly through the member
 * functions above them. The simulator installs its own protocols through Add, which skips those
 * context checks. An install or reinstall queues the handle with the matching notify registrations
 * and signals their events, and Locate later hands such handles out one at a time. A handle lives
 * until its last interface is removed.
 */
#include "tests/simulator/protocol_database.h"

#include "tests/simulator/simulated_firmware.h"
#include "uefi/protocols/device_path.h"

#include <algorithm>
#include <cstring>

namespace {

CSimulatedFirmware& Fw()
{
    return CSimulatedFirmware::Current();
}

// Open accepts this pair as one case of its switch. The conflict checks test the two bits
// separately, so either of them blocks a removal.
constexpr UINT32 OPEN_BY_DRIVER_EXCLUSIVE = EFI_OPEN_PROTOCOL_BY_DRIVER | EFI_OPEN_PROTOCOL_EXCLUSIVE;

// The gate that the service functions pass before they look at their arguments. On false they
// return EFI_UNSUPPORTED with the outputs untouched.
bool CheckProtocolCall(const char* service)
{
    return Fw().CheckBootServices(service) && Fw().CheckTpl(service, TPL_NOTIFY);
}

// The length is stored low byte first and counts the node header too: bytes 0x04, 0x01 give 4 +
// 256 = 260.
size_t NodeLength(const EFI_DEVICE_PATH_PROTOCOL* node)
{
    return node->Length[0] | (node->Length[1] << 8);
}

// Type and subtype must both match, so an end node that merely separates two instances of a
// multi-instance path does not end the walk.
bool IsEndNode(const EFI_DEVICE_PATH_PROTOCOL* node)
{
    return node->Type == END_DEVICE_PATH_TYPE && node->SubType == END_ENTIRE_DEVICE_PATH_SUBTYPE;
}

} // namespace

// Walks the path node by node and returns its size in bytes with the end node included. A 12-byte
// node followed by the 4-byte end node moves offset from 0 to 12 to 16, and 16 is returned. A null
// path, a bad node length or no end node within limit gives nullopt.
std::optional<size_t> SimDevicePathSize(const EFI_DEVICE_PATH_PROTOCOL* path, size_t limit)
{
    if (path == nullptr) {
        return std::nullopt;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(path);
    size_t offset = 0;
    while (offset + END_DEVICE_PATH_LENGTH <= limit) {
        EFI_DEVICE_PATH_PROTOCOL node;
        std::memcpy(&node, bytes + offset, sizeof(node));
        const size_t length = NodeLength(&node);
        // A length of 0 would keep the walk on the same node for ever, and a node that reaches
        // past limit would have the callers compare bytes beyond the path.
        if (length < END_DEVICE_PATH_LENGTH || offset + length > limit) {
            return std::nullopt;
        }
        offset += length;
        if (IsEndNode(&node)) {
            return offset;
        }
    }
    return std::nullopt;
}

void CProtocolDatabase::Install(EFI_BOOT_SERVICES& bs)
{
    bs.InstallProtocolInterface = InstallProtocolInterface;
    bs.ReinstallProtocolInterface = ReinstallProtocolInterface;
    bs.UninstallProtocolInterface = UninstallProtocolInterface;
    bs.HandleProtocol = HandleProtocol;
    bs.RegisterProtocolNotify = RegisterProtocolNotify;
    bs.LocateHandle = LocateHandle;
    bs.LocateDevicePath = LocateDevicePath;
    bs.OpenProtocol = OpenProtocol;
    bs.CloseProtocol = CloseProtocol;
    bs.OpenProtocolInformation = OpenProtocolInformation;
    bs.ProtocolsPerHandle = ProtocolsPerHandle;
    bs.LocateHandleBuffer = LocateHandleBuffer;
    bs.LocateProtocol = LocateProtocol;
    bs.InstallMultipleProtocolInterfaces = InstallMultipleProtocolInterfaces;
    bs.UninstallMultipleProtocolInterfaces = UninstallMultipleProtocolInterfaces;
}

// A handle is the address of its SIM_HANDLE. The value given is compared and not dereferenced, so
// a null, stale or made-up handle simply yields null.
SIM_HANDLE* CProtocolDatabase::HandleOf(EFI_HANDLE handle) const
{
    for (const auto& h : m_handles) {
        if (h.get() == handle) {
            return h.get();
        }
    }
    return nullptr;
}

bool CProtocolDatabase::IsHandle(EFI_HANDLE handle) const
{
    return HandleOf(handle) != nullptr;
}

// The result points into the handle's interface list, so use it before anything is installed on or
// removed from that handle. InstallInterface refuses a second interface with the same GUID, so the
// first match is the only one.
SIM_INTERFACE* CProtocolDatabase::InterfaceOf(EFI_HANDLE handle, const EFI_GUID& protocol) const
{
    SIM_HANDLE* h = HandleOf(handle);
    if (h == nullptr) {
        return nullptr;
    }
    for (auto& i : h->interfaces) {
        if (*i.guid == protocol) {
            return &i;
        }
    }
    return nullptr;
}

// The result is in creation order. That order decides ties in FindByDevicePath and which handle
// LocateProtocol takes.
std::vector<EFI_HANDLE> CProtocolDatabase::HandlesWith(const EFI_GUID& protocol) const
{
    std::vector<EFI_HANDLE> found;
    for (const auto& h : m_handles) {
        if (InterfaceOf(h.get(), protocol) != nullptr) {
            found.push_back(h.get());
        }
    }
    return found;
}

std::vector<EFI_HANDLE> CProtocolDatabase::AllHandles() const
{
    std::vector<EFI_HANDLE> all;
    for (const auto& h : m_handles) {
        all.push_back(h.get());
    }
    return all;
}

// Null can mean an unknown handle, a missing protocol or a protocol installed with a null
// interface. Use InterfaceOf where the last case must be told apart.
void* CProtocolDatabase::Get(EFI_HANDLE handle, const EFI_GUID& protocol) const
{
    SIM_INTERFACE* i = InterfaceOf(handle, protocol);
    return i == nullptr ? nullptr : i->interface;
}

// Returns a copy, so a caller may keep it while protocols are opened and closed. An unknown handle
// or protocol gives an empty list.
std::vector<SIM_OPEN> CProtocolDatabase::OpensOf(EFI_HANDLE handle, const EFI_GUID& protocol) const
{
    SIM_INTERFACE* i = InterfaceOf(handle, protocol);
    return i == nullptr ? std::vector<SIM_OPEN>{} : i->opens;
}

// Pass nullptr to get a new handle back. The install takes the same path as one made by a driver,
// so notify registrations are signalled here too.
EFI_HANDLE CProtocolDatabase::Add(EFI_HANDLE handle, const EFI_GUID& protocol, void* interface)
{
    if (InstallInterface(&handle, &protocol, interface) != EFI_SUCCESS) {
        Fw().Violation("the simulator could not install one of its own protocols");
    }
    return handle;
}

// Drops the registrations tied to the event, so that a later install does not signal it. Their
// keys are then unknown to RegistrationOf, and a search with one is refused.
void CProtocolDatabase::Forget(EFI_EVENT event)
{
    std::erase_if(m_registrations, [event](const auto& r) { return r->event == event; });
}

void CProtocolDatabase::NotifyInstalled(EFI_HANDLE handle, const EFI_GUID& protocol)
{
    // The events are collected first and signalled after the loop, because a notify function run
    // by a signal may add or forget registrations, which would change the list during the
    // iteration. The handle is queued before the signal so that such a function can already find
    // it through ByRegisterNotify.
    std::vector<EFI_EVENT> toSignal;
    for (const auto& r : m_registrations) {
        if (r->protocol == protocol) {
            r->fresh.push_back(handle);
            toSignal.push_back(r->event);
        }
    }
    for (EFI_EVENT event : toSignal) {
        Fw().Events().Signal(event);
    }
}

// A null *handle makes a new handle, a known one gains the protocol. The refusals come before any
// change, so a failed call leaves no empty handle behind and does not write *handle.
EFI_STATUS CProtocolDatabase::InstallInterface(EFI_HANDLE* handle, const EFI_GUID* protocol, void* interface)
{
    if (handle == nullptr || protocol == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    SIM_HANDLE* h = nullptr;
    if (*handle != nullptr) {
        h = HandleOf(*handle);
        if (h == nullptr) {
            Fw().Violation("InstallProtocolInterface: not a handle");
            return EFI_INVALID_PARAMETER;
        }
        if (InterfaceOf(*handle, *protocol) != nullptr) {
            return EFI_INVALID_PARAMETER;
        }
    } else {
        m_handles.push_back(std::make_unique<SIM_HANDLE>());
        h = m_handles.back().get();
    }
    SIM_INTERFACE entry;
    // The GUID gets an allocation of its own so that its address survives when the entry is moved.
    // ProtocolsPerHandle gives that address to callers.
    entry.guid = std::make_unique<EFI_GUID>(*protocol);
    entry.interface = interface;
    h->interfaces.push_back(std::move(entry));
    *handle = h;
    // This must stay after the entry is stored and *handle is set, since a notify function may
    // look up the new interface at once.
    NotifyInstalled(h, *protocol);
    return EFI_SUCCESS;
}

void CProtocolDatabase::DestroyIfEmpty(EFI_HANDLE handle)
{
    SIM_HANDLE* h = HandleOf(handle);
    if (h != nullptr && h->interfaces.empty()) {
        auto it = std::find_if(m_handles.begin(), m_handles.end(), [h](const auto& p) { return p.get() == h; });
        // The object is parked instead of freed. While it exists no new handle can get its
        // address, so an old handle value keeps failing IsHandle instead of naming some other
        // device.
        m_gone.push_back(std::move(*it));
        m_handles.erase(it);
        // A destroyed handle left in fresh would still make LocateHandle ask for buffer space,
        // although Locate would then skip it.
        for (auto& r : m_registrations) {
            std::erase(r->fresh, handle);
        }
    }
}

// Removes the protocol only when the caller names the interface that is installed now. Opens by
// driver or exclusive opens block the removal; records of the other kinds vanish with the entry.
EFI_STATUS CProtocolDatabase::UninstallInterface(EFI_HANDLE handle, const EFI_GUID* protocol, void* interface)
{
    if (protocol == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    SIM_HANDLE* h = HandleOf(handle);
    if (h == nullptr) {
        Fw().Violation("UninstallProtocolInterface: not a handle");
        return EFI_INVALID_PARAMETER;
    }
    SIM_INTERFACE* i = InterfaceOf(handle, *protocol);
    if (i == nullptr || i->interface != interface) {
        return EFI_NOT_FOUND;
    }
    for (const SIM_OPEN& open : i->opens) {
        if ((open.attributes & (EFI_OPEN_PROTOCOL_BY_DRIVER | EFI_OPEN_PROTOCOL_EXCLUSIVE)) != 0) {
            return EFI_ACCESS_DENIED;
        }
    }
    // The entry's GUID is freed here. A protocol pointer that came from ProtocolsPerHandle may be
    // that very GUID, so do not read protocol after this line.
    std::erase_if(h->interfaces, [i](const SIM_INTERFACE& e) { return &e == i; });
    DestroyIfEmpty(handle);
    return EFI_SUCCESS;
}

// Swaps the interface pointer in place, so the GUID and the open records that do not block are
// kept. Equal old and new pointers are accepted and merely signal the registrations again. A
// handle can thus stand in fresh twice, and ByRegisterNotify then returns it twice.
EFI_STATUS CProtocolDatabase::Reinstall(EFI_HANDLE handle, const EFI_GUID* protocol, void* oldInterface,
                                        void* newInterface)
{
    if (protocol == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    if (!IsHandle(handle)) {
        Fw().Violation("ReinstallProtocolInterface: not a handle");
        return EFI_INVALID_PARAMETER;
    }
    SIM_INTERFACE* i = InterfaceOf(handle, *protocol);
    if (i == nullptr || i->interface != oldInterface) {
        return EFI_NOT_FOUND;
    }
    for (const SIM_OPEN& open : i->opens) {
        if ((open.attributes & (EFI_OPEN_PROTOCOL_BY_DRIVER | EFI_OPEN_PROTOCOL_EXCLUSIVE)) != 0) {
            return EFI_ACCESS_DENIED;
        }
    }
    i->interface = newInterface;
    NotifyInstalled(handle, *protocol);
    return EFI_SUCCESS;
}

// Checks the arguments first, then what the attributes demand of agent and controller, then that
// the protocol is there, then conflicts with existing opens. An open is recorded only after all of
// these pass, and the order decides which status a call with several problems gets.
EFI_STATUS CProtocolDatabase::Open(EFI_HANDLE handle, const EFI_GUID* protocol, void** interface, EFI_HANDLE agent,
                                   EFI_HANDLE controller, UINT32 attributes)
{
    if (protocol == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    if (attributes != EFI_OPEN_PROTOCOL_TEST_PROTOCOL && interface == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    if (!IsHandle(handle)) {
        Fw().Violation("OpenProtocol: not a handle");
        return EFI_INVALID_PARAMETER;
    }
    switch (attributes) {
    // These three take agent and controller unchecked, which lets HandleProtocol pass a null
    // controller.
    case EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL:
    case EFI_OPEN_PROTOCOL_GET_PROTOCOL:
    case EFI_OPEN_PROTOCOL_TEST_PROTOCOL:
        break;
    case EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER:
        if (!IsHandle(agent) || !IsHandle(controller) || controller == handle) {
            return EFI_INVALID_PARAMETER;
        }
        break;
    case EFI_OPEN_PROTOCOL_BY_DRIVER:
    case OPEN_BY_DRIVER_EXCLUSIVE:
        if (!IsHandle(agent) || !IsHandle(controller)) {
            return EFI_INVALID_PARAMETER;
        }
        break;
    case EFI_OPEN_PROTOCOL_EXCLUSIVE:
        if (!IsHandle(agent)) {
            return EFI_INVALID_PARAMETER;
        }
        break;
    default:
        Fw().Violation("OpenProtocol: attribute combination the UEFI rules do not allow");
        return EFI_INVALID_PARAMETER;
    }
    SIM_INTERFACE* i = InterfaceOf(handle, *protocol);
    if (i == nullptr) {
        if (interface != nullptr && attributes != EFI_OPEN_PROTOCOL_TEST_PROTOCOL) {
            *interface = nullptr;
        }
        return EFI_UNSUPPORTED;
    }
    // A test leaves no open record. It has to return before the code below, which writes through
    // interface, because interface may be null for a test.
    if (attributes == EFI_OPEN_PROTOCOL_TEST_PROTOCOL) {
        return EFI_SUCCESS;
    }
    const bool wantsDriver = (attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) != 0;
    const bool wantsExclusive = (attributes & EFI_OPEN_PROTOCOL_EXCLUSIVE) != 0;
    // Only requests by driver or exclusive can conflict; the others run through this loop
    // unhindered. Say agent A holds the protocol by driver alone. A second open by driver gives
    // EFI_ALREADY_STARTED to A and EFI_ACCESS_DENIED to agent B, both with *interface filled in.
    // An open that is only exclusive is denied to either of them, and *interface is not written.
    for (const SIM_OPEN& open : i->opens) {
        const bool heldExclusive = (open.attributes & EFI_OPEN_PROTOCOL_EXCLUSIVE) != 0;
        const bool heldByDriver = (open.attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) != 0;
        if (heldExclusive && (wantsDriver || wantsExclusive)) {
            *interface = i->interface;
            return open.agent == agent ? EFI_ALREADY_STARTED : EFI_ACCESS_DENIED;
        }
        if (heldByDriver && wantsDriver) {
            *interface = i->interface;
            return open.agent == agent ? EFI_ALREADY_STARTED : EFI_ACCESS_DENIED;
        }
        if (heldByDriver && wantsExclusive) {
            return EFI_ACCESS_DENIED; // the holder would have to be disconnected first
        }
    }
    *interface = i->interface;
    // A repeat with the same agent, controller and attributes raises the count: two identical
    // GET_PROTOCOL opens leave one record with count 2. A difference in any of the three makes a
    // new record.
    for (SIM_OPEN& open : i->opens) {
        if (open.agent == agent && open.controller == controller && open.attributes == attributes) {
            ++open.count;
            return EFI_SUCCESS;
        }
    }
    i->opens.push_back(SIM_OPEN{agent, controller, attributes, 1});
    return EFI_SUCCESS;
}

EFI_STATUS CProtocolDatabase::Close(EFI_HANDLE handle, const EFI_GUID* protocol, EFI_HANDLE agent,
                                    EFI_HANDLE controller)
{
    // A null controller is valid here because opens without a controller are recorded with null,
    // those of HandleProtocol among them.
    if (protocol == nullptr || !IsHandle(handle) || !IsHandle(agent) ||
        (controller != nullptr && !IsHandle(controller))) {
        Fw().Violation("CloseProtocol: a handle is not valid");
        return EFI_INVALID_PARAMETER;
    }
    SIM_INTERFACE* i = InterfaceOf(handle, *protocol);
    if (i == nullptr) {
        return EFI_NOT_FOUND;
    }
    const size_t before = i->opens.size();
    // One close removes the records of this agent and controller whatever their attributes and
    // count. A record with count 2 goes in a single call, and a second close gets EFI_NOT_FOUND.
    std::erase_if(i->opens, [&](const SIM_OPEN& o) { return o.agent == agent && o.controller == controller; });
    return i->opens.size() == before ? EFI_NOT_FOUND : EFI_SUCCESS;
}

// The key comes from the caller, so it is compared with the live registrations and not followed.
// An unknown key gives null.
SIM_NOTIFY_REGISTRATION* CProtocolDatabase::RegistrationOf(void* key) const
{
    for (const auto& r : m_registrations) {
        if (r.get() == key) {
            return r.get();
        }
    }
    return nullptr;
}

// An empty result becomes EFI_NOT_FOUND, so on EFI_SUCCESS found holds at least one handle;
// LocateProtocol relies on this when it takes the front. ByRegisterNotify is more than a query,
// since it uses up the entries it reads.
EFI_STATUS CProtocolDatabase::Locate(EFI_LOCATE_SEARCH_TYPE searchType, const EFI_GUID* protocol, void* searchKey,
                                     std::vector<EFI_HANDLE>& found)
{
    switch (searchType) {
    // The scope operator is needed to reach the enumerator, because the member function AllHandles
    // hides that name inside the class.
    case ::AllHandles:
        found = AllHandles();
        break;
    case ByProtocol:
        if (protocol == nullptr) {
            return EFI_INVALID_PARAMETER;
        }
        found = HandlesWith(*protocol);
        break;
    case ByRegisterNotify: {
        SIM_NOTIFY_REGISTRATION* r = RegistrationOf(searchKey);
        if (r == nullptr) {
            return EFI_INVALID_PARAMETER;
        }
        // One handle per call, in installation order.
        while (!r->fresh.empty()) {
            // The entry is removed before it is checked, so a handle that has lost the protocol
            // since is skipped for good. With handles A and B queued and A without the protocol,
            // this call drops A and returns B.
            EFI_HANDLE next = r->fresh.front();
            r->fresh.erase(r->fresh.begin());
            if (InterfaceOf(next, r->protocol) != nullptr) {
                found.push_back(next);
                break;
            }
        }
        break;
    }
    default:
        return EFI_INVALID_PARAMETER;
    }
    return found.empty() ? EFI_NOT_FOUND : EFI_SUCCESS;
}

// Finds the handle whose device path is the longest leading part of *devicePath, then moves
// *devicePath to the first node left over. Take source nodes of 12, 6 and 4 bytes, the last being
// the end node: sourceBody is 18. A handle path with just the 12-byte node has a body of 12 and
// leaves *devicePath at the 6-byte node. After a full match it points at the end node. On failure
// neither output is written.
EFI_STATUS CProtocolDatabase::FindByDevicePath(const EFI_GUID* protocol, EFI_DEVICE_PATH_PROTOCOL** devicePath,
                                               EFI_HANDLE* device)
{
    if (protocol == nullptr || devicePath == nullptr || *devicePath == nullptr || device == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    const std::optional<size_t> sourceSize = SimDevicePathSize(*devicePath);
    if (!sourceSize) {
        Fw().Violation("LocateDevicePath: malformed device path");
        return EFI_INVALID_PARAMETER;
    }
    const auto* source = reinterpret_cast<const uint8_t*>(*devicePath);
    const size_t sourceBody = *sourceSize - END_DEVICE_PATH_LENGTH;
    EFI_HANDLE best = nullptr;
    size_t bestLength = 0;
    bool haveBest = false;
    for (EFI_HANDLE handle : HandlesWith(*protocol)) {
        // Get gives null for a handle without a device path. SimDevicePathSize turns that into
        // nullopt, so the handle is passed over just like one with a malformed path.
        const auto* path = static_cast<const EFI_DEVICE_PATH_PROTOCOL*>(Get(handle, EFI_DEVICE_PATH_PROTOCOL_GUID));
        const std::optional<size_t> size = SimDevicePathSize(path);
        if (!size) {
            continue;
        }
        const size_t body = *size - END_DEVICE_PATH_LENGTH;
        if (body > sourceBody || std::memcmp(path, source, body) != 0) {
            continue;
        }
        // The match must end on a node boundary of the source.
        size_t offset = 0;
        while (offset < body) {
            EFI_DEVICE_PATH_PROTOCOL node;
            std::memcpy(&node, source + offset, sizeof(node));
            offset += NodeLength(&node);
        }
        if (offset != body) {
            continue;
        }
        // A path that is only an end node has a body of 0 and matches any source. It would never
        // exceed the initial bestLength of 0, hence the separate flag. On equal lengths the handle
        // created first wins.
        if (!haveBest || body > bestLength) {
            best = handle;
            bestLength = body;
            haveBest = true;
        }
    }
    if (!haveBest) {
        return EFI_NOT_FOUND;
    }
    *device = best;
    *devicePath = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(const_cast<uint8_t*>(source) + bestLength);
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CProtocolDatabase::InstallProtocolInterface(EFI_HANDLE* handle, const EFI_GUID* protocol,
                                                              EFI_INTERFACE_TYPE type, void* interface)
{
    if (!CheckProtocolCall("InstallProtocolInterface")) {
        return EFI_UNSUPPORTED;
    }
    if (type != EFI_NATIVE_INTERFACE) {
        return EFI_INVALID_PARAMETER;
    }
    return Fw().Protocols().InstallInterface(handle, protocol, interface);
}

EFI_STATUS EFIAPI CProtocolDatabase::ReinstallProtocolInterface(EFI_HANDLE handle, const EFI_GUID* protocol,
                                                                void* oldInterface, void* newInterface)
{
    if (!CheckProtocolCall("ReinstallProtocolInterface")) {
        return EFI_UNSUPPORTED;
    }
    return Fw().Protocols().Reinstall(handle, protocol, oldInterface, newInterface);
}

EFI_STATUS EFIAPI CProtocolDatabase::UninstallProtocolInterface(EFI_HANDLE handle, const EFI_GUID* protocol,
                                                                void* interface)
{
    if (!CheckProtocolCall("UninstallProtocolInterface")) {
        return EFI_UNSUPPORTED;
    }
    return Fw().Protocols().UninstallInterface(handle, protocol, interface);
}

EFI_STATUS EFIAPI CProtocolDatabase::HandleProtocol(EFI_HANDLE handle, const EFI_GUID* protocol, void** interface)
{
    if (!CheckProtocolCall("HandleProtocol")) {
        return EFI_UNSUPPORTED;
    }
    // The open is recorded for the test image without a controller. Being neither by driver nor
    // exclusive, the record does not stop a later uninstall.
    return Fw().Protocols().Open(handle, protocol, interface, Fw().TestImage(), nullptr,
                                 EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL);
}

EFI_STATUS EFIAPI CProtocolDatabase::RegisterProtocolNotify(const EFI_GUID* protocol, EFI_EVENT event,
                                                            void** registration)
{
    if (!CheckProtocolCall("RegisterProtocolNotify")) {
        return EFI_UNSUPPORTED;
    }
    if (protocol == nullptr || registration == nullptr || !Fw().Events().IsEvent(event)) {
        return EFI_INVALID_PARAMETER;
    }
    // The address of the registration serves as the key, so the object is allocated on its own and
    // stays put while the list grows. Its fresh list starts empty: handles that already carry the
    // protocol are not reported, only later installs are.
    auto r = std::make_unique<SIM_NOTIFY_REGISTRATION>();
    r->protocol = *protocol;
    r->event = event;
    *registration = r.get();
    Fw().Protocols().m_registrations.push_back(std::move(r));
    return EFI_SUCCESS;
}

// *bufferSize goes in as the capacity in bytes and comes out as the bytes used or needed. With
// three matching handles of 8 bytes, a first call with size 0 and a null buffer gets
// EFI_BUFFER_TOO_SMALL and 24; a second call with 24 bytes gets the handles.
EFI_STATUS EFIAPI CProtocolDatabase::LocateHandle(EFI_LOCATE_SEARCH_TYPE searchType, const EFI_GUID* protocol,
                                                  void* searchKey, UINTN* bufferSize, EFI_HANDLE* buffer)
{
    if (!CheckProtocolCall("LocateHandle")) {
        return EFI_UNSUPPORTED;
    }
    if (bufferSize == nullptr || (*bufferSize != 0 && buffer == nullptr)) {
        return EFI_INVALID_PARAMETER;
    }
    CProtocolDatabase& self = Fw().Protocols();
    if (searchType == ByRegisterNotify) {
        // Peek first, so that a too-small buffer does not consume the handle.
        SIM_NOTIFY_REGISTRATION* r = self.RegistrationOf(searchKey);
        if (r == nullptr) {
            return EFI_INVALID_PARAMETER;
        }
        if (!r->fresh.empty() && *bufferSize < sizeof(EFI_HANDLE)) {
            *bufferSize = sizeof(EFI_HANDLE);
            return EFI_BUFFER_TOO_SMALL;
        }
    }
    std::vector<EFI_HANDLE> found;
    EFI_STATUS status = self.Locate(searchType, protocol, searchKey, found);
    if (status != EFI_SUCCESS) {
        return status;
    }
    const UINTN needed = found.size() * sizeof(EFI_HANDLE);
    // A null buffer passes the check above only with size 0. Since found is not empty here, such a
    // call returns at this point and does not reach the copy.
    if (*bufferSize < needed) {
        *bufferSize = needed;
        return EFI_BUFFER_TOO_SMALL;
    }
    std::copy(found.begin(), found.end(), buffer);
    *bufferSize = needed;
    return EFI_SUCCESS;
}

// The outputs are cleared before the search, so a search that finds nothing leaves a count of 0
// and a null buffer. On success the array belongs to the caller, who has to free it.
EFI_STATUS EFIAPI CProtocolDatabase::LocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE searchType, const EFI_GUID* protocol,
                                                        void* searchKey, UINTN* count, EFI_HANDLE** buffer)
{
    if (!CheckProtocolCall("LocateHandleBuffer")) {
        return EFI_UNSUPPORTED;
    }
    if (count == nullptr || buffer == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    *count = 0;
    *buffer = nullptr;
    std::vector<EFI_HANDLE> found;
    EFI_STATUS status = Fw().Protocols().Locate(searchType, protocol, searchKey, found);
    if (status != EFI_SUCCESS) {
        return status;
    }
    auto* out = static_cast<EFI_HANDLE*>(Fw().Memory().AllocateForCaller(found.size() * sizeof(EFI_HANDLE)));
    if (out == nullptr) {
        return EFI_OUT_OF_RESOURCES;
    }
    std::copy(found.begin(), found.end(), out);
    *count = found.size();
    *buffer = out;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CProtocolDatabase::LocateDevicePath(const EFI_GUID* protocol, EFI_DEVICE_PATH_PROTOCOL** devicePath,
                                                      EFI_HANDLE* device)
{
    if (!CheckProtocolCall("LocateDevicePath")) {
        return EFI_UNSUPPORTED;
    }
    return Fw().Protocols().FindByDevicePath(protocol, devicePath, device);
}

EFI_STATUS EFIAPI CProtocolDatabase::OpenProtocol(EFI_HANDLE handle, const EFI_GUID* protocol, void** interface,
                                                  EFI_HANDLE agent, EFI_HANDLE controller, UINT32 attributes)
{
    if (!CheckProtocolCall("OpenProtocol")) {
        return EFI_UNSUPPORTED;
    }
    return Fw().Protocols().Open(handle, protocol, interface, agent, controller, attributes);
}

EFI_STATUS EFIAPI CProtocolDatabase::CloseProtocol(EFI_HANDLE handle, const EFI_GUID* protocol, EFI_HANDLE agent,
                                                   EFI_HANDLE controller)
{
    if (!CheckProtocolCall("CloseProtocol")) {
        return EFI_UNSUPPORTED;
    }
    return Fw().Protocols().Close(handle, protocol, agent, controller);
}

// Gives the caller a snapshot in an array of its own; later opens and closes do not alter it. An
// unknown handle gets EFI_NOT_FOUND, the same as a missing protocol.
EFI_STATUS EFIAPI CProtocolDatabase::OpenProtocolInformation(EFI_HANDLE handle, const EFI_GUID* protocol,
                                                             EFI_OPEN_PROTOCOL_INFORMATION_ENTRY** entries,
                                                             UINTN* count)
{
    if (!CheckProtocolCall("OpenProtocolInformation")) {
        return EFI_UNSUPPORTED;
    }
    if (protocol == nullptr || entries == nullptr || count == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    SIM_INTERFACE* i = Fw().Protocols().InterfaceOf(handle, *protocol);
    if (i == nullptr) {
        return EFI_NOT_FOUND;
    }
    auto* out = static_cast<EFI_OPEN_PROTOCOL_INFORMATION_ENTRY*>(
        Fw().Memory().AllocateForCaller(i->opens.size() * sizeof(EFI_OPEN_PROTOCOL_INFORMATION_ENTRY)));
    if (out == nullptr) {
        return EFI_OUT_OF_RESOURCES;
    }
    for (size_t n = 0; n < i->opens.size(); ++n) {
        const SIM_OPEN& o = i->opens[n];
        out[n] = EFI_OPEN_PROTOCOL_INFORMATION_ENTRY{o.agent, o.controller, o.attributes, o.count};
    }
    *entries = out;
    *count = i->opens.size();
    return EFI_SUCCESS;
}

// Only the array belongs to the caller. Its elements point to GUIDs owned by the handle's entries,
// so they must not be freed, and one is no longer valid after its protocol is uninstalled.
EFI_STATUS EFIAPI CProtocolDatabase::ProtocolsPerHandle(EFI_HANDLE handle, EFI_GUID*** protocols, UINTN* count)
{
    if (!CheckProtocolCall("ProtocolsPerHandle")) {
        return EFI_UNSUPPORTED;
    }
    SIM_HANDLE* h = Fw().Protocols().HandleOf(handle);
    if (h == nullptr || protocols == nullptr || count == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    auto* out = static_cast<EFI_GUID**>(Fw().Memory().AllocateForCaller(h->interfaces.size() * sizeof(EFI_GUID*)));
    if (out == nullptr) {
        return EFI_OUT_OF_RESOURCES;
    }
    for (size_t n = 0; n < h->interfaces.size(); ++n) {
        out[n] = h->interfaces[n].guid.get();
    }
    *protocols = out;
    *count = h->interfaces.size();
    return EFI_SUCCESS;
}

// With a registration key this takes the next queued handle of that registration, so repeated
// calls step through the new installs until EFI_NOT_FOUND. Without a key it returns the interface
// of the first handle that carries the protocol, and repeated calls give the same answer while the
// database is unchanged.
EFI_STATUS EFIAPI CProtocolDatabase::LocateProtocol(const EFI_GUID* protocol, void* registration, void** interface)
{
    if (!CheckProtocolCall("LocateProtocol")) {
        return EFI_UNSUPPORTED;
    }
    if (protocol == nullptr || interface == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    *interface = nullptr;
    CProtocolDatabase& self = Fw().Protocols();
    std::vector<EFI_HANDLE> found;
    EFI_STATUS status = registration != nullptr ? self.Locate(ByRegisterNotify, protocol, registration, found)
                                                : self.Locate(ByProtocol, protocol, nullptr, found);
    if (status != EFI_SUCCESS) {
        return status == EFI_INVALID_PARAMETER ? status : EFI_NOT_FOUND;
    }
    *interface = self.Get(found.front(), *protocol);
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CProtocolDatabase::InstallMultipleProtocolInterfaces(EFI_HANDLE* handle, ...)
{
    if (!CheckProtocolCall("InstallMultipleProtocolInterfaces")) {
        return EFI_UNSUPPORTED;
    }
    if (handle == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    // The list is read in full before anything is installed, because the pairs are needed three
    // times: for the device path check, for the install and for the roll-back.
    std::vector<std::pair<const EFI_GUID*, void*>> pairs;
    __builtin_ms_va_list args;
    // EFIAPI functions follow the Microsoft calling convention on x64, so the arguments must be
    // read with the matching builtins and not with the plain va_list ones.
    __builtin_ms_va_start(args, handle);
    for (;;) {
        const auto* guid = __builtin_va_arg(args, const EFI_GUID*);
        // The null GUID that ends the list has no interface after it, so it must be tested before
        // the next argument is read.
        if (guid == nullptr) {
            break;
        }
        void* interface = __builtin_va_arg(args, void*);
        pairs.emplace_back(guid, interface);
    }
    __builtin_ms_va_end(args);

    CProtocolDatabase& self = Fw().Protocols();
    // A device path that some handle already carries in full means the device exists already.
    for (const auto& [guid, interface] : pairs) {
        if (*guid == EFI_DEVICE_PATH_PROTOCOL_GUID && interface != nullptr) {
            auto* path = static_cast<EFI_DEVICE_PATH_PROTOCOL*>(interface);
            EFI_HANDLE existing = nullptr;
            // The search moves only the local path, not the caller's pointer. Ending on the end
            // node means that no node was left over. A match of a leading part, such as the path
            // of a parent controller, does not count as the same device.
            if (self.FindByDevicePath(guid, &path, &existing) == EFI_SUCCESS && IsEndNode(path)) {
                return EFI_ALREADY_STARTED;
            }
        }
    }
    // At TPL_NOTIFY, notify functions of that level or below wait until RestoreTPL. They then see
    // the complete set of protocols, or none of it after a roll-back. No return may be placed
    // between the raise and the restore.
    const EFI_TPL old = CEventService::RaiseTPL(TPL_NOTIFY);
    EFI_HANDLE original = *handle;
    EFI_STATUS status = EFI_SUCCESS;
    size_t installed = 0;
    for (; installed < pairs.size(); ++installed) {
        status = self.InstallInterface(handle, pairs[installed].first, pairs[installed].second);
        if (status != EFI_SUCCESS) {
            break;
        }
    }
    if (status != EFI_SUCCESS) {
        // Undoes the installs in reverse order. If the third of three pairs fails, installed is 2,
        // and the loop removes pair 1 and then pair 0. A handle made by this call disappears with
        // its last protocol, and the caller's variable gets its old value back.
        while (installed-- > 0) {
            (void)self.UninstallInterface(*handle, pairs[installed].first, pairs[installed].second);
        }
        *handle = original;
    }
    CEventService::RestoreTPL(old);
    return status;
}

EFI_STATUS EFIAPI CProtocolDatabase::UninstallMultipleProtocolInterfaces(EFI_HANDLE handle, ...)
{
    if (!CheckProtocolCall("UninstallMultipleProtocolInterfaces")) {
        return EFI_UNSUPPORTED;
    }
    std::vector<std::pair<const EFI_GUID*, void*>> pairs;
    __builtin_ms_va_list args;
    __builtin_ms_va_start(args, handle);
    for (;;) {
        const auto* guid = __builtin_va_arg(args, const EFI_GUID*);
        if (guid == nullptr) {
            break;
        }
        void* interface = __builtin_va_arg(args, void*);
        pairs.emplace_back(guid, interface);
    }
    __builtin_ms_va_end(args);

    CProtocolDatabase& self = Fw().Protocols();
    if (!self.IsHandle(handle)) {
        Fw().Violation("UninstallMultipleProtocolInterfaces: not a handle");
        return EFI_INVALID_PARAMETER;
    }
    // All or nothing: check every pair before removing any.
    for (const auto& [guid, interface] : pairs) {
        // Any pair that does not fit gives EFI_INVALID_PARAMETER, where UninstallInterface would
        // tell a missing interface from one that is in use. Nothing has been removed at this
        // point, so no roll-back is needed.
        SIM_INTERFACE* i = self.InterfaceOf(handle, *guid);
        if (i == nullptr || i->interface != interface) {
            return EFI_INVALID_PARAMETER;
        }
        for (const SIM_OPEN& open : i->opens) {
            if ((open.attributes & (EFI_OPEN_PROTOCOL_BY_DRIVER | EFI_OPEN_PROTOCOL_EXCLUSIVE)) != 0) {
                return EFI_INVALID_PARAMETER;
            }
        }
    }
    // The handle goes away with its last protocol; keep it while removing.
    for (size_t n = 0; n < pairs.size(); ++n) {
        SIM_HANDLE* h = self.HandleOf(handle);
        // Matching by GUID alone is enough, because the loop above has confirmed the interface
        // pointers. The emptied handle is still in the list, so HandleOf finds it in each pass.
        std::erase_if(h->interfaces, [&](const SIM_INTERFACE& e) { return *e.guid == *pairs[n].first; });
    }
    self.DestroyIfEmpty(handle);
    return EFI_SUCCESS;
}
