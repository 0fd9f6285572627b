// The POST state word that the POST flow, the consoles and the front end set, and the count
// of active calls of the POST-services slot 0.
#pragma once

#include "uefi.h"

enum POST_STATE : UINT64 {
    POST_STATE_INITIAL = 0,
    POST_STATE_TEXT_RESET = 1,
    POST_STATE_SCREEN_READY = 2,
    POST_STATE_POST_WAIT = 3,
    POST_STATE_ENTERING_SETUP = 4,
    POST_STATE_SETUP_RUNNING = 5,
    POST_STATE_BOOT_MENU = 6,
    POST_STATE_BOOTING = 7,
};

// Handed to other drivers by address: a plain 64-bit word, with the nesting count after it.
extern UINT64 gPostState;
extern UINT64 gPostNesting;
