// The online update's road through the network client: making sure the firmware's network
// stack is enabled, bringing a connection up by DHCP, PPPoE or fixed addresses through the
// client's five protocols, fetching the board's update index, and downloading the newest
// capsule. The pages of the online update drive it and show what it reports; the result
// kinds name the panel text that a failure ends on.
#pragma once

#include <string>

#include "uefi/base.h"
#include "uefi/protocols/ip4.h"
#include "uefi/protocols/ip4_config.h"
#include "update/net/pppoe_client.h"

enum CONNECTION_MODE : UINT64 {
    CONNECTION_NONE = 0,
    CONNECTION_DHCP = 1,
    CONNECTION_PPPOE = 2,
    CONNECTION_FIXED = 3,
};

// What the result panel says.
enum ONLINE_RESULT : UINT8 {
    ONLINE_RESULT_NO_CONNECTION = 0, // "Connection Failed."
    ONLINE_RESULT_SERVICE = 1,       // "Connection Failed.", the client is taken down
    ONLINE_RESULT_NOT_FOUND = 2,     // "File not found!"
    ONLINE_RESULT_DOWNLOAD = 3,      // "File not found!" after a download
    ONLINE_RESULT_UP_TO_DATE = 4,    // ":)"
    ONLINE_RESULT_NONE = 0xFF,       // nothing to show: the step succeeded or its caller reports
};

inline constexpr size_t ONLINE_CREDENTIAL_CHARS = 256;
inline constexpr size_t ONLINE_OCTET_COUNT = 16; // station, mask, gateway, DNS server
inline constexpr size_t ONLINE_DOWNLOAD_PATH_CHARS = 99;
// The running firmware, "56" followed by "02".
inline constexpr UINT64 ONLINE_RUNNING_VERSION = 5602;
inline constexpr char ONLINE_BOARD_MODEL[] = "VORNI-M900K-L";

// A handle buffer of the firmware; freed by its owner.
struct ONLINE_HANDLES {
    UINTN Count = 0;
    EFI_HANDLE* Handles = nullptr;
};

struct ONLINE_UPDATE {
    UINT64 ConnectionMode = CONNECTION_NONE;
    bool NetworkUp = false;   // an earlier bring-up still stands
    UINT64 NetworkUpMode = 0; // the mode of that bring-up
    UINT8 AdapterIndex = 0;   // which of at most two adapters is used
    const char* ServerHost = nullptr;
    const char* IndexFolder = nullptr;
    // Written by the PPPoE and fixed-address panels' edit boxes.
    CHAR16 Account[ONLINE_CREDENTIAL_CHARS + 1] = {};
    CHAR16 Password[ONLINE_CREDENTIAL_CHARS + 1] = {};
    UINT16 Octets[ONLINE_OCTET_COUNT] = {};
    EFI_IP4_IPCONFIG_DATA IpConfig = {};
    EFI_IP4_ROUTE_TABLE FixedRoute = {};
    EFI_IPv4_ADDRESS Station = {};
    EFI_IPv4_ADDRESS Mask = {};
    EFI_IPv4_ADDRESS Gateway = {};
    EFI_IPv4_ADDRESS DnsServer = {};
    EFI_IPv4_ADDRESS PppoeLocal = {};
    EFI_IPv4_ADDRESS PppoeDns = {};
    PPPOE_CONFIG PppoeConfig = {};
    void* PppoeSession = nullptr;
    void* HttpObject = nullptr;
    ONLINE_HANDLES Cable, Pppoe, Dns, Http;
    char DownloadPath[ONLINE_DOWNLOAD_PATH_CHARS + 1] = {};
    std::u16string LatestName; // the archive the latest-firmware panel names
};
extern ONLINE_UPDATE gOnlineUpdate;

// True when the network stack is enabled. Otherwise askEnable() asks the user; on Yes the
// stack is switched on, the utility is asked to open after the reset, and the machine resets.
// A variable that cannot be read or written gives false and nothing is written.
bool EnsureNetworkStackEnabled(bool (*askEnable)());
// Picks the update server and index folder by the factory flag.
void ChooseUpdateServer();

// Installs the client's protocols and brings a connection up in gOnlineUpdate.ConnectionMode.
// result names the panel to show on failure (ONLINE_RESULT_NONE when there is none).
[[nodiscard]] EFI_STATUS BringUpNetwork(UINT8& result);
// Fixed addresses: the bring-up on adapter 0 and, with exactly two adapters, on adapter 1.
[[nodiscard]] EFI_STATUS BringUpFixedAddresses(UINT8& result);
// Fetches the index. ONLINE_RESULT_NONE when a newer release waits (DownloadPath and
// LatestName name it), otherwise the result to show.
[[nodiscard]] UINT8 FetchUpdateIndex();
// Downloads, unpacks and checks the latest capsule, and copies it to the USB sticks; data and
// size stay owned by the client.
[[nodiscard]] EFI_STATUS DownloadLatestCapsule(void** data, UINT64* size);
// What the result of the kind does to the client: kinds 1-3 take it down. Returns whether
// the network had been up.
bool TakeClientDownFor(UINT8 kind);
// Wipes the typed password and every copy of the credentials the front end holds.
void WipeOnlineCredentials();
// When the front end ends: those, and the copy a running session keeps for the peer's
// challenges (the session itself stays up).
void ForgetAllOnlineCredentials();
