// The platform's password-check policy: a record that another driver publishes to say whether
// the user password is asked at POST. Only its two flag bytes are read here.
#pragma once

#include "uefi/base.h"

inline constexpr EFI_GUID PASSWORD_CHECK_POLICY_PROTOCOL_GUID = {
    0x0302CB4F, 0xAF05, 0x4A16, {0x99, 0xA9, 0x31, 0xAD, 0xCF, 0x87, 0x08, 0x90}};

struct PASSWORD_CHECK_POLICY {
    UINT8 CheckEnabled; // 0 asks for the password
    UINT8 Reserved[68];
    UINT8 AlwaysAsk; // 1 asks for the password
};
static_assert(sizeof(PASSWORD_CHECK_POLICY) == 70);
static_assert(offsetof(PASSWORD_CHECK_POLICY, AlwaysAsk) == 0x45);

constexpr UINT8 PASSWORD_POLICY_ALWAYS_ASK = 1;
