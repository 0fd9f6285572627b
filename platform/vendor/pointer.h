// The vendor pointer protocol: the board's absolute pointer (a tablet or a mouse scaled to the
// screen) as the graphical front end reads it. A flat table of 21 members, numbered from 0; callers
// that wrap the protocol copy the table and replace single members, so the order is fixed. The
// protocol draws no cursor of its own: its cursor state only tells it what the front end shows.
#pragma once

#include "uefi.h"

inline constexpr EFI_GUID VENDOR_POINTER_PROTOCOL_GUID = {
    0xC7A7030C, 0xC3D8, 0x45EE, {0xBE, 0xD9, 0x5D, 0x9E, 0x76, 0x76, 0x29, 0x53}};

// State codes of GetStateCode. An unchanged state is not reported twice, so the wheel codes fall
// back to POINTER_CODE_NONE between notches.
enum VENDOR_POINTER_CODE : UINT32 {
    POINTER_CODE_NONE = 0,
    POINTER_CODE_SECONDARY_HELD = 1,
    POINTER_CODE_THIRD_ACTION = 4,
    POINTER_CODE_PRIMARY_HELD = 6,
    POINTER_CODE_WHEEL_UP = 7,
    POINTER_CODE_WHEEL_DOWN = 10,
};

enum VENDOR_POINTER_CURSOR : UINT32 {
    POINTER_CURSOR_HIDDEN = 0,
    POINTER_CURSOR_NORMAL = 2,
};

// The report mode that the front end selects while it runs.
constexpr UINT32 POINTER_REPORT_ABSOLUTE = 3;

struct VENDOR_POINTER_PROTOCOL;
using VENDOR_POINTER_CALL = EFI_STATUS(EFIAPI*)(VENDOR_POINTER_PROTOCOL* self);

struct VENDOR_POINTER_PROTOCOL {
    VENDOR_POINTER_CALL Reset; // 0
    VENDOR_POINTER_CALL Poll;  // 1
    EFI_STATUS(EFIAPI* SetRange)(VENDOR_POINTER_PROTOCOL* self, INT32 left, INT32 top, INT32 right,
                                 INT32 bottom);                                                       // 2
    VENDOR_POINTER_CALL Resume;                                                                       // 3
    VENDOR_POINTER_CALL Pause;                                                                        // 4
    VENDOR_POINTER_CALL Reserved5;                                                                    // 5
    EFI_STATUS(EFIAPI* GetPosition)(VENDOR_POINTER_PROTOCOL* self, INT32* x, INT32* y, INT32* wheel); // 6
    VENDOR_POINTER_CALL Reserved7;                                                                    // 7
    EFI_STATUS(EFIAPI* SetReportMode)(VENDOR_POINTER_PROTOCOL* self, UINT32 mode);                    // 8
    EFI_STATUS(EFIAPI* GetStateCode)(VENDOR_POINTER_PROTOCOL* self, UINT32* code);                    // 9
    VENDOR_POINTER_CALL Reserved10;                                                                   // 10
    VENDOR_POINTER_CALL Reserved11;                                                                   // 11
    VENDOR_POINTER_CALL Stop;                                                                         // 12
    VENDOR_POINTER_CALL Reserved13;                                                                   // 13
    VENDOR_POINTER_CALL Reserved14;                                                                   // 14
    VENDOR_POINTER_CALL Reserved15;                                                                   // 15
    EFI_STATUS(EFIAPI* SetCursorState)(VENDOR_POINTER_PROTOCOL* self, UINT32 state);                  // 16
    VENDOR_POINTER_CALL Reserved17;                                                                   // 17
    VENDOR_POINTER_CALL Reserved18;                                                                   // 18
    EFI_STATUS(EFIAPI* GetBusy)(VENDOR_POINTER_PROTOCOL* self, BOOLEAN* busy);                        // 19
    // Once per pass of the front end's main loop, with the front end's pointer wrapper.
    EFI_STATUS(EFIAPI* Service)(VENDOR_POINTER_PROTOCOL* self, VOID* device); // 20
};
constexpr size_t VENDOR_POINTER_SLOTS = 21;
static_assert(sizeof(VENDOR_POINTER_PROTOCOL) == VENDOR_POINTER_SLOTS * sizeof(void*));
static_assert(offsetof(VENDOR_POINTER_PROTOCOL, GetPosition) == 6 * sizeof(void*));
static_assert(offsetof(VENDOR_POINTER_PROTOCOL, GetStateCode) == 9 * sizeof(void*));
static_assert(offsetof(VENDOR_POINTER_PROTOCOL, SetCursorState) == 16 * sizeof(void*));
static_assert(offsetof(VENDOR_POINTER_PROTOCOL, Service) == 20 * sizeof(void*));
