// The network client's five protocols, installed together on one handle of their own the first
// time the online update brings a connection up, and opened by this driver. The front end
// reaches the client only through the interfaces recorded here.
#pragma once

#include "update/net/net_client_protocols.h"

struct NET_CLIENT_INTERFACES {
    VEXA_CABLE_PROTOCOL* cable;
    VEXA_PPPOE_PROTOCOL* pppoe;
    VEXA_DNS_PROTOCOL* dns;
    VEXA_HTTP_PROTOCOL* http;
    VEXA_DOWNLOAD_PROTOCOL* download;
};

// NULL until the first installation.
extern EFI_HANDLE gNetClientHandle;
extern NET_CLIENT_INTERFACES gNetClient;

// Installs (the first time) and opens the five protocols; returns the status of the last
// open. A later call finds them installed and opened, and the first interfaces stay in use.
EFI_STATUS InstallNetClientProtocols();
