// The real graphical front end with the reference board's forms and the advanced pages, brought up
// on the simulated firmware for the benchmarks and the system tests: the driver loaded from its volume, a 1024x768
// screen, a pointer that the caller moves, and setup entered from a scenario that it drives by keys.
#pragma once

#include <functional>
#include <memory>

#include "efi_globals.h"
#include "gui/framework/engine_pages/engine_pages.h"
#include "gui/framework/front_end/graphical_setup.h"
#include "gui/framework/page_tree/page_tree.h"
#include "gui/framework/widget.h"
#include "gui/pages/advanced_pages.h"
#include "gui/pages/board/front_page.h"
#include "gui/pages/dialogs/confirm_dialog.h"
#include "reference/forms/publish_board_forms.h"
#include "reference/gui/image_resource.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/forms_hii.h"
#include "tests/simulator/scenario.h"
#include "vendor/pointer.h"

namespace bench {

constexpr UINT32 SCREEN_WIDTH = 1024;
constexpr UINT32 SCREEN_HEIGHT = 768;
constexpr VIRTUAL_TIME KEY_GAP = TICKS_PER_SECOND / 5;
constexpr VIRTUAL_TIME POINTER_GAP = TICKS_PER_SECOND / 20;
// Enough Esc presses to close any popup and climb out of any submenu.
constexpr int MAX_ESCAPES = 8;
constexpr int MAX_PANEL_MOVES = 5; // the front page has five panels

// The board's absolute pointer, moved and pressed by the benchmark or test: it starts in the top
// right corner, away from the rows, so that it hovers over nothing.
struct MOVABLE_POINTER {
    VENDOR_POINTER_PROTOCOL Protocol; // first: the protocol's calls find the rest from it
    INT32 X = 1000;
    INT32 Y = 10;
    UINT32 Code = POINTER_CODE_NONE;
};

inline MOVABLE_POINTER& PointerOf(VENDOR_POINTER_PROTOCOL* self)
{
    return *reinterpret_cast<MOVABLE_POINTER*>(self);
}
inline EFI_STATUS EFIAPI Succeed(VENDOR_POINTER_PROTOCOL*)
{
    return EFI_SUCCESS;
}
inline EFI_STATUS EFIAPI SetRange(VENDOR_POINTER_PROTOCOL*, INT32, INT32, INT32, INT32)
{
    return EFI_SUCCESS;
}
inline EFI_STATUS EFIAPI SetValue(VENDOR_POINTER_PROTOCOL*, UINT32)
{
    return EFI_SUCCESS;
}
inline EFI_STATUS EFIAPI Position(VENDOR_POINTER_PROTOCOL* self, INT32* x, INT32* y, INT32* wheel)
{
    *x = PointerOf(self).X;
    *y = PointerOf(self).Y;
    *wheel = 0;
    return EFI_SUCCESS;
}
inline EFI_STATUS EFIAPI StateCode(VENDOR_POINTER_PROTOCOL* self, UINT32* code)
{
    *code = PointerOf(self).Code;
    return EFI_SUCCESS;
}
inline EFI_STATUS EFIAPI Service(VENDOR_POINTER_PROTOCOL*, VOID*)
{
    return EFI_SUCCESS;
}

inline MOVABLE_POINTER MakePointer()
{
    MOVABLE_POINTER pointer{};
    VENDOR_POINTER_PROTOCOL& p = pointer.Protocol;
    p.Reset = p.Poll = p.Resume = p.Pause = p.Stop = Succeed;
    p.SetRange = SetRange;
    p.GetPosition = Position;
    p.SetReportMode = p.SetCursorState = SetValue;
    p.GetStateCode = StateCode;
    p.Service = Service;
    return pointer;
}

// The firmware, the driver and its forms; Enter() opens setup and waits for the first form page.
class CFrontEndHost {
public:
    CFrontEndHost() = default;
    // A machine that boots again on the variable store of an earlier run.
    explicit CFrontEndHost(std::shared_ptr<CVariableStore> store) : m_firmware(std::move(store)) {}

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
                                                    &m_pointer.Protocol)) ||
            EFI_ERROR(InstallImageResource())) {
            return Fail("the pointer or the image resource was not installed");
        }
        InstallAdvancedPages();
        return true;
    }

    // `entry` runs on the driver's thread and calls EnterGraphicalSetup (a benchmark wraps it).
    bool Enter(std::function<void()> entry = [] { (void)EnterGraphicalSetup(); })
    {
        // One scenario at a time drives the firmware: the last one's end clears the idle hook.
        m_scenario.reset();
        m_scenario = std::make_unique<CScenario>(m_firmware);
        m_scenario->Start(std::move(entry));
        if (!m_scenario->RunUntil([] { return gCurrentFormPage != nullptr; }, 10 * TICKS_PER_SECOND)) {
            return Fail("setup showed no form page");
        }
        m_scenario->RunFor(TICKS_PER_SECOND);
        return true;
    }

    // A key, and the time the user takes before the next.
    void Press(const SIM_KEY& key, VIRTUAL_TIME gap = KEY_GAP)
    {
        m_scenario->Press(key);
        m_scenario->RunFor(gap);
    }
    void Press(UINT16 scan) { Press(ScanKey(scan)); }
    void Press(CHAR16 character) { Press(CharKey(character)); }

    // The pointer at (x, y) with the state code given (POINTER_CODE_NONE: no button), read on the
    // front end's next pass.
    void Point(INT32 x, INT32 y, UINT32 code = POINTER_CODE_NONE, VIRTUAL_TIME gap = POINTER_GAP)
    {
        m_pointer.X = x;
        m_pointer.Y = y;
        m_pointer.Code = code;
        m_scenario->RunFor(gap);
    }

    // A click of the primary button in the middle of an element on the screen.
    void Click(const CElement& element)
    {
        const INT32 x = element.GetScreenX() + element.GetWidth() / 2;
        const INT32 y = element.GetScreenY() + element.GetHeight() / 2;
        Point(x, y);
        Point(x, y, POINTER_CODE_PRIMARY_HELD);
        Point(x, y);
    }

    // Whether the confirm dialog asks its question (Esc on a tab's form asks "Quit without saving?").
    static bool Asks() { return GetLastShownPage() == gConfirmDialogPage && gConfirmDialogPage != nullptr; }

    // Ends the visit as a user leaves without saving: Esc until the question comes (the first ones
    // close what is open), and Enter takes the dialog's Ok. False when setup is still shown after that.
    bool Leave()
    {
        for (int esc = 0; esc < MAX_ESCAPES && !Asks(); ++esc) {
            Press(SCAN_ESC);
        }
        Press(CharKey(u'\r'));
        // Leaving without saving lands on the front page, whose Continue goes on to boot.
        const auto finished = [this] { return m_scenario->Finished(); };
        if (!m_scenario->RunUntil(finished, TICKS_PER_SECOND) && GetLastShownPage() == gFrontPage) {
            GUI_NODE* next = FindNodeById(gFrontPage, FRONT_PAGE_CONTINUE_ID);
            for (int move = 0;
                 move < MAX_PANEL_MOVES && next != nullptr && next->Widget != nullptr && !next->Widget->IsFocused();
                 ++move) {
                Press(SCAN_RIGHT);
            }
            Press(CharKey(u'\r'));
        }
        return m_scenario->RunUntil(finished, 5 * TICKS_PER_SECOND);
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
    MOVABLE_POINTER m_pointer = MakePointer();
    std::unique_ptr<CScenario> m_scenario;
};

} // namespace bench
