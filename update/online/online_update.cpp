#include "update/online/online_update.h"

#include <cstring>

#include "efi_globals.h"
#include "update/net/http_client.h"
#include "update/net/net_client_install.h"
#include "update/net/net_client_settings.h"
#include "update/net/net_debug_trace.h"
#include "update/net/pppoe_client.h"
#include "update/net/update_index.h"

ONLINE_UPDATE gOnlineUpdate;

namespace {

constexpr EFI_GUID NETWORK_STACK_GUID = {0xD1405D16, 0x7AFC, 0x4695, {0xBB, 0x12, 0x41, 0x45, 0x9D, 0x36, 0x95, 0xA2}};
constexpr EFI_GUID SETUP_VARIABLE_GUID = {0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};
constexpr EFI_GUID ENTER_UPDATE_GUID = {0x96569704, 0xFCF8, 0x4D11, {0x99, 0x72, 0x95, 0xC0, 0xE1, 0xFF, 0x65, 0xB7}};
constexpr EFI_GUID FACTORY_FLAG_GUID = {0x4034591C, 0x48EA, 0x4CDC, {0x86, 0x4F, 0xE7, 0xCB, 0x61, 0xCF, 0xD0, 0xF2}};

constexpr UINTN NETWORK_STACK_SIZE = 8;
constexpr UINTN SETUP_VARIABLE_SIZE = 459;
constexpr UINTN SETUP_NETWORK_SWITCH = 442; // 1: the switch below decides
constexpr UINTN SETUP_NETWORK_STACK = 448;
constexpr UINT8 SETUP_NETWORK_STACK_ON = 6;
constexpr UINT32 VARIABLE_NV_BS = 3;
constexpr UINT8 FACTORY_FIRST_SERVER = 1;
constexpr char FIRST_INDEX_FOLDER[] = "/AM4/private/";
constexpr char SECOND_INDEX_FOLDER[] = "/Z2/";
constexpr char INDEX_ROOT[] = "/pub/VEXA/mb/idx";
constexpr UINT8 HOST_MASK[4] = {255, 255, 255, 255};
constexpr int DNS_TIMEOUT_RETRIES = 2;
constexpr size_t INDEX_PATH_CHARS = 127;

void WipeBytes(void* bytes, size_t size)
{
    volatile UINT8* wipe = static_cast<UINT8*>(bytes);
    for (size_t i = 0; i < size; ++i) {
        wipe[i] = 0;
    }
}

void FreeHandles(ONLINE_HANDLES& handles)
{
    if (handles.Handles != nullptr) {
        (void)gBS->FreePool(handles.Handles);
    }
    handles = {};
}

// The member's handle list, forgetting an earlier one.
template <typename PROTOCOL>
EFI_STATUS ListDevices(PROTOCOL* protocol, EFI_STATUS(EFIAPI* member)(PROTOCOL*, UINTN*, EFI_HANDLE**),
                       ONLINE_HANDLES& handles, const char* what)
{
    FreeHandles(handles);
    const EFI_STATUS status = member(protocol, &handles.Count, &handles.Handles);
    if (EFI_ERROR(status)) {
        NetDebugTrace("%a = %r\n", what, status);
        handles = {};
    }
    return status;
}

// The adapter chosen for DHCP or PPPoE must exist on the other services' lists too.
EFI_HANDLE ChosenDevice(const ONLINE_HANDLES& handles)
{
    return gOnlineUpdate.AdapterIndex < handles.Count ? handles.Handles[gOnlineUpdate.AdapterIndex] : nullptr;
}

// The dotted text of four octet words, as the fixed-address panel's edit boxes hold them
// (each 0-255, so at most three digits).
EFI_IPv4_ADDRESS AddressOfOctets(size_t first)
{
    constexpr size_t OCTET_DIGITS = 3;
    CHAR16 text[4 * (OCTET_DIGITS + 2)] = {}; // a value over 255 shows four digits, and is refused
    size_t at = 0;
    for (size_t i = 0; i < 4; ++i) {
        UINT16 value = gOnlineUpdate.Octets[first + i];
        CHAR16 digits[OCTET_DIGITS + 2] = {};
        size_t count = 0;
        do {
            digits[count++] = CHAR16(u'0' + value % 10);
            value = UINT16(value / 10);
        } while (value != 0 && count < OCTET_DIGITS + 1);
        while (count > 0) {
            text[at++] = digits[--count];
        }
        if (i < 3) {
            text[at++] = u'.';
        }
    }
    EFI_IPv4_ADDRESS address = {};
    (void)gNetClient.http->StrToIPv4(text, address.Addr);
    return address;
}

// Forgets the address set-up of an earlier bring-up; a lease's route is the client's pool.
void ResetIpConfig()
{
    EFI_IP4_IPCONFIG_DATA& config = gOnlineUpdate.IpConfig;
    if (config.RouteTable != nullptr && config.RouteTable != &gOnlineUpdate.FixedRoute) {
        (void)gBS->FreePool(config.RouteTable);
    }
    config = {};
}

EFI_STATUS StartDhcp(UINT8& result)
{
    ResetIpConfig();
    VEXA_CABLE_PROTOCOL* cable = gNetClient.cable;
    EFI_STATUS status = ListDevices(cable, cable->DeviceHandle, gOnlineUpdate.Cable, "vexacable->DeviceHandle");
    if (EFI_ERROR(status) || gOnlineUpdate.Cable.Count == 0) {
        result = ONLINE_RESULT_NO_CONNECTION;
        return EFI_ERROR(status) ? status : EFI_NOT_FOUND;
    }
    gOnlineUpdate.AdapterIndex = 0;
    status = cable->Start(cable, gOnlineUpdate.Cable.Handles[0], &gOnlineUpdate.IpConfig);
    if (EFI_ERROR(status) && gOnlineUpdate.Cable.Count == 2) {
        gOnlineUpdate.AdapterIndex = 1;
        status = cable->Start(cable, gOnlineUpdate.Cable.Handles[1], &gOnlineUpdate.IpConfig);
    }
    if (EFI_ERROR(status)) {
        NetDebugTrace("vexacable->Start = %r\n", status);
        result = ONLINE_RESULT_NO_CONNECTION;
    }
    return status;
}

// The credentials go into the configuration as ASCII, the low byte of each character, cut to
// the 40 characters a field holds.
void FillPppoeConfig()
{
    PPPOE_CONFIG& config = gOnlineUpdate.PppoeConfig;
    WipeBytes(&config, sizeof(config));
    for (size_t i = 0; i + 1 < PPPOE_LOGIN_FIELD_SIZE && gOnlineUpdate.Account[i] != 0; ++i) {
        config.Login_Name[i] = char(gOnlineUpdate.Account[i] & 0xFF);
    }
    for (size_t i = 0; i + 1 < PPPOE_LOGIN_FIELD_SIZE && gOnlineUpdate.Password[i] != 0; ++i) {
        config.Login_Password[i] = char(gOnlineUpdate.Password[i] & 0xFF);
    }
}

void StopPppoe()
{
    if (gOnlineUpdate.PppoeSession != nullptr) {
        (void)gNetClient.pppoe->PPPOE_Stop(gNetClient.pppoe, gOnlineUpdate.PppoeSession);
        gOnlineUpdate.PppoeSession = nullptr;
    }
    WipeBytes(&gOnlineUpdate.PppoeConfig, sizeof(gOnlineUpdate.PppoeConfig));
}

// One attempt on one adapter; a failed one leaves no service running.
EFI_STATUS TryPppoe(EFI_HANDLE device, bool& sessionStep)
{
    VEXA_PPPOE_PROTOCOL* pppoe = gNetClient.pppoe;
    sessionStep = false;
    FillPppoeConfig();
    EFI_STATUS status = pppoe->PPPOEInit(pppoe, device, &gOnlineUpdate.PppoeSession, &gOnlineUpdate.PppoeConfig);
    // The service keeps its own copy of the password from here on.
    WipeBytes(gOnlineUpdate.PppoeConfig.Login_Password, sizeof(gOnlineUpdate.PppoeConfig.Login_Password));
    if (EFI_ERROR(status)) {
        NetDebugTrace("vexapppoe->PPPOEInit = %r\n", status);
        StopPppoe();
        return status;
    }
    status = pppoe->Discovery(pppoe, gOnlineUpdate.PppoeSession);
    if (EFI_ERROR(status)) {
        NetDebugTrace("vexapppoe->Discovery = %r\n", status);
        StopPppoe();
        return status;
    }
    sessionStep = true;
    status = pppoe->Session(pppoe, gOnlineUpdate.PppoeSession, &gOnlineUpdate.PppoeLocal, &gOnlineUpdate.PppoeDns);
    if (EFI_ERROR(status)) {
        NetDebugTrace("vexapppoe->Session = %r\n", status);
        StopPppoe();
    }
    return status;
}

EFI_STATUS StartPppoe(UINT8& result)
{
    VEXA_PPPOE_PROTOCOL* pppoe = gNetClient.pppoe;
    EFI_STATUS status = ListDevices(pppoe, pppoe->DeviceHandle, gOnlineUpdate.Pppoe, "vexapppoe->DeviceHandle");
    if (EFI_ERROR(status) || gOnlineUpdate.Pppoe.Count == 0) {
        result = ONLINE_RESULT_NO_CONNECTION;
        return EFI_ERROR(status) ? status : EFI_NOT_FOUND;
    }
    const UINTN adapters = gOnlineUpdate.Pppoe.Count == 2 ? 2 : 1;
    bool sessionStep = false;
    for (UINTN i = 0; i < adapters; ++i) {
        gOnlineUpdate.AdapterIndex = UINT8(i);
        status = TryPppoe(gOnlineUpdate.Pppoe.Handles[i], sessionStep);
        if (!EFI_ERROR(status)) {
            return status;
        }
    }
    result = sessionStep || adapters == 2 ? ONLINE_RESULT_SERVICE : ONLINE_RESULT_NO_CONNECTION;
    return status;
}

void TakeFixedAddresses()
{
    gOnlineUpdate.Station = AddressOfOctets(0);
    gOnlineUpdate.Mask = AddressOfOctets(4);
    gOnlineUpdate.Gateway = AddressOfOctets(8);
    gOnlineUpdate.DnsServer = AddressOfOctets(12);
}

// Resolves the update server, falling back on the configured resolver when the first one
// stays silent.
EFI_STATUS ResolveServer(UINT8& result)
{
    VEXA_DNS_PROTOCOL* dns = gNetClient.dns;
    EFI_STATUS status = ListDevices(dns, dns->DNSDeviceHandle, gOnlineUpdate.Dns, "vexadns->DNSDeviceHandle");
    const EFI_HANDLE device = EFI_ERROR(status) ? nullptr : ChosenDevice(gOnlineUpdate.Dns);
    if (device == nullptr) {
        result = ONLINE_RESULT_SERVICE;
        return EFI_ERROR(status) ? status : EFI_NOT_FOUND;
    }
    const UINT64 mode = gOnlineUpdate.ConnectionMode;
    NET_CLIENT_ADDRESSES& addresses = gNetClientAddresses;
    EFI_IPv4_ADDRESS mask = {};
    EFI_IP4_IPCONFIG_DATA* ipConfig = &gOnlineUpdate.IpConfig;
    if (mode == CONNECTION_DHCP) {
        addresses.dnsServer = gNetClientSettings.fallbackResolver;
        addresses.localAddress = gOnlineUpdate.IpConfig.StationAddress;
        mask = gOnlineUpdate.IpConfig.SubnetMask;
    } else if (mode == CONNECTION_PPPOE) {
        addresses.dnsServer = gOnlineUpdate.PppoeDns;
        addresses.localAddress = gOnlineUpdate.PppoeLocal;
        std::memcpy(mask.Addr, HOST_MASK, sizeof(mask.Addr));
        ipConfig = nullptr;
    } else {
        addresses.dnsServer = gOnlineUpdate.DnsServer;
        ResetIpConfig();
        gOnlineUpdate.FixedRoute = {{}, {}, gOnlineUpdate.Gateway};
        gOnlineUpdate.IpConfig = {gOnlineUpdate.Station, gOnlineUpdate.Mask, 1, &gOnlineUpdate.FixedRoute};
        addresses.localAddress = gOnlineUpdate.Station;
        mask = gOnlineUpdate.Mask;
    }
    for (int retries = 0;; ++retries) {
        void* dnsObject = nullptr;
        status = dns->DNSInit(dns, &dnsObject, &mask);
        if (EFI_ERROR(status)) {
            NetDebugTrace("vexadns->DNSInit = %r\n", status);
            result = ONLINE_RESULT_SERVICE;
            return status;
        }
        status = dns->DNSConnect(dns, device, ipConfig, dnsObject);
        if (EFI_ERROR(status)) {
            NetDebugTrace("vexadns->DNSConnect = %r\n", status);
            (void)gBS->FreePool(dnsObject);
            result = ONLINE_RESULT_SERVICE;
            return status;
        }
        status = dns->GetIPbyName(dns, dnsObject, gOnlineUpdate.ServerHost);
        (void)gBS->FreePool(dnsObject);
        if (status == EFI_TIMEOUT && retries < DNS_TIMEOUT_RETRIES) {
            addresses.dnsServer = gNetClientSettings.fallbackResolver;
            continue;
        }
        if (EFI_ERROR(status)) {
            NetDebugTrace("vexadns->GetIPbyName = %r\n", status);
            // A fixed-address bring-up is reported by its caller, which may try another adapter.
            result = mode == CONNECTION_FIXED ? ONLINE_RESULT_NONE : ONLINE_RESULT_SERVICE;
        }
        return status;
    }
}

EFI_STATUS ConnectHttp(UINT8& result)
{
    VEXA_HTTP_PROTOCOL* http = gNetClient.http;
    EFI_STATUS status = ListDevices(http, http->DeviceHandle, gOnlineUpdate.Http, "vexahttp->DeviceHandle");
    const EFI_HANDLE device = EFI_ERROR(status) ? nullptr : ChosenDevice(gOnlineUpdate.Http);
    if (device == nullptr) {
        result = ONLINE_RESULT_SERVICE;
        return EFI_ERROR(status) ? status : EFI_NOT_FOUND;
    }
    EFI_IPv4_ADDRESS station = gOnlineUpdate.Station;
    EFI_IPv4_ADDRESS mask = gOnlineUpdate.Mask;
    EFI_IP4_IPCONFIG_DATA* ipConfig = &gOnlineUpdate.IpConfig;
    if (gOnlineUpdate.ConnectionMode == CONNECTION_DHCP) {
        station = gOnlineUpdate.IpConfig.StationAddress;
        mask = gOnlineUpdate.IpConfig.SubnetMask;
    } else if (gOnlineUpdate.ConnectionMode == CONNECTION_PPPOE) {
        station = gOnlineUpdate.PppoeLocal;
        (void)http->StrToIPv4(u"255.255.255.255", mask.Addr);
        ipConfig = nullptr;
    }
    if (gOnlineUpdate.HttpObject != nullptr) {
        HttpReleaseObject(gOnlineUpdate.HttpObject); // an earlier connection that went down
        gOnlineUpdate.HttpObject = nullptr;
    }
    void* object = nullptr;
    status = http->HTTPInit(http, &object, &station, &mask);
    if (EFI_ERROR(status)) {
        NetDebugTrace("vexahttp->HTTPInit = %r\n", status);
        result = ONLINE_RESULT_SERVICE;
        return status;
    }
    status = http->HTTPConnect(http, device, ipConfig, object);
    if (EFI_ERROR(status)) {
        NetDebugTrace("vexahttp->HTTPConnect = %r\n", status);
        HttpReleaseObject(object);
        result = ONLINE_RESULT_SERVICE;
        return status;
    }
    gOnlineUpdate.HttpObject = object;
    http->HttpObject = object;
    gNetClient.download->HttpObject = object;
    return status;
}

EFI_STATUS BringUpOn(UINT8& result)
{
    result = ONLINE_RESULT_NONE;
    EFI_STATUS status = EFI_SUCCESS;
    switch (gOnlineUpdate.ConnectionMode) {
    case CONNECTION_DHCP:
        status = StartDhcp(result);
        break;
    case CONNECTION_PPPOE:
        status = StartPppoe(result);
        break;
    case CONNECTION_FIXED:
        TakeFixedAddresses();
        break;
    default:
        return EFI_INVALID_PARAMETER;
    }
    if (EFI_ERROR(status)) {
        return status;
    }
    status = ResolveServer(result);
    if (EFI_ERROR(status)) {
        return status;
    }
    status = ConnectHttp(result);
    if (EFI_ERROR(status)) {
        return status;
    }
    gOnlineUpdate.NetworkUp = true;
    gOnlineUpdate.NetworkUpMode = gOnlineUpdate.ConnectionMode;
    return status;
}

// A path that goes into the request line whole: printable, without blanks, and short enough.
bool AppendPathText(char* path, size_t& at, const std::u16string& text)
{
    for (const char16_t c : text) {
        if (c <= u' ' || c >= 0x7F || at >= ONLINE_DOWNLOAD_PATH_CHARS) {
            return false;
        }
        path[at++] = char(c);
    }
    return true;
}

} // namespace

bool EnsureNetworkStackEnabled(bool (*askEnable)())
{
    UINT8 stack[NETWORK_STACK_SIZE] = {};
    UINT8 setup[SETUP_VARIABLE_SIZE] = {};
    UINTN stackSize = sizeof(stack);
    UINTN setupSize = sizeof(setup);
    UINT32 stackAttributes = 0;
    UINT32 setupAttributes = 0;
    if (EFI_ERROR(gRT->GetVariable(u"NetworkStackVar", &NETWORK_STACK_GUID, &stackAttributes, &stackSize, stack)) ||
        EFI_ERROR(gRT->GetVariable(u"Setup", &SETUP_VARIABLE_GUID, &setupAttributes, &setupSize, setup)) ||
        setupSize <= SETUP_NETWORK_STACK || stackSize == 0) {
        NetDebugTrace("Network stack settings cannot be read\n");
        return false;
    }
    if (stack[0] == 1 && (setup[SETUP_NETWORK_STACK] == SETUP_NETWORK_STACK_ON || setup[SETUP_NETWORK_SWITCH] != 1)) {
        return true;
    }
    if (askEnable == nullptr || !askEnable()) {
        return false;
    }
    stack[0] = 1;
    setup[SETUP_NETWORK_STACK] = SETUP_NETWORK_STACK_ON;
    UINT8 enter = 1;
    // Only a complete switch-over is worth the reset.
    if (EFI_ERROR(gRT->SetVariable(u"NetworkStackVar", &NETWORK_STACK_GUID, stackAttributes, stackSize, stack)) ||
        EFI_ERROR(gRT->SetVariable(u"Setup", &SETUP_VARIABLE_GUID, setupAttributes, setupSize, setup)) ||
        EFI_ERROR(gRT->SetVariable(u"EnterRynUpdate", &ENTER_UPDATE_GUID, VARIABLE_NV_BS, sizeof(enter), &enter))) {
        NetDebugTrace("Network stack settings cannot be written\n");
        return false;
    }
    gRT->ResetSystem(EfiResetCold, EFI_SUCCESS, 0, nullptr);
    return false;
}

void ChooseUpdateServer()
{
    UINT8 flag = FACTORY_FIRST_SERVER;
    UINTN size = sizeof(flag);
    if (EFI_ERROR(gRT->GetVariable(u"FTMActiveFlag", &FACTORY_FLAG_GUID, nullptr, &size, &flag))) {
        flag = FACTORY_FIRST_SERVER;
    }
    const bool first = flag == FACTORY_FIRST_SERVER;
    gOnlineUpdate.ServerHost = first ? gNetClientSettings.updateHost : gNetClientSettings.alternateUpdateHost;
    gOnlineUpdate.IndexFolder = first ? FIRST_INDEX_FOLDER : SECOND_INDEX_FOLDER;
}

EFI_STATUS BringUpNetwork(UINT8& result)
{
    (void)InstallNetClientProtocols(); // a failure shows as a failing member below
    if (gNetClient.cable == nullptr || gNetClient.pppoe == nullptr || gNetClient.dns == nullptr ||
        gNetClient.http == nullptr || gNetClient.download == nullptr) {
        result = ONLINE_RESULT_NO_CONNECTION;
        return EFI_NOT_READY;
    }
    if (gOnlineUpdate.ServerHost == nullptr) {
        ChooseUpdateServer();
    }
    if (gOnlineUpdate.ConnectionMode == CONNECTION_FIXED) {
        return BringUpFixedAddresses(result);
    }
    const EFI_STATUS status = BringUpOn(result);
    if (gOnlineUpdate.ConnectionMode == CONNECTION_PPPOE) {
        WipeOnlineCredentials();
    }
    return status;
}

EFI_STATUS BringUpFixedAddresses(UINT8& result)
{
    ONLINE_HANDLES configs;
    EFI_STATUS status =
        gBS->LocateHandleBuffer(ByProtocol, &EFI_IP4_CONFIG_PROTOCOL_GUID, nullptr, &configs.Count, &configs.Handles);
    const UINTN count = configs.Count;
    FreeHandles(configs);
    if (EFI_ERROR(status) || count == 0) {
        NetDebugTrace("Locate Handle Buffer support Ip4 Config = %r\n", status);
        result = ONLINE_RESULT_NO_CONNECTION;
        return EFI_ERROR(status) ? status : EFI_NOT_FOUND;
    }
    gOnlineUpdate.AdapterIndex = 0;
    status = BringUpOn(result);
    if (EFI_ERROR(status) && count == 2) {
        gOnlineUpdate.AdapterIndex = 1;
        status = BringUpOn(result);
    }
    // Only this caller reports in fixed mode, and a failure leaves the client as it is.
    result = EFI_ERROR(status) ? ONLINE_RESULT_NO_CONNECTION : ONLINE_RESULT_NONE;
    return status;
}

UINT8 FetchUpdateIndex()
{
    char path[INDEX_PATH_CHARS + 1] = {};
    const char* parts[] = {INDEX_ROOT, gOnlineUpdate.IndexFolder, ONLINE_BOARD_MODEL, ".idx"};
    size_t at = 0;
    for (const char* part : parts) {
        for (; part != nullptr && *part != 0 && at < INDEX_PATH_CHARS; ++part) {
            path[at++] = *part;
        }
    }
    VEXA_HTTP_PROTOCOL* http = gNetClient.http;
    if (http == nullptr || gOnlineUpdate.HttpObject == nullptr ||
        EFI_ERROR(http->GET_Idx(http, gOnlineUpdate.HttpObject, gOnlineUpdate.ServerHost, path))) {
        return ONLINE_RESULT_NOT_FOUND;
    }
    const UPDATE_INDEX* index = HttpIndexOf(gOnlineUpdate.HttpObject);
    if (index == nullptr) {
        return ONLINE_RESULT_NOT_FOUND;
    }
    const UPDATE_INDEX_ENTRY& newest = index->Entries[0];
    if (newest.Version <= ONLINE_RUNNING_VERSION || !newest.HasPath) {
        return ONLINE_RESULT_UP_TO_DATE;
    }
    char download[ONLINE_DOWNLOAD_PATH_CHARS + 1] = {};
    size_t length = 0;
    if (!AppendPathText(download, length, newest.RomPath) || !AppendPathText(download, length, u"/") ||
        !AppendPathText(download, length, newest.RomName)) {
        NetDebugTrace("The release's path cannot be requested\n");
        return ONLINE_RESULT_NOT_FOUND;
    }
    std::memcpy(gOnlineUpdate.DownloadPath, download, sizeof(download));
    gOnlineUpdate.LatestName = newest.RomName;
    return ONLINE_RESULT_NONE;
}

EFI_STATUS DownloadLatestCapsule(void** data, UINT64* size)
{
    VEXA_DOWNLOAD_PROTOCOL* download = gNetClient.download;
    if (download == nullptr || gOnlineUpdate.DownloadPath[0] == 0) {
        return EFI_NOT_READY;
    }
    char path[ONLINE_DOWNLOAD_PATH_CHARS + 1] = {};
    for (size_t i = 0; i < ONLINE_DOWNLOAD_PATH_CHARS && gOnlineUpdate.DownloadPath[i] != 0; ++i) {
        path[i] = gOnlineUpdate.DownloadPath[i] == '\\' ? '/' : gOnlineUpdate.DownloadPath[i];
    }
    return download->Download_File(download, gOnlineUpdate.ServerHost, path, 1, 1, data, size);
}

bool TakeClientDownFor(UINT8 kind)
{
    if (kind != ONLINE_RESULT_SERVICE && kind != ONLINE_RESULT_NOT_FOUND && kind != ONLINE_RESULT_DOWNLOAD) {
        return false;
    }
    const bool wasUp = gOnlineUpdate.NetworkUp;
    const UINT64 mode = wasUp ? gOnlineUpdate.NetworkUpMode : gOnlineUpdate.ConnectionMode;
    if (mode == CONNECTION_DHCP && gNetClient.cable != nullptr) {
        (void)gNetClient.cable->CableStop(gNetClient.cable);
    } else if (mode == CONNECTION_PPPOE && gNetClient.pppoe != nullptr) {
        StopPppoe();
    }
    if (gOnlineUpdate.HttpObject != nullptr) {
        HttpReleaseObject(gOnlineUpdate.HttpObject);
        gOnlineUpdate.HttpObject = nullptr;
        if (gNetClient.http != nullptr) {
            gNetClient.http->HttpObject = nullptr;
        }
        if (gNetClient.download != nullptr) {
            gNetClient.download->HttpObject = nullptr;
        }
    }
    FreeHandles(gOnlineUpdate.Cable);
    FreeHandles(gOnlineUpdate.Pppoe);
    FreeHandles(gOnlineUpdate.Dns);
    FreeHandles(gOnlineUpdate.Http);
    gOnlineUpdate.NetworkUp = false;
    return wasUp;
}

void ForgetAllOnlineCredentials()
{
    if (gOnlineUpdate.PppoeSession != nullptr) {
        PppoeForgetCredentials(gOnlineUpdate.PppoeSession);
    }
    WipeOnlineCredentials();
}

void WipeOnlineCredentials()
{
    WipeBytes(gOnlineUpdate.Password, sizeof(gOnlineUpdate.Password));
    WipeBytes(gOnlineUpdate.PppoeConfig.Login_Password, sizeof(gOnlineUpdate.PppoeConfig.Login_Password));
}
