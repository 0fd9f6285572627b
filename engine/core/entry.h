// The driver's entry after the image start-up, and the clean-up that releases the engine's
// state when start-up fails or before the platform boots.
#pragma once

#include "uefi.h"
#include "uefi/protocols/hii.h"

extern EFI_HII_HANDLE gEngineHiiHandle; // the driver's own package list; NULL when not registered
extern EFI_HANDLE gEngineHandle;        // carries the POST services, the form browser and the redraw protocol

extern EFI_HII_DATABASE_PROTOCOL* gHiiDatabase;
extern EFI_HII_STRING_PROTOCOL* gHiiString;
extern EFI_HII_FONT_PROTOCOL* gHiiFont;
extern EFI_HII_CONFIG_ROUTING_PROTOCOL* gHiiConfigRouting;

EFI_STATUS EFIAPI DriverEntry(EFI_HANDLE imageHandle, EFI_SYSTEM_TABLE* systemTable);

// Releases the engine's tables and caches and resets the text console; returns status unchanged.
EFI_STATUS EntryCleanup(EFI_STATUS status);

// The HII font, database and string protocols every call, config routing until found once.
EFI_STATUS LocateHiiProtocols();
