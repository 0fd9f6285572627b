#include "reference/nvram/factory_settings.h"

#include <array>
#include <cstring>

#include "efi_globals.h"
#include "reference/nvram/global_variables.h"

namespace {

constexpr std::array<UINT8, SETUP_VARIABLE_SIZE> FACTORY_SETUP{};

constexpr ENGINE_SETTINGS_RECORD FACTORY_ENGINE_SETTINGS = {.PasswordData = {}, .QuietBoot = FACTORY_QUIET_BOOT};

constexpr BOARD_ITEM_CONTROL_RECORD FactoryBoardItems()
{
    BOARD_ITEM_CONTROL_RECORD items{};
    items.Items[BOARD_ITEM_PROMPT_LINE] = 1;
    return items;
}

constexpr BOARD_ITEM_CONTROL_RECORD FACTORY_BOARD_ITEMS = FactoryBoardItems();

template <typename T>
std::span<const UINT8> BytesOf(const T& value)
{
    return {reinterpret_cast<const UINT8*>(&value), sizeof(value)};
}

const std::array<FACTORY_VARIABLE, 5> FACTORY_VARIABLES = {{
    {PLATFORM_LANG_VARIABLE, &EFI_GLOBAL_VARIABLE_GUID, EFI_VARIABLE_NV_BS_RT, BytesOf(FACTORY_PLATFORM_LANG)},
    {TIMEOUT_VARIABLE, &EFI_GLOBAL_VARIABLE_GUID, EFI_VARIABLE_NV_BS_RT, BytesOf(FACTORY_POST_TIMEOUT)},
    // The password blocks are no business of the operating system: no runtime access.
    {ENGINE_SETTINGS_VARIABLE, &ENGINE_SETTINGS_VARIABLE_GUID, EFI_VARIABLE_NV_BS, BytesOf(FACTORY_ENGINE_SETTINGS)},
    {BOARD_ITEM_CONTROL_VARIABLE, &BOARD_ITEM_CONTROL_VARIABLE_GUID, EFI_VARIABLE_NV_BS_RT,
     BytesOf(FACTORY_BOARD_ITEMS)},
    {SETUP_VARIABLE, &SETUP_VARIABLE_GUID, EFI_VARIABLE_NV_BS_RT, BytesOf(FACTORY_SETUP)},
}};

bool VariableExists(const CHAR16* name, const EFI_GUID* guid)
{
    UINTN size = 0;
    const EFI_STATUS status = gRT->GetVariable(name, guid, nullptr, &size, nullptr);
    return status == EFI_BUFFER_TOO_SMALL || status == EFI_SUCCESS;
}

// A variable of the same name with other attributes must go before the write can succeed.
EFI_STATUS WriteFactoryVariable(const FACTORY_VARIABLE& variable)
{
    EFI_STATUS status = gRT->SetVariable(variable.Name, variable.Guid, variable.Attributes, variable.Value.size(),
                                         variable.Value.data());
    if (status != EFI_INVALID_PARAMETER || !VariableExists(variable.Name, variable.Guid)) {
        return status;
    }
    status = gRT->SetVariable(variable.Name, variable.Guid, 0, 0, nullptr);
    if (EFI_ERROR(status)) {
        return status;
    }
    return gRT->SetVariable(variable.Name, variable.Guid, variable.Attributes, variable.Value.size(),
                            variable.Value.data());
}

} // namespace

std::span<const FACTORY_VARIABLE> FactoryVariables()
{
    return FACTORY_VARIABLES;
}

EFI_STATUS SeedFactorySettings()
{
    if (VariableExists(SETUP_VARIABLE, &SETUP_VARIABLE_GUID)) {
        return EFI_ALREADY_STARTED;
    }
    for (const FACTORY_VARIABLE& variable : FACTORY_VARIABLES) {
        const EFI_STATUS status = WriteFactoryVariable(variable);
        if (EFI_ERROR(status)) {
            return status;
        }
    }
    return EFI_SUCCESS;
}
