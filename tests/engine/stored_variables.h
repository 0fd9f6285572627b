// Variables written and read through the runtime services, as the driver sees them.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "efi_globals.h"
#include "engine/library/nvram.h"

inline void PutVariable(const CHAR16* name, const EFI_GUID& guid, const std::vector<UINT8>& value)
{
    ASSERT_EQ(gRT->SetVariable(name, &guid, EFI_VARIABLE_NV_BS_RT, value.size(), value.data()), EFI_SUCCESS);
}

// The variable's bytes; empty when it is not there.
inline std::vector<UINT8> StoredVariable(const CHAR16* name, const EFI_GUID& guid = EFI_GLOBAL_VARIABLE_GUID)
{
    UINTN size = 0;
    if (gRT->GetVariable(name, &guid, nullptr, &size, nullptr) != EFI_BUFFER_TOO_SMALL) {
        return {};
    }
    std::vector<UINT8> value(size);
    EXPECT_EQ(gRT->GetVariable(name, &guid, nullptr, &size, value.data()), EFI_SUCCESS);
    return value;
}
