// Where the online update looks: the update server's host name, the host of the index-only
// query, and the resolver to fall back on when the network's own stays silent. They are
// settings of the board: the defaults below are reserved example names and an address of the
// documentation test network, so an unconfigured build never talks to a real server.
#pragma once

#include "uefi/base.h"
#include "uefi/protocols/simple_network.h"

struct NET_CLIENT_SETTINGS {
    const char* updateHost; // the board maker's server; the factory flag may pick the other
    const char* indexHost;
    EFI_IPv4_ADDRESS fallbackResolver;
    const char* alternateUpdateHost;
};

inline constexpr NET_CLIENT_SETTINGS NET_CLIENT_DEFAULT_SETTINGS = {
    "update.example.com",
    "index.update.test",
    {{192, 0, 2, 53}},
    "update.example.org",
};

// The board may replace them before the first bring-up.
extern NET_CLIENT_SETTINGS gNetClientSettings;

// Addresses shared by the transports: the front end sets the resolver and the local address
// before a bring-up; the resolver writes the remote address that the HTTP client connects to.
struct NET_CLIENT_ADDRESSES {
    EFI_IPv4_ADDRESS dnsServer;
    EFI_IPv4_ADDRESS localAddress;
    EFI_IPv4_ADDRESS remoteAddress;
};
extern NET_CLIENT_ADDRESSES gNetClientAddresses;
