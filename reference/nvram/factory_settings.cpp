#include "reference/nvram/factory_settings.h"

#include <array>
#include <cstring>

#include "efi_globals.h"
#include "reference/nvram/global_variables.h"
#include "vendor/board_variables.h"

namespace {

constexpr std::array<UINT8, SETUP_VARIABLE_SIZE> FACTORY_SETUP{};

constexpr ENGINE_SETTINGS_RECORD FACTORY_ENGINE_SETTINGS = {.PasswordData = {}, .QuietBoot = FACTORY_QUIET_BOOT};

constexpr BOARD_ITEM_CONTROL_RECORD FactoryBoardItems()
{
    BOARD_ITEM_CONTROL_RECORD items{};
    items.Items[BOARD_ITEM_PROMPT_LINE] = 1;
    items.Items[BOARD_ITEM_ONLINE_UPDATE] = 1;
    return items;
}

constexpr BOARD_ITEM_CONTROL_RECORD FACTORY_BOARD_ITEMS = FactoryBoardItems();
constexpr NETWORK_STACK_RECORD FACTORY_NETWORK_STACK = {.Enabled = 1, .Reserved = {}};

// Both fans on automatic control with the standard curve. Per block: control, profile, two
// spare bytes, the lower speed limit, then the manual curve's points (T3, P3, T2 PWM/DC, P2
// PWM/DC, T1 PWM/DC, P1 PWM/DC in degrees and percent).
constexpr std::array<UINT8, DAX_FAN_SIZE> FACTORY_FAN_SETTINGS = {
    1, 0, 0, 0, 2, 70, 100, 55, 55, 60, 70, 40, 40, 30, 60, 0, 0, 0, // CPU fan, warned below 300 RPM
    1, 0, 0, 0, 1, 70, 100, 50, 50, 55, 70, 35, 35, 30, 60, 0, 0, 0, // chassis fan, below 200 RPM
};

// The standard curve of each fan and type (T0-T4 in degrees, P0-P3 as duties), then the
// degrees by which the second preset moves each point down and the third moves it up.
constexpr std::array<UINT8, DAX_FAN_CONFIG_SIZE> FACTORY_FAN_CURVES = {
    30, 45, 60, 70, 80, 60,  110, 170, 220, // CPU fan, pulse width
    30, 45, 60, 70, 80, 153, 170, 200, 230, // CPU fan, voltage
    30, 45, 55, 65, 75, 60,  100, 150, 200, // chassis fan, pulse width
    30, 45, 55, 65, 75, 153, 170, 200, 230, // chassis fan, voltage
    5,  5,  5,  5,  5,                      // pulse-width curves: steps down of the second preset
    5,  5,  5,  5,  5,                      // voltage curves
    10, 10, 8,  6,  5,                      // pulse-width curves: steps up of the third preset
    10, 10, 8,  6,  5,                      // voltage curves
};

// The tuning store of the standard preset: its switch (byte 20) on.
constexpr std::array<UINT8, OCMR_SETTINGS_SIZE> FactoryTuningStore()
{
    std::array<UINT8, OCMR_SETTINGS_SIZE> store{};
    store[OcmrTuningSwitch] = 1;
    return store;
}
constexpr std::array<UINT8, OCMR_SETTINGS_SIZE> FACTORY_TUNING_STORE = FactoryTuningStore();
constexpr std::array<UINT8, SECURE_BOOT_SETUP_SIZE> FACTORY_SECURE_BOOT_SETUP{};

template <typename T>
std::span<const UINT8> BytesOf(const T& value)
{
    return {reinterpret_cast<const UINT8*>(&value), sizeof(value)};
}

const std::array<FACTORY_VARIABLE, 10> FACTORY_VARIABLES = {{
    {PLATFORM_LANG_VARIABLE, &EFI_GLOBAL_VARIABLE_GUID, EFI_VARIABLE_NV_BS_RT, BytesOf(FACTORY_PLATFORM_LANG)},
    {TIMEOUT_VARIABLE, &EFI_GLOBAL_VARIABLE_GUID, EFI_VARIABLE_NV_BS_RT, BytesOf(FACTORY_POST_TIMEOUT)},
    // The password blocks are no business of the operating system: no runtime access.
    {ENGINE_SETTINGS_VARIABLE, &ENGINE_SETTINGS_VARIABLE_GUID, EFI_VARIABLE_NV_BS, BytesOf(FACTORY_ENGINE_SETTINGS)},
    {BOARD_ITEM_CONTROL_VARIABLE, &BOARD_ITEM_CONTROL_VARIABLE_GUID, EFI_VARIABLE_NV_BS_RT,
     BytesOf(FACTORY_BOARD_ITEMS)},
    {DAX_FAN_NAME, &BOARD_SETUP_GUID, EFI_VARIABLE_NV_BS_RT, BytesOf(FACTORY_FAN_SETTINGS)},
    {DAX_FAN_CONFIG_NAME, &BOARD_SETUP_GUID, EFI_VARIABLE_NV_BS_RT, BytesOf(FACTORY_FAN_CURVES)},
    {OCMR_SETTINGS_NAME, &OCMR_SETTINGS_GUID, EFI_VARIABLE_NV_BS_RT, BytesOf(FACTORY_TUNING_STORE)},
    {SECURE_BOOT_SETUP_NAME, &SECURE_BOOT_SETUP_GUID, EFI_VARIABLE_NV_BS_RT, BytesOf(FACTORY_SECURE_BOOT_SETUP)},
    {NETWORK_STACK_VARIABLE, &NETWORK_STACK_VARIABLE_GUID, EFI_VARIABLE_NV_BS_RT, BytesOf(FACTORY_NETWORK_STACK)},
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
