#include "post/boot/platform_errors.h"

#include <array>

#include "efi_globals.h"
#include "post/boot/boot_flow.h"
#include "post/console/post_screen.h"
#include "post/logo/boot_logo.h"

namespace {

inline constexpr EFI_GUID BOOT_FLOW_GUID = {
    0xEF152FB4, 0x7B2F, 0x427D, {0xBD, 0xB4, 0x7E, 0x0A, 0x05, 0x82, 0x6E, 0x64}};
inline constexpr CHAR16 BOOT_FLOW_NAME[] = u"BootFlow";
inline constexpr EFI_GUID SETUP_GUID = {0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};
inline constexpr CHAR16 SETUP_NAME[] = u"Setup";
inline constexpr EFI_GUID CMOS_FAIL_GUID = {
    0xC89DC9C7, 0x5105, 0x472C, {0xA7, 0x43, 0xB1, 0x62, 0x1E, 0x14, 0x2B, 0x41}};
inline constexpr CHAR16 CMOS_FAIL_NAME[] = u"CMOSfailflag";

// The platform's setup variable: only these bytes matter to the error check.
constexpr size_t SETUP_SIZE = 459;
constexpr size_t SETUP_ERROR_CHECK_ON = 4;
constexpr size_t SETUP_ERROR_CHECK_MODE = 5;
constexpr UINT8 ERROR_CHECK_MODE_IGNORED = 2;
constexpr size_t SETUP_LAST_EVENT = 367;
constexpr size_t SETUP_LAST_EVENT_PENDING = 368;
constexpr UINT8 LAST_EVENT_CONFIGURATION_LOST = 11;
constexpr size_t CMOS_FAIL_MARK = 1;

UINT32 ReadBootFlow()
{
    UINT32 flow = 0;
    UINTN size = sizeof(flow);
    if (EFI_ERROR(gRT->GetVariable(BOOT_FLOW_NAME, &BOOT_FLOW_GUID, nullptr, &size, &flow)) || size != sizeof(flow)) {
        return BOOT_FLOW_NORMAL;
    }
    return flow;
}

// The fast flow reads the platform's setup variable; outside it the bytes stay zero.
void RefreshMarks(PLATFORM_POST_ERROR_PROTOCOL& errors, std::array<UINT8, SETUP_SIZE>& setup)
{
    if (ReadBootFlow() != BOOT_FLOW_FIRST_OPTION) {
        if (errors.Refresh != nullptr) {
            (void)errors.Refresh();
        }
        return;
    }
    UINTN size = setup.size();
    if (!EFI_ERROR(gRT->GetVariable(SETUP_NAME, &SETUP_GUID, nullptr, &size, setup.data())) &&
        setup[SETUP_ERROR_CHECK_ON] != 0 && setup[SETUP_ERROR_CHECK_MODE] != ERROR_CHECK_MODE_IGNORED &&
        errors.Refresh != nullptr) {
        (void)errors.Refresh();
    }
    errors.ErrorMark = 0; // the fast flow never stops for the first kind of error
}

void ClearCmosFailMark()
{
    std::array<UINT8, 2> flag{};
    UINTN size = flag.size();
    if (EFI_ERROR(gRT->GetVariable(CMOS_FAIL_NAME, &CMOS_FAIL_GUID, nullptr, &size, flag.data())) ||
        size != flag.size() || flag[CMOS_FAIL_MARK] != 1) {
        return;
    }
    flag[CMOS_FAIL_MARK] = 0;
    // Told once: a lost write only means the user is told again at the next POST.
    (void)gRT->SetVariable(CMOS_FAIL_NAME, &CMOS_FAIL_GUID, EFI_VARIABLE_NV_BS_RT, flag.size(), flag.data());
}

} // namespace

void CheckPlatformPostErrors()
{
    void* interface = nullptr;
    if (EFI_ERROR(gBS->LocateProtocol(&PLATFORM_POST_ERROR_PROTOCOL_GUID, nullptr, &interface)) ||
        interface == nullptr) {
        return;
    }
    auto& errors = *static_cast<PLATFORM_POST_ERROR_PROTOCOL*>(interface);
    std::array<UINT8, SETUP_SIZE> setup{};
    RefreshMarks(errors, setup);

    void* policyInterface = nullptr;
    if (EFI_ERROR(gBS->LocateProtocol(&PLATFORM_POST_ERROR_POLICY_PROTOCOL_GUID, nullptr, &policyInterface)) ||
        policyInterface == nullptr) {
        return;
    }
    auto* policy = static_cast<PLATFORM_POST_ERROR_POLICY_PROTOCOL*>(policyInterface);
    const bool marked =
        errors.ErrorMark == 1 || errors.SecondErrorMark == 1 ||
        (setup[SETUP_LAST_EVENT_PENDING] == 1 && setup[SETUP_LAST_EVENT] == LAST_EVENT_CONFIGURATION_LOST);
    if (policy->ShouldReport == nullptr || EFI_ERROR(policy->ShouldReport(&errors)) || !marked ||
        errors.Ask == nullptr) {
        return;
    }
    ClearGraphicsScreen();
    InvalidateBootLogoTable();
    UINT8 answer = 0;
    if (errors.Ask(&answer) == POST_ERROR_ENTER_SETUP || answer == 1) {
        gEnterSetupRequested = 1;
        gBootFlow = BOOT_FLOW_NORMAL;
        UINT32 flow = gBootFlow;
        (void)gRT->SetVariable(BOOT_FLOW_NAME, &BOOT_FLOW_GUID, EFI_VARIABLE_BOOTSERVICE_ACCESS, sizeof(flow), &flow);
    }
    ClearCmosFailMark();
}
