// The board's tablet pointer over a scripted USB tablet: reports become positions in the front
// end's range and state codes, wheel notches come one at a time, and stopping gives the tablet back.
#include <gtest/gtest.h>

#include "efi_globals.h"
#include "reference/gui/tablet_pointer.h"
#include "tests/simulator/simulated_firmware.h"
#include "uefi/protocols/usb_io.h"

namespace {

// The state behind the fake USB functions, which are plain functions and so reach it through the
// global gFake. Callback is set while a transfer runs and null otherwise; Starts and Cancels count
// the two kinds of call.
struct FAKE_TABLET {
    EFI_USB_IO_PROTOCOL Usb{};
    UINT8 InterfaceClass = 3;
    EFI_ASYNC_USB_TRANSFER_CALLBACK Callback = nullptr;
    int Starts = 0;
    int Cancels = 0;
};
FAKE_TABLET gFake;

EFI_STATUS EFIAPI GetInterface(EFI_USB_IO_PROTOCOL*, EFI_USB_INTERFACE_DESCRIPTOR* d)
{
    *d = {9, 4, 0, 0, 1, gFake.InterfaceClass, 0, 0, 0};
    return EFI_SUCCESS;
}
// Has a single endpoint, at index 0. Its address 0x81 is the one that AsyncTransfer expects to be
// called with.
EFI_STATUS EFIAPI GetEndpoint(EFI_USB_IO_PROTOCOL*, UINT8 index, EFI_USB_ENDPOINT_DESCRIPTOR* d)
{
    if (index != 0) {
        return EFI_NOT_FOUND;
    }
    *d = {7, 5, 0x81, 0x03, 8, 10};
    return EFI_SUCCESS;
}
// UEFI uses this one call both to start and to cancel a transfer, told apart by isNew.
EFI_STATUS EFIAPI AsyncTransfer(EFI_USB_IO_PROTOCOL*, UINT8 endpoint, BOOLEAN isNew, UINTN, UINTN,
                                EFI_ASYNC_USB_TRANSFER_CALLBACK callback, void*)
{
    EXPECT_EQ(endpoint, 0x81);
    if (isNew) {
        ++gFake.Starts;
        gFake.Callback = callback;
    } else {
        ++gFake.Cancels;
        gFake.Callback = nullptr;
    }
    return EFI_SUCCESS;
}

// Delivers one report straight into the driver's callback, with the positions low byte first:
// 0x4000 goes out as 00 40. A poll after PlugIn must have started the transfer, or there is no
// callback to call.
void Report(UINT8 buttons, UINT16 x, UINT16 y, INT8 wheel = 0)
{
    UINT8 bytes[6] = {buttons,
                      static_cast<UINT8>(x),
                      static_cast<UINT8>(x >> 8),
                      static_cast<UINT8>(y),
                      static_cast<UINT8>(y >> 8),
                      static_cast<UINT8>(wheel)};
    ASSERT_NE(gFake.Callback, nullptr);
    gFake.Callback(bytes, sizeof(bytes), nullptr, 0);
}

class CTabletPointerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The protocol lives for the driver's life; a tablet bound by an earlier test is given back.
        if (VENDOR_POINTER_PROTOCOL* earlier = TabletPointer()) {
            (void)earlier->Stop(earlier);
        }
        // Only now, after the earlier tablet was stopped: Stop cancels its transfer through the
        // function pointers in gFake, which this line clears.
        gFake = {};
        gFake.Usb.UsbGetInterfaceDescriptor = GetInterface;
        gFake.Usb.UsbGetEndpointDescriptor = GetEndpoint;
        gFake.Usb.UsbAsyncInterruptTransfer = AsyncTransfer;
        ASSERT_EQ(InstallTabletPointer(), EFI_SUCCESS);
        m_pointer = TabletPointer();
        ASSERT_NE(m_pointer, nullptr);
        ASSERT_EQ(m_pointer->SetRange(m_pointer, 0, 0, 1024, 768), EFI_SUCCESS);
    }

    // Only publishes the protocol. The pointer takes the tablet at its next Poll, which is why the
    // tests call Read before their first Report.
    void PlugIn()
    {
        EFI_HANDLE handle = nullptr;
        ASSERT_EQ(gBS->InstallProtocolInterface(&handle, &EFI_USB_IO_PROTOCOL_GUID, EFI_NATIVE_INTERFACE, &gFake.Usb),
                  EFI_SUCCESS);
    }

    // Polls, then reads (x, y, code).
    std::tuple<INT32, INT32, UINT32> Read()
    {
        (void)m_pointer->Poll(m_pointer);
        INT32 x = 0;
        INT32 y = 0;
        INT32 wheel = 0;
        // A value that no test expects, so a code that was never written shows up.
        UINT32 code = 99;
        EXPECT_EQ(m_pointer->GetPosition(m_pointer, &x, &y, &wheel), EFI_SUCCESS);
        EXPECT_EQ(m_pointer->GetStateCode(m_pointer, &code), EFI_SUCCESS);
        return {x, y, code};
    }

    CSimulatedFirmware m_firmware;
    VENDOR_POINTER_PROTOCOL* m_pointer = nullptr;
};

} // namespace

TEST_F(CTabletPointerTest, ReportsBecomePositionsInTheRangeAndButtonCodes)
{
    EXPECT_EQ(m_pointer->Poll(m_pointer), EFI_NOT_READY); // no tablet yet
    PlugIn();
    Read();
    EXPECT_EQ(gFake.Starts, 1);
    // The results fit a full scale of 0x8000: 0x4000 is half of 1024, or 512, and 0x2000 a quarter
    // of 768, or 192. The largest value, 0x7FFF, stays just inside the range at 1023.
    Report(0, 0x4000, 0x2000);
    EXPECT_EQ(Read(), std::make_tuple(512, 192, UINT32{POINTER_CODE_NONE}));
    Report(1, 0x7FFF, 0);
    EXPECT_EQ(Read(), std::make_tuple(1023, 0, UINT32{POINTER_CODE_PRIMARY_HELD}));
    Report(2, 0, 0);
    EXPECT_EQ(std::get<2>(Read()), UINT32{POINTER_CODE_SECONDARY_HELD});
    Report(4, 0, 0);
    EXPECT_EQ(std::get<2>(Read()), UINT32{POINTER_CODE_THIRD_ACTION});
}

TEST_F(CTabletPointerTest, WheelNotchesComeOneAtATimeWithARestBetween)
{
    PlugIn();
    Read();
    // Both reports arrive before the next read, and their notches add up: 2 - 1 leaves a single
    // one upwards, followed by rest.
    Report(0, 0, 0, 2);
    Report(0, 0, 0, -1);
    std::vector<UINT32> codes;
    for (int i = 0; i < 4; ++i) {
        codes.push_back(std::get<2>(Read()));
    }
    EXPECT_EQ(codes,
              (std::vector<UINT32>{POINTER_CODE_WHEEL_UP, POINTER_CODE_NONE, POINTER_CODE_NONE, POINTER_CODE_NONE}));
}

TEST_F(CTabletPointerTest, StopGivesTheTabletBackAndKeyboardsAreNotTablets)
{
    gFake.InterfaceClass = 9;
    PlugIn();
    EXPECT_EQ(m_pointer->Poll(m_pointer), EFI_NOT_READY);
    // The same device, still installed, now reports the accepted class, and the next poll takes it
    // without a new PlugIn.
    gFake.InterfaceClass = 3;
    Read();
    ASSERT_EQ(m_pointer->Stop(m_pointer), EFI_SUCCESS);
    EXPECT_EQ(gFake.Cancels, 1);
    // Stop does not end the pointer's use: this poll finds the tablet again and starts a second
    // transfer.
    Read();
    EXPECT_EQ(gFake.Starts, 2);
    // The minimum x of 10 lies above the maximum of 5, so the range is refused.
    EXPECT_EQ(m_pointer->SetRange(m_pointer, 10, 0, 5, 0), EFI_INVALID_PARAMETER);
}
