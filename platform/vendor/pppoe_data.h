// The PPPoE session as other drivers of the platform see it: while a session is up, the
// board's network driver wraps every IPv4 frame in a PPPoE session header built from these
// values. The network client installs the record the first time a session comes up and clears
// the connected byte when the session ends.
#pragma once

#include <cstddef>

#include "uefi/base.h"

inline constexpr EFI_GUID VEXA_PPPOE_DATA_PROTOCOL_GUID = {
    0xA9ED37BF, 0x4A20, 0x469B, {0x86, 0xC2, 0xB9, 0x0F, 0xB6, 0xF3, 0xF7, 0xF4}};

#pragma pack(push, 1)
struct VEXA_PPPOE_DATA_PROTOCOL {
    UINT8 Connected;        // 1 while the session is up
    UINT8 ClientAddress[6]; // our MAC
    UINT8 ServerAddress[6]; // the access concentrator's MAC
    UINT8 Reserved;
    UINT16 EtherType; // 0x8864, as a little-endian number
    UINT8 VersionType;
    UINT8 Code;
    UINT8 SessionId[2]; // in wire order
    UINT16 PppProtocol; // 0x0021, as a little-endian number
};
#pragma pack(pop)
static_assert(sizeof(VEXA_PPPOE_DATA_PROTOCOL) == 22);
static_assert(offsetof(VEXA_PPPOE_DATA_PROTOCOL, EtherType) == 14);
static_assert(offsetof(VEXA_PPPOE_DATA_PROTOCOL, SessionId) == 18);
