// The download member of VEXA_DOWNLOAD_PROTOCOL: fetches the archive that the index named over
// the open HTTP connection, unpacks and checks its capsule on request, and on request copies
// the capsule to every USB stick under the entry's own name.
#pragma once

#include "update/net/net_client_protocols.h"

// EFI_NOT_READY before the front end stored the HTTP object; the fetch's status when the
// archive does not arrive whole; with unzip, the unpack's status, and data and size receive
// the capsule (empty on failure). The archive and the capsule stay in the HTTP object.
EFI_STATUS EFIAPI DownloadFile(VEXA_DOWNLOAD_PROTOCOL* self, const char* hostName, const char* path, UINT8 unzip,
                               UINT8 copyToUsb, void** data, UINT64* size);
