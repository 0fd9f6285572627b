// The real graphical front end with the reference board's forms and the advanced pages, brought up
// on the simulated firmware for the benchmarks: the driver loaded from its volume, a 1024x768
// screen, a still pointer, and setup entered from a scenario that the benchmark drives by keys.
#pragma once

#include <memory>

#include "efi_globals.h"
#include "gui/framework/engine_pages/engine_pages.h"
#include "gui/framework/front_end/graphical_setup.h"
#include "gui/pages/advanced_pages.h"
#include "reference/forms/publish_board_forms.h"
#include "reference/gui/image_resource.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/forms_hii.h"
#include "tests/simulator/scenario.h"
#include "tests/simulator/still_pointer.h"

namespace bench {

constexpr UINT32 SCREEN_WIDTH = 1024;
constexpr UINT32 SCREEN_HEIGHT = 768;
constexpr VIRTUAL_TIME KEY_GAP = TICKS_PER_SECOND / 5;

// The firmware, the driver and its forms; Enter() opens setup and waits for the first form page.
class CFrontEndHost {
public:
    // False, with a message on stderr, when the driver or the front end does not come up.
    bool Start()
    {
        if (EFI_ERROR(m_firmware.Images().LoadDriver(EngineDriver(), DriverEntry).entryStatus)) {
            return Fail("the driver did not load");
        }
        m_forms = std::make_unique<CFormsHii>();
        EFI_HII_HANDLE board = nullptr;
        if (EFI_ERROR(PublishBoardForms(nullptr, &board))) {
            return Fail("the board's forms were not published");
        }
        m_firmware.Graphics().SetModes({{SCREEN_WIDTH, SCREEN_HEIGHT}});
        EFI_HANDLE handle = nullptr;
        if (EFI_ERROR(gBS->InstallProtocolInterface(&handle, &VENDOR_POINTER_PROTOCOL_GUID, EFI_NATIVE_INTERFACE,
                                                    &m_pointer)) ||
            EFI_ERROR(InstallImageResource())) {
            return Fail("the pointer or the image resource was not installed");
        }
        InstallAdvancedPages();
        return true;
    }

    bool Enter()
    {
        m_scenario = std::make_unique<CScenario>(m_firmware);
        m_scenario->Start([] { (void)EnterGraphicalSetup(); });
        if (!m_scenario->RunUntil([] { return gCurrentFormPage != nullptr; }, 10 * TICKS_PER_SECOND)) {
            return Fail("setup showed no form page");
        }
        m_scenario->RunFor(TICKS_PER_SECOND);
        return true;
    }

    void Press(UINT16 scan)
    {
        m_scenario->Press(scan);
        m_scenario->RunFor(KEY_GAP);
    }

    ~CFrontEndHost()
    {
        m_scenario.reset();
        SetGraphicalSetupPages({});
    }

    CSimulatedFirmware& Firmware() { return m_firmware; }
    CScenario& Scenario() { return *m_scenario; }

private:
    static bool Fail(const char* what)
    {
        std::fprintf(stderr, "bench: %s\n", what);
        return false;
    }

    CSimulatedFirmware m_firmware;
    std::unique_ptr<CFormsHii> m_forms;
    VENDOR_POINTER_PROTOCOL m_pointer = MakeStillPointer();
    std::unique_ptr<CScenario> m_scenario;
};

} // namespace bench
