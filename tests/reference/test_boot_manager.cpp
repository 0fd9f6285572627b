// The board's driver start and its boot manager on the simulated firmware.
#include <gtest/gtest.h>

#include <string>

#include "debug_console.h"
#include "efi_globals.h"
#include "reference/board_driver.h"
#include "reference/nvram/factory_settings.h"
#include "tests/simulator/simulated_firmware.h"
#include "vendor/board_boot_manager.h"
#include "vendor/hardware_access.h"
#include "vendor/post_services.h"

namespace {

// The machine under the board: only the debug console, whose lines it keeps.
struct DEBUG_MACHINE {
    // The board finds this by its GUID and calls through it. The functions behind it ignore the
    // protocol pointer they get and work on gMachine directly.
    VENDOR_HARDWARE_ACCESS_PROTOCOL Protocol;
    std::string Log;
};
DEBUG_MACHINE gMachine;

// The debug console takes one character per write, so appending each value rebuilds the text, line
// ends included. Writes to other ports are dropped.
void EFIAPI MachinePortWrite(VENDOR_HARDWARE_ACCESS_PROTOCOL*, UINT16 port, HARDWARE_ACCESS_WIDTH, UINT32 value)
{
    if (port == DEBUG_CONSOLE_PORT) {
        gMachine.Log.push_back(static_cast<char>(value));
    }
}

UINT32 EFIAPI MachinePortRead(VENDOR_HARDWARE_ACCESS_PROTOCOL*, UINT16, HARDWARE_ACCESS_WIDTH)
{
    // The same answer for each port and width, which lets a test recognise a read that was passed
    // on to the machine.
    return 0xFF;
}

int gPostRuns;
// What the fake flow returns. A test sets it to an error to see whether the boot manager hands the
// status on unchanged.
EFI_STATUS gPostResult;

EFI_STATUS EFIAPI FakeRunPostAndBootFlow()
{
    ++gPostRuns;
    return gPostResult;
}

class BoardStart : public testing::Test {
protected:
    void SetUp() override
    {
        // The simulated firmware brings its own hardware-access protocol. It has to go first, so
        // that the board finds gMachine under that GUID.
        mFirmware.Hardware().Uninstall();
        // gMachine and the counters below are globals that outlive a test, so each test has to
        // start them afresh.
        gMachine = {};
        gMachine.Protocol = {
            .Revision = VENDOR_HARDWARE_ACCESS_REVISION, .PortRead = MachinePortRead, .PortWrite = MachinePortWrite};
        EFI_HANDLE handle = nullptr;
        ASSERT_EQ(gBS->InstallProtocolInterface(&handle, &VENDOR_HARDWARE_ACCESS_PROTOCOL_GUID, EFI_NATIVE_INTERFACE,
                                                &gMachine.Protocol),
                  EFI_SUCCESS);
        gPostRuns = 0;
        gPostResult = EFI_SUCCESS;
    }

    // Left to the individual test, since one of them needs the services to be absent.
    void InstallPostServices()
    {
        mPostServices.RunPostAndBootFlow = FakeRunPostAndBootFlow;
        EFI_HANDLE handle = nullptr;
        ASSERT_EQ(gBS->InstallProtocolInterface(&handle, &ZUL_POST_SERVICES_PROTOCOL_GUID, EFI_NATIVE_INTERFACE,
                                                &mPostServices),
                  EFI_SUCCESS);
    }

    VENDOR_BOARD_BOOT_MANAGER_PROTOCOL* BootManager()
    {
        void* interface = nullptr;
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        // If the lookup fails, the test is marked as failed.
        EXPECT_EQ(gBS->LocateProtocol(&VENDOR_BOARD_BOOT_MANAGER_PROTOCOL_GUID, nullptr, &interface), EFI_SUCCESS);
        return static_cast<VENDOR_BOARD_BOOT_MANAGER_PROTOCOL*>(interface);
    }

    // Each line is found after the one before it.
    void ExpectLinesInOrder(std::initializer_list<const char*> lines)
    {
        size_t at = 0;
        for (const char* line : lines) {
            // The search starts where the previous line was found. With "board: settings kept" at
            // position 0, "board: ready" is found at 21; the other way round, the second search
            // would fail. The start is not moved past the match, so the lines given should differ.
            const size_t found = gMachine.Log.find(std::string(line) + "\n", at);
            ASSERT_NE(found, std::string::npos) << "missing \"" << line << "\" in:\n" << gMachine.Log;
            at = found;
        }
    }

    CSimulatedFirmware mFirmware;
    ZUL_POST_SERVICES_PROTOCOL mPostServices{};
};

TEST_F(BoardStart, ANewBoardIsSeededAndHandsOverToPost)
{
    ASSERT_EQ(StartReferenceBoard(gImageHandle), EFI_SUCCESS);
    ExpectLinesInOrder({"board: factory settings written", "board: ready"});
    // The log line alone is not proof: the variable must now exist in a store that began without
    // it.
    EXPECT_NE(mFirmware.Variables().Find(SETUP_VARIABLE, SETUP_VARIABLE_GUID), nullptr);

    // Installed only after the board has started, so the boot manager must look for the services
    // when it runs and not at the start.
    InstallPostServices();
    gPostResult = EFI_NOT_FOUND;
    // Armed here with 300 seconds, so that the missing deadline below shows that the boot manager
    // stopped it.
    ASSERT_EQ(gBS->SetWatchdogTimer(300, 0x10000, 0, nullptr), EFI_SUCCESS);
    VENDOR_BOARD_BOOT_MANAGER_PROTOCOL* manager = BootManager();
    // EFI_NOT_FOUND is the flow's own result passed through.
    EXPECT_EQ(manager->RunBootManager(manager), EFI_NOT_FOUND);

    EXPECT_EQ(gPostRuns, 1);
    EXPECT_FALSE(mFirmware.WatchdogDeadline());
    EXPECT_FALSE(mFirmware.Connects().empty());
    // The logged status is EFI_NOT_FOUND on a 64-bit machine: the error bit at the top plus 14,
    // which is 0xe.
    ExpectLinesInOrder({"board: boot manager started", "board: watchdog stopped", "board: controllers connected",
                        "board: post services found", "board: post and boot flow returned, status 800000000000000e"});
}

TEST_F(BoardStart, WithoutPostServicesTheBootManagerReturns)
{
    ASSERT_EQ(StartReferenceBoard(gImageHandle), EFI_SUCCESS);
    VENDOR_BOARD_BOOT_MANAGER_PROTOCOL* manager = BootManager();
    // Here the error comes from the boot manager itself: gPostResult is still EFI_SUCCESS, and the
    // fake flow is never run.
    EXPECT_EQ(manager->RunBootManager(manager), EFI_NOT_FOUND);
    EXPECT_EQ(gPostRuns, 0);
    ExpectLinesInOrder({"board: boot manager started", "board: no post services"});
}

TEST_F(BoardStart, TheBoardsHardwareTakesThePlaceOfTheMachines)
{
    ASSERT_EQ(StartReferenceBoard(gImageHandle), EFI_SUCCESS);
    void* interface = nullptr;
    ASSERT_EQ(gBS->LocateProtocol(&VENDOR_HARDWARE_ACCESS_PROTOCOL_GUID, nullptr, &interface), EFI_SUCCESS);
    // The lookup must now give the board's own protocol, although gMachine's was installed first.
    EXPECT_NE(interface, &gMachine.Protocol);
    // What the board does not model still reaches the machine.
    auto* board = static_cast<VENDOR_HARDWARE_ACCESS_PROTOCOL*>(interface);
    // 0xFF is what MachinePortRead answers, so the read has gone through the board to the machine
    // below.
    EXPECT_EQ(board->PortRead(board, 0x60, HardwareWidth8), 0xFFu);
    board->PortWrite(board, DEBUG_CONSOLE_PORT, HardwareWidth8, 'x');
    EXPECT_EQ(gMachine.Log.back(), 'x');
}

TEST_F(BoardStart, ASecondStartKeepsTheSettings)
{
    // Put in place before the start and at full size, so that the board takes it for existing
    // settings. The filler 0x11 makes any byte that was rewritten with another value stand out.
    mFirmware.Variables().Put(SETUP_VARIABLE, SETUP_VARIABLE_GUID, EFI_VARIABLE_NV_BS_RT,
                              std::vector<uint8_t>(SETUP_VARIABLE_SIZE, 0x11));
    ASSERT_EQ(StartReferenceBoard(gImageHandle), EFI_SUCCESS);
    ExpectLinesInOrder({"board: settings kept", "board: ready"});
    // Compares the whole variable; a missing one would fail too, as an empty optional never equals
    // a vector.
    EXPECT_EQ(mFirmware.Variables().Data(SETUP_VARIABLE, SETUP_VARIABLE_GUID),
              std::vector<uint8_t>(SETUP_VARIABLE_SIZE, 0x11));
}

} // namespace
