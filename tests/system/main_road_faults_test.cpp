// The main road on a failing machine: a save from setup, a profile saved to a USB stick and a screen
// capture to one, with each allocation the road makes (the pool's, and every array whose size comes
// from outside) and each file write failing in turn. Nothing may crash or trip a sanitizer, the
// user is told how it went, a success is only told when it happened, and a file that was already on
// the stick is never lost.
//
// A short run fails every few allocations; VEXA_ROAD_FAULTS=all fails each one of them.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "engine/variables/variable_cache.h"
#include "gui/framework/hot_keys.h"
#include "gui/framework/page_tree/page_tree.h"
#include "gui/pages/dialogs/confirm_dialog.h"
#include "gui/pages/dialogs/text_input.h"
#include "gui/pages/extras/oc_profile.h"
#include "gui/pages/extras/oc_profile_page.h"
#include "gui/pages/extras/screen_capture.h"
#include "gui/widgets/leaves/text_item.h"
#include "platform/vendor/board_variables.h"
#include "reference/profile/oc_profile_file.h"
#include "tests/bench/front_end_host.h"
#include "tests/system/profile_item.h"
#include "vendor/setup_extension.h"

namespace {

constexpr UINTN BOOT_TIMEOUT_OFFSET = 3; // a byte of the reference board's "Setup"
constexpr UINT8 EDITED_TIMEOUT = 7;
constexpr uint32_t DIALOG_TEXT_ID = 0x1004;
constexpr VIRTUAL_TIME SAVE_TIMEOUT = 5 * TICKS_PER_SECOND;
constexpr VIRTUAL_TIME PAGE_TIMEOUT = 2 * TICKS_PER_SECOND;
// The short run's share of a road's operations: about this many, spread over all of them.
constexpr size_t SHORT_RUN_OPERATIONS = 12;
constexpr size_t SHORT_RUN_FIRST = 4;
constexpr size_t CAPTURE_FILE_BYTES = sizeof(CAPTURE_BMP_HEADER) + 4u * bench::SCREEN_WIDTH * bench::SCREEN_HEIGHT;

const std::u16string PROFILE_PATH = u"\\PROFILE1.CMO";
const std::vector<uint8_t> OLD_PROFILE = {'o', 'l', 'd', ' ', 'p', 'r', 'o', 'f', 'i', 'l', 'e'};
const std::u16string OTHER_PICTURE_PATH = u"\\OLD.BMP";
const std::vector<uint8_t> OTHER_PICTURE = {'B', 'M', 1, 2, 3, 4};

// What a road's child process found wrong; 0 when nothing.
enum ROAD_FAULT : int {
    ROAD_PASSED = 0,
    ROAD_DID_NOT_START,
    ROAD_NO_MESSAGE,
    ROAD_FALSE_SUCCESS,
    ROAD_LOST_DATA,
    ROAD_STUCK,
};

// What the user was told: whether a message box came up, and its text.
struct TOLD {
    bool Shown = false;
    std::u16string Text;
};

bool DialogShown()
{
    return GetLastShownPage() == gConfirmDialogPage && gConfirmDialogPage != nullptr;
}

TOLD Told()
{
    if (!DialogShown()) {
        return {};
    }
    GUI_NODE* node = FindNodeById(gConfirmDialogPage, DIALOG_TEXT_ID);
    return {true, node != nullptr && node->Widget != nullptr ? static_cast<CTextItem*>(node->Widget)->GetText() : u""};
}

bool Starts(const std::u16string& text, const std::u16string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

CMemoryVolume& Stick(bench::CFrontEndHost& host)
{
    return *host.Firmware().Files().Volumes().front();
}

// Answers the boxes that are open with Esc (No, where a box asks), leaves the profile page (it asks
// first: Yes) and leaves setup; whether setup ended.
constexpr int MAX_OPEN_BOXES = 4;
bool CloseAndLeave(bench::CFrontEndHost& host)
{
    for (int box = 0; box < MAX_OPEN_BOXES && !host.Scenario().Finished() && DialogShown(); ++box) {
        host.Press(SCAN_ESC);
    }
    if (!host.Scenario().Finished() && OcProfilePage() != nullptr && GetLastShownPage() == OcProfilePage()) {
        host.Press(SCAN_ESC);
        if (DialogShown()) {
            host.Press(CharKey(u'\r'));
        }
    }
    return host.Scenario().Finished() || host.Leave();
}

// One way along the main road: the stick made ready before the driver starts, the approach to where
// the faults begin, the walk from there (it keeps what the user was told), and the check of what is
// left.
struct ROAD {
    const char* Name;
    std::function<void(bench::CFrontEndHost&)> Prepare;
    std::function<void(bench::CFrontEndHost&)> Approach;
    std::function<void(bench::CFrontEndHost&, TOLD&)> Walk;
    std::function<ROAD_FAULT(bench::CFrontEndHost&, const TOLD&)> Check;
};

// Enter, change the boot timeout as its row would, F10 and the review's Ok.
ROAD SaveRoad()
{
    return {
        "save",
        [](bench::CFrontEndHost&) {},
        [](bench::CFrontEndHost& host) {
            EXPECT_EQ(WriteCacheValue(VARIABLE_SETUP, BOOT_TIMEOUT_OFFSET, sizeof(EDITED_TIMEOUT), &EDITED_TIMEOUT),
                      EFI_SUCCESS);
            host.Press(SCAN_F10);
        },
        [](bench::CFrontEndHost& host, TOLD& told) {
            host.Press(CharKey(u'\r'));
            (void)host.Scenario().RunUntil([&] { return host.Scenario().Finished() || DialogShown(); }, SAVE_TIMEOUT);
            told = Told();
        },
        [](bench::CFrontEndHost& host, const TOLD& told) {
            const auto stored = host.Firmware().Variables().Data(u"Setup", BOARD_SETUP_GUID);
            const bool edited = stored.has_value() && stored->size() > BOOT_TIMEOUT_OFFSET &&
                                (*stored)[BOOT_TIMEOUT_OFFSET] == EDITED_TIMEOUT;
            if (host.Scenario().Finished()) {
                return edited ? ROAD_PASSED : ROAD_FALSE_SUCCESS;
            }
            return told.Shown ? ROAD_PASSED : ROAD_NO_MESSAGE;
        },
    };
}

// The profile page, F2, a name that is already on the stick, Enter.
ROAD ProfileRoad()
{
    return {
        "profile",
        [](bench::CFrontEndHost& host) { host.Firmware().Files().AddUsbStick().WriteFile(PROFILE_PATH, OLD_PROFILE); },
        [](bench::CFrontEndHost& host) {
            SetHotKeyHandler(HOT_KEY_FAN_PAGE, ChooseProfileItem);
            host.Press(SCAN_F6);
            EXPECT_TRUE(host.Scenario().RunUntil([] { return GetLastShownPage() == OcProfilePage(); }, PAGE_TIMEOUT));
        },
        [](bench::CFrontEndHost& host, TOLD& told) {
            host.Press(SCAN_F2);
            host.Scenario().Type(u"PROFILE1");
            host.Press(CharKey(u'\r'));
            (void)host.Scenario().RunUntil([] { return DialogShown(); }, PAGE_TIMEOUT);
            told = Told();
        },
        [](bench::CFrontEndHost& host, const TOLD& told) {
            const auto file = Stick(host).ReadFile(PROFILE_PATH);
            if (!file.has_value() || file->empty()) {
                return ROAD_LOST_DATA;
            }
            if (!told.Shown) {
                return ROAD_NO_MESSAGE;
            }
            const bool saved = Starts(told.Text, u"BIOS settings saved");
            return saved && *file == OLD_PROFILE ? ROAD_FALSE_SUCCESS : ROAD_PASSED;
        },
    };
}

// F12, Enter on the first stick of the drive page.
ROAD CaptureRoad()
{
    return {
        "capture",
        [](bench::CFrontEndHost& host) {
            host.Firmware().Files().AddUsbStick().WriteFile(OTHER_PICTURE_PATH, OTHER_PICTURE);
        },
        [](bench::CFrontEndHost&) {},
        [](bench::CFrontEndHost& host, TOLD& told) {
            host.Press(SCAN_F12);
            (void)host.Scenario().RunUntil([] { return GetLastShownPage() == gScreenCapture.Page || DialogShown(); },
                                           PAGE_TIMEOUT);
            if (!DialogShown()) {
                host.Press(CharKey(u'\r'));
                (void)host.Scenario().RunUntil([] { return DialogShown(); }, PAGE_TIMEOUT);
            }
            told = Told();
        },
        [](bench::CFrontEndHost& host, const TOLD& told) {
            CMemoryVolume& stick = Stick(host);
            if (stick.ReadFile(OTHER_PICTURE_PATH) != OTHER_PICTURE) {
                return ROAD_LOST_DATA;
            }
            if (!told.Shown) {
                return ROAD_NO_MESSAGE;
            }
            // A picture on the stick is whole; a success is only told with one.
            size_t pictures = 0;
            for (const std::u16string& name : stick.List(u"\\")) {
                const auto file = stick.ReadFile(u"\\" + name);
                if (name == OTHER_PICTURE_PATH.substr(1) || !file.has_value()) {
                    continue;
                }
                if (file->size() != CAPTURE_FILE_BYTES) {
                    return ROAD_LOST_DATA;
                }
                ++pictures;
            }
            const bool success = told.Text.find(u".BMP") != std::u16string::npos;
            return success && pictures == 0 ? ROAD_FALSE_SUCCESS : ROAD_PASSED;
        },
    };
}

// What one run of a road came to: its ROAD_FAULT (128 and the signal when it crashed), and how many
// operations of each kind it made after its approach.
struct ROAD_RUN {
    int Status = ROAD_DID_NOT_START;
    std::array<size_t, FAULT_KIND_COUNT> Operations{};
};

// The road in a process of its own (the driver keeps global state for its life): the fault that
// `arm` plans begins after the approach.
ROAD_RUN RunRoad(const ROAD& road, const std::function<void(CFaultInjector&)>& arm)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> counts(std::tmpfile(), std::fclose);
    ROAD_RUN run;
    if (counts == nullptr) {
        return run;
    }
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int status = [&] {
            bench::CFrontEndHost host;
            if (!host.Start()) {
                return ROAD_DID_NOT_START;
            }
            road.Prepare(host);
            if (!host.Enter()) {
                return ROAD_DID_NOT_START;
            }
            road.Approach(host);
            CFaultInjector& faults = host.Firmware().Faults();
            std::array<size_t, FAULT_KIND_COUNT> before{};
            for (size_t kind = 0; kind < FAULT_KIND_COUNT; ++kind) {
                before[kind] = faults.Count(FAULT_KIND(kind));
            }
            arm(faults);
            TOLD told;
            road.Walk(host, told);
            for (size_t kind = 0; kind < FAULT_KIND_COUNT; ++kind) {
                const size_t made = faults.Count(FAULT_KIND(kind)) - before[kind];
                (void)std::fwrite(&made, sizeof(made), 1, counts.get());
            }
            const ROAD_FAULT fault = road.Check(host, told);
            faults.ClearAll();
            if (fault != ROAD_PASSED) {
                return fault;
            }
            return CloseAndLeave(host) ? ROAD_PASSED : ROAD_STUCK;
        }();
        std::fflush(nullptr);
        _exit(status);
    }
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::rewind(counts.get());
    (void)std::fread(run.Operations.data(), sizeof(size_t), FAULT_KIND_COUNT, counts.get());
    return run;
}

// How many operations of each kind the road makes when nothing fails.
std::array<size_t, FAULT_KIND_COUNT> OperationsOf(const ROAD& road)
{
    const ROAD_RUN run = RunRoad(road, [](CFaultInjector&) {});
    EXPECT_EQ(run.Status, ROAD_PASSED) << road.Name << " fails without faults";
    return run.Operations;
}

bool LongRun()
{
    const char* setting = std::getenv("VEXA_ROAD_FAULTS");
    return setting != nullptr && std::strcmp(setting, "all") == 0;
}

// Fails the road's operations of a kind one at a time: in a short run the first few (where a page
// is still being built), then every `stride`th.
void FailEachInTurn(const ROAD& road, FAULT_KIND kind, EFI_STATUS status, bool all)
{
    const size_t operations = OperationsOf(road)[size_t(kind)];
    ASSERT_GT(operations, 0U) << road.Name;
    std::printf("%s: %zu operations of kind %zu\n", road.Name, operations, size_t(kind));
    const size_t stride = all ? 1 : std::max<size_t>(1, operations / SHORT_RUN_OPERATIONS);
    for (size_t nth = 1; nth <= operations; nth += nth < SHORT_RUN_FIRST ? 1 : stride) {
        SCOPED_TRACE(std::string(road.Name) + ": operation " + std::to_string(nth) + " of " +
                     std::to_string(operations) + " fails");
        EXPECT_EQ(RunRoad(road, [&](CFaultInjector& faults) { faults.FailNth(kind, nth, status); }).Status,
                  ROAD_PASSED);
    }
}

} // namespace

TEST(MainRoadFaults, EachAllocationFailingInTurn)
{
    for (const ROAD& road : {SaveRoad(), ProfileRoad(), CaptureRoad()}) {
        FailEachInTurn(road, FAULT_KIND::Allocation, EFI_OUT_OF_RESOURCES, LongRun());
    }
}

TEST(MainRoadFaults, EachFileWriteFailingInTurn)
{
    for (const ROAD& road : {ProfileRoad(), CaptureRoad()}) {
        FailEachInTurn(road, FAULT_KIND::FileWrite, EFI_DEVICE_ERROR, true);
    }
}

// A text box whose page cannot be built asks nothing: what is typed afterwards, and an Ok, never
// reach the caller's buffer, which lives on the caller's stack only for the call.
TEST(MainRoadFaults, ATextBoxThatCannotBeBuiltKeepsNoHoldOnTheCallersBuffer)
{
    bench::CFrontEndHost host;
    ASSERT_TRUE(host.Start());
    ASSERT_TRUE(host.Enter());
    CFaultInjector& faults = host.Firmware().Faults();
    faults.FailWhen(FAULT_KIND::Allocation, [](const FAULT_SITE& site) { return site.name == u"new[]"; });
    CHAR16 buffer[OC_PROFILE_NAME_MAX + 1] = {u'A', 0};
    ShowTextInputBox(nullptr, 0, 0, buffer, OC_PROFILE_NAME_MAX);
    faults.ClearAll();
    EXPECT_GT(faults.Injected(FAULT_KIND::Allocation), 0U);
    EditTextInput(u'Z', 0);
    TextInputOk(nullptr, nullptr);
    EXPECT_EQ(std::u16string(buffer), u"A");
    EXPECT_TRUE(host.Leave());
}
