// Driver health on the simulated firmware: a fake driver reports the health of one controller
// and its children, with messages; the rows read as the page shows them, the count lands in
// "DrvHealthCtrlCnt", and a controller row repairs, asks or leaves the machine running.
#include "engine/health/driver_health.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "efi_globals.h"
#include "tests/engine/engine_fixture.h"
#include "uefi/protocols/component_name.h"
#include "vendor/post_services.h"

namespace {

// What the fake driver answers, and what it was asked.
struct FAKE_HEALTH {
    EFI_HANDLE Controller = nullptr;
    std::vector<EFI_HANDLE> Children;
    EFI_STATUS DriverResult = EFI_SUCCESS;
    EFI_DRIVER_HEALTH_STATUS DriverStatus = EFI_DRIVER_HEALTH_STATUS_HEALTHY;
    EFI_DRIVER_HEALTH_STATUS ControllerStatus = EFI_DRIVER_HEALTH_STATUS_HEALTHY;
    size_t MessageCount = 0;
    EFI_HII_HANDLE MessageHandle = nullptr;
    int Repairs = 0;
};
FAKE_HEALTH gFake;

struct BOX {
    std::u16string Title;
    std::u16string Text;
    UINT8 Kind;
};
std::vector<BOX> gBoxes;
UINT8 gAnswer = 0;

EFI_STATUS EFIAPI GetHealthStatus(EFI_DRIVER_HEALTH_PROTOCOL*, EFI_HANDLE controller, EFI_HANDLE child,
                                  EFI_DRIVER_HEALTH_STATUS* status, EFI_DRIVER_HEALTH_HII_MESSAGE** messages,
                                  EFI_HII_HANDLE* form)
{
    if (controller == nullptr) {
        *status = gFake.DriverStatus;
        return gFake.DriverResult;
    }
    bool known = controller == gFake.Controller && child == nullptr;
    for (EFI_HANDLE own : gFake.Children) {
        known = known || (controller == gFake.Controller && child == own);
    }
    if (!known) {
        return EFI_UNSUPPORTED;
    }
    *status = gFake.ControllerStatus;
    if (form != nullptr) {
        *form = nullptr;
    }
    if (messages != nullptr && gFake.MessageCount != 0) {
        void* list = nullptr;
        EXPECT_EQ(gBS->AllocatePool(EfiBootServicesData, (gFake.MessageCount + 1) * sizeof(**messages), &list),
                  EFI_SUCCESS);
        auto* entries = static_cast<EFI_DRIVER_HEALTH_HII_MESSAGE*>(list);
        for (size_t i = 0; i < gFake.MessageCount; ++i) {
            entries[i] = {gFake.MessageHandle, EFI_STRING_ID(1), i};
        }
        entries[gFake.MessageCount] = {};
        *messages = entries;
    }
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Repair(EFI_DRIVER_HEALTH_PROTOCOL*, EFI_HANDLE, EFI_HANDLE, EFI_DRIVER_HEALTH_REPAIR_NOTIFY)
{
    ++gFake.Repairs;
    gFake.ControllerStatus = EFI_DRIVER_HEALTH_STATUS_HEALTHY;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ShowBox(const CHAR16* title, const CHAR16* text, UINT8 kind, UINT8* selected)
{
    gBoxes.push_back({title != nullptr ? title : u"", text != nullptr ? text : u"", kind});
    if (selected != nullptr) {
        *selected = gAnswer;
    }
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetDriverName(EFI_COMPONENT_NAME2_PROTOCOL*, const CHAR8* language, CHAR16** name)
{
    static CHAR16 text[] = u"Fake RAID";
    if (std::string(language) != "en-US") {
        return EFI_UNSUPPORTED; // the whole list is no language
    }
    *name = text;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetControllerName(EFI_COMPONENT_NAME2_PROTOCOL*, EFI_HANDLE, EFI_HANDLE child, const CHAR8* language,
                                    CHAR16** name)
{
    static CHAR16 array[] = u"Array 0";
    static CHAR16 disk[] = u"Disk";
    if (std::string(language) != "en-US") {
        return EFI_UNSUPPORTED;
    }
    *name = child == nullptr ? array : disk;
    return EFI_SUCCESS;
}

EFI_DRIVER_HEALTH_PROTOCOL gHealth = {GetHealthStatus, Repair};
CHAR8 gLanguages[] = "en-US;fr-FR";
EFI_COMPONENT_NAME2_PROTOCOL gNames = {GetDriverName, GetControllerName, gLanguages};
ZUL_POST_SERVICES_PROTOCOL gServices = {};

class DriverHealthTest : public CEngineTest {
protected:
    void SetUp() override
    {
        gFake = {};
        gBoxes.clear();
        gAnswer = 0;
        ASSERT_EQ(Load().entryStatus, EFI_SUCCESS);
        void* services = nullptr;
        ASSERT_EQ(gBS->HandleProtocol(gEngineHandle, &ZUL_POST_SERVICES_PROTOCOL_GUID, &services), EFI_SUCCESS);
        ASSERT_EQ(gBS->UninstallMultipleProtocolInterfaces(gEngineHandle, &ZUL_POST_SERVICES_PROTOCOL_GUID, services,
                                                           nullptr),
                  EFI_SUCCESS);
        gServices.ShowPostMessageBox = ShowBox;
        EFI_HANDLE boxes = nullptr;
        ASSERT_EQ(gBS->InstallMultipleProtocolInterfaces(&boxes, &ZUL_POST_SERVICES_PROTOCOL_GUID, &gServices, nullptr),
                  EFI_SUCCESS);
        gFake.Controller = NewHandle();
        gFake.Children = {NewHandle(), NewHandle()};
        gFake.MessageHandle = gEngineHiiHandle; // string 1 of the engine: the language's name
    }
    void TearDown() override { FreeHealthEntries(); }

    static EFI_HANDLE NewHandle()
    {
        static UINT8 marker;
        EFI_HANDLE handle = nullptr;
        static const EFI_GUID kMarkerGuid = {
            0x1C0A3B55, 0x77D2, 0x4E0B, {0x9E, 0x61, 0x2F, 0x80, 0x44, 0x13, 0xA7, 0x5D}};
        EXPECT_EQ(gBS->InstallMultipleProtocolInterfaces(&handle, &kMarkerGuid, &marker, nullptr), EFI_SUCCESS);
        return handle;
    }
    static EFI_HANDLE InstallDriver(bool named)
    {
        EFI_HANDLE handle = nullptr;
        EXPECT_EQ(gBS->InstallMultipleProtocolInterfaces(&handle, &EFI_DRIVER_HEALTH_PROTOCOL_GUID, &gHealth, nullptr),
                  EFI_SUCCESS);
        if (named) {
            EXPECT_EQ(
                gBS->InstallMultipleProtocolInterfaces(&handle, &EFI_COMPONENT_NAME2_PROTOCOL_GUID, &gNames, nullptr),
                EFI_SUCCESS);
        }
        return handle;
    }
    static std::u16string Take(CHAR16* text)
    {
        std::u16string copy = text != nullptr ? text : u"(none)";
        if (text != nullptr) {
            gBS->FreePool(text);
        }
        return copy;
    }
};

TEST_F(DriverHealthTest, DriverRowsNameTheDriverAndItsStatus)
{
    struct CASE {
        bool Named;
        EFI_STATUS Result;
        EFI_DRIVER_HEALTH_STATUS Status;
        const char16_t* Expected; // NULL: the handle's own text
    } const cases[] = {
        {true, EFI_SUCCESS, EFI_DRIVER_HEALTH_STATUS_REPAIR_REQUIRED, u"Fake RAID     Repair Required"},
        {true, EFI_SUCCESS, EFI_DRIVER_HEALTH_STATUS_HEALTHY, u"Fake RAID     Healthy"},
        {true, EFI_SUCCESS, 9, u"Fake RAID"}, // a status of no known kind: the name alone
        {true, EFI_DEVICE_ERROR, EFI_DRIVER_HEALTH_STATUS_HEALTHY, u"Fake RAID"},
        {false, EFI_DEVICE_ERROR, EFI_DRIVER_HEALTH_STATUS_HEALTHY, nullptr},
    };
    for (const CASE& c : cases) {
        const EFI_HANDLE driver = InstallDriver(c.Named);
        gFake.DriverResult = c.Result;
        gFake.DriverStatus = c.Status;
        std::u16string expected;
        if (c.Expected != nullptr) {
            expected = c.Expected;
        } else {
            char hex[32];
            std::snprintf(hex, sizeof(hex), "%llx", static_cast<unsigned long long>(reinterpret_cast<UINTN>(driver)));
            expected = u"Driver At Handle " + std::u16string(hex, hex + std::strlen(hex));
        }
        EXPECT_EQ(Take(GetDriverHealthLine(0)), expected);
        EXPECT_EQ(GetDriverHealthLine(1), nullptr);
        ASSERT_EQ(gBS->UninstallMultipleProtocolInterfaces(driver, &EFI_DRIVER_HEALTH_PROTOCOL_GUID, &gHealth, nullptr),
                  EFI_SUCCESS);
        if (c.Named) {
            ASSERT_EQ(
                gBS->UninstallMultipleProtocolInterfaces(driver, &EFI_COMPONENT_NAME2_PROTOCOL_GUID, &gNames, nullptr),
                EFI_SUCCESS);
        }
    }
}

TEST_F(DriverHealthTest, AControllerAndItsChildrenAreListedAndCounted)
{
    (void)InstallDriver(true);
    gFake.ControllerStatus = EFI_DRIVER_HEALTH_STATUS_RECONNECT_REQUIRED;
    ASSERT_EQ(UpdateDriverHealthCount(0), EFI_SUCCESS);
    UINT64 count = 0;
    UINTN size = sizeof(count);
    UINT32 attributes = 0;
    ASSERT_EQ(gRT->GetVariable(DRIVER_HEALTH_COUNT_NAME, &DRIVER_HEALTH_COUNT_GUID, &attributes, &size, &count),
              EFI_SUCCESS);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(attributes, DRIVER_HEALTH_COUNT_ATTRIBUTES);
    EXPECT_EQ(Take(GetControllerHealthLine(GetHealthEntry(0))), u"Array 0     Reconnect Required");
    EXPECT_EQ(Take(GetControllerHealthLine(GetHealthEntry(1))), u"Disk     Reconnect Required");
    EXPECT_EQ(GetHealthEntry(3), nullptr);
    // A second update starts the list afresh.
    ASSERT_EQ(UpdateDriverHealthCount(0), EFI_SUCCESS);
    EXPECT_EQ(GetHealthEntry(3), nullptr);
    ASSERT_EQ(UpdateDriverHealthCount(5), EFI_SUCCESS);
    EXPECT_EQ(gHealthEntries, nullptr);
}

TEST_F(DriverHealthTest, ARepairRunsAndItsMessagesShowInOneBoxOfAtMostFifteenLines)
{
    (void)InstallDriver(true);
    gFake.ControllerStatus = EFI_DRIVER_HEALTH_STATUS_REPAIR_REQUIRED;
    gFake.MessageCount = 20;
    ASSERT_EQ(UpdateDriverHealthCount(0), EFI_SUCCESS);
    RunDriverHealthRepair(nullptr, 0);
    EXPECT_EQ(gFake.Repairs, 1);
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxes[0].Title, u"Driver Health");
    size_t lines = 0;
    for (char16_t c : gBoxes[0].Text) {
        lines += c == u'\n';
    }
    EXPECT_EQ(lines, DRIVER_HEALTH_MESSAGE_LIMIT);
    RunDriverHealthRepair(nullptr, 7); // no such entry
    EXPECT_EQ(gFake.Repairs, 1);
}

TEST_F(DriverHealthTest, ACancelledRebootRepairsNothingAndKeepsTheMachineRunning)
{
    (void)InstallDriver(true);
    gFake.ControllerStatus = EFI_DRIVER_HEALTH_STATUS_REBOOT_REQUIRED;
    ASSERT_EQ(UpdateDriverHealthCount(0), EFI_SUCCESS);
    gAnswer = 1; // Cancel
    RunDriverHealthRepair(nullptr, 0);
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxes[0].Text, u"Proceed with Sytem Reboot");
    EXPECT_EQ(gBoxes[0].Kind, 2);
    EXPECT_EQ(gFake.Repairs, 0);
    EXPECT_NE(gHealthEntries, nullptr);
}

} // namespace
