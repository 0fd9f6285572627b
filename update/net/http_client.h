// The HTTP client behind VEXA_HTTP_PROTOCOL: one TCP connection to port 80 of the address the
// resolver found, over the firmware's TCPv4 service, serving the index request and then the
// download. Every wait has a limit: the connect, each send, and each segment of a reply (an
// idle limit, so a slow but moving transfer goes on while a stalled one ends). A reply is
// taken by the bounded reader of http_message.h; a failure cancels what is pending.
#pragma once

#include <memory>

#include "update/net/archive_unpack.h"
#include "update/net/net_client_protocols.h"
#include "update/net/net_wait.h"
#include "update/net/update_index.h"

inline constexpr UINT64 HTTP_CONNECT_LIMIT = 15 * NET_TICKS_PER_SECOND;
inline constexpr UINT64 HTTP_SEND_LIMIT = 15 * NET_TICKS_PER_SECOND;
inline constexpr UINT64 HTTP_IDLE_LIMIT = 15 * NET_TICKS_PER_SECOND;
// The whole reply, however its bytes trickle in: the largest archive at about 56 KiB/s.
inline constexpr UINT64 HTTP_TRANSFER_LIMIT = 600 * NET_TICKS_PER_SECOND;
inline constexpr UINT64 HTTP_INDEX_MAX_BYTES = 64 * 1024;
inline constexpr UINT64 HTTP_ARCHIVE_MAX_BYTES = 32 * 1024 * 1024;
inline constexpr size_t HTTP_SEGMENT_BYTES = 4096;

EFI_STATUS EFIAPI HttpDeviceHandle(VEXA_HTTP_PROTOCOL* self, UINTN* count, EFI_HANDLE** handles);
EFI_STATUS EFIAPI HttpInit(VEXA_HTTP_PROTOCOL* self, void** httpObject, EFI_IPv4_ADDRESS* stationAddress,
                           EFI_IPv4_ADDRESS* subnetMask);
EFI_STATUS EFIAPI HttpConnect(VEXA_HTTP_PROTOCOL* self, EFI_HANDLE deviceHandle, EFI_IP4_IPCONFIG_DATA* ipConfig,
                              void* httpObject);
// Fetches and parses the index into the object (see HttpIndexOf).
EFI_STATUS EFIAPI HttpGetIndex(VEXA_HTTP_PROTOCOL* self, void* httpObject, const char* hostName, const char* path);
EFI_STATUS EFIAPI HttpDisconnect(VEXA_HTTP_PROTOCOL* self, void* httpObject);

// One GET on the open connection: EFI_SUCCESS with the whole body (at most maxBytes);
// EFI_INVALID_PARAMETER for a path or host that cannot go into a request; EFI_PROTOCOL_ERROR
// for a reply that is not 200 with an identity body of a declared length within the cap;
// EFI_TIMEOUT when the peer stalls; EFI_CONNECTION_FIN when it closes before the end.
// refusedRequestTrace is the trace line (a fixed text) of a request that cannot be built.
EFI_STATUS HttpFetch(void* httpObject, const char* hostName, const char* path, UINT64 maxBytes,
                     std::unique_ptr<UINT8[]>& body, UINT64& size,
                     const char* refusedRequestTrace = "HTTP_GET cmd fail\n");
// What the last download left in the object: the archive as received and its capsule.
struct HTTP_DOWNLOAD {
    std::unique_ptr<UINT8[]> Archive;
    UINT64 ArchiveSize = 0;
    UNPACKED_CAPSULE Capsule;
};
// NULL for a NULL object.
HTTP_DOWNLOAD* HttpDownloadOf(void* httpObject);

// Ends the connection if it is open and frees the object.
void HttpReleaseObject(void* httpObject);
// The index read by the last successful HttpGetIndex; NULL before one.
const UPDATE_INDEX* HttpIndexOf(const void* httpObject);

// The running transfer's declared length and bytes so far; both 0 when none runs.
EFI_STATUS EFIAPI HttpGetDownloadProgress(VEXA_DOWNLOAD_PROTOCOL* self, UINT64* total, UINT64* received);
