#include "update/net/net_client_settings.h"

NET_CLIENT_SETTINGS gNetClientSettings = NET_CLIENT_DEFAULT_SETTINGS;
NET_CLIENT_ADDRESSES gNetClientAddresses = {};
