// The text layer's small services on the real driver: the version and title lines from the
// platform's version record, the setup page a boot-flow request names, the flash-update reset,
// and the weekday of a date.
#include "engine/library/lookups.h"
#include "engine/library/pool.h"
#include "engine/setup_data/setup_data.h"
#include "engine/strings/hii_strings.h"
#include "tests/engine/engine_fixture.h"
#include "tests/simulator/scenario.h"
#include "textui/services/boot_flow_services.h"
#include "textui/services/firmware_info_strings.h"
#include "textui/upcalls.h"
#include "vendor/version_record.h"

#include <string>

namespace {

// The platform's version records, with one record that a test sets.
struct VERSION_RECORDS {
    PLATFORM_VERSION_RECORD_PROTOCOL Protocol;
    std::string Firmware;
};
// Global because GetVersionRecord is a plain function without a context for the test's data, and
// because the installed interface points into it.
VERSION_RECORDS gVersions;

// Hands out a pointer into gVersions.Firmware, not a copy, so a record is valid until
// InstallVersionRecord replaces the string. The size leaves out the terminator.
EFI_STATUS EFIAPI GetVersionRecord(PLATFORM_VERSION_RECORD_PROTOCOL*, UINT32 id, const CHAR8** record, UINTN* size)
{
    if (id != VERSION_RECORD_FIRMWARE) {
        return EFI_NOT_FOUND;
    }
    *record = reinterpret_cast<const CHAR8*>(gVersions.Firmware.data());
    *size = gVersions.Firmware.size();
    return EFI_SUCCESS;
}

class SmallServices : public CEngineTest {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs on
        // a driver that did not load.
        ASSERT_EQ(Load().entryStatus, EFI_SUCCESS);
        // The POST flow builds the language list before it fills the lines in.
        InitPlatformLanguages();
    }

    // Installs the protocol on the first call of a test; later calls just swap the text behind the
    // same interface. There is no way back to having no record within one test.
    void InstallVersionRecord(std::string record)
    {
        gVersions.Protocol.GetRecord = GetVersionRecord;
        gVersions.Firmware = std::move(record);
        if (mVersionHandle == nullptr) {
            ASSERT_EQ(gBS->InstallProtocolInterface(&mVersionHandle, &PLATFORM_VERSION_RECORD_PROTOCOL_GUID,
                                                    EFI_NATIVE_INTERFACE, &gVersions.Protocol),
                      EFI_SUCCESS);
        }
    }

    // The engine's own string in English, as the HII database holds it now.
    std::u16string EngineText(EFI_STRING_ID id)
    {
        // The string returned belongs to the caller, so it is copied and then freed. A missing
        // string reads as empty.
        CHAR16* text = GetHiiString(ENGINE_PACKAGE_LIST, id, u"en-US");
        std::u16string result = text ? std::u16string(text) : u"";
        (void)FreeAndClear(&text);
        return result;
    }

    // Null makes the install create a new handle and store it here, which then marks the protocol
    // as installed.
    EFI_HANDLE mVersionHandle = nullptr;
};

} // namespace

TEST_F(SmallServices, VersionLinesComeFromTheVersionRecordOrFallBack)
{
    // Both templates are read before the first update, because UpdateFirmwareInfoStrings replaces
    // the placeholders in strings 3 and 4.
    const std::u16string versionTemplate = EngineText(4);
    const std::u16string titleTemplate = EngineText(3);
    ASSERT_NE(versionTemplate.find(u"%x.%02x.%04x"), std::u16string::npos);

    struct CASE {
        const char* What;
        const char* Record; // NULL: no version record at all
        const char16_t* Version;
    };
    // The case without a record has to come first, since an installed one stays. A record that is
    // too short or has a letter among its digits gives the same built-in version as no record.
    const CASE cases[] = {
        {"no record", nullptr, u"Version 2.17.1246."},
        {"a record", "5.12.0345.2026", u"Version 5.12.0345."},
        {"a short record", "5.12.03", u"Version 2.17.1246."},
        {"letters in it", "5.1x.0345.2026", u"Version 2.17.1246."},
    };
    for (const CASE& c : cases) {
        // Puts the placeholders back, which the case before has filled in. On success the call
        // returns the id it was given.
        ASSERT_EQ(SetHiiString(ENGINE_PACKAGE_LIST, 4, u"en-US", versionTemplate.c_str()), 4) << c.What;
        ASSERT_EQ(SetHiiString(ENGINE_PACKAGE_LIST, 3, u"en-US", titleTemplate.c_str()), 3) << c.What;
        if (c.Record != nullptr) {
            InstallVersionRecord(c.Record);
        }
        UpdateFirmwareInfoStrings();
        // rfind with position 0 tests whether the text starts with the expected version.
        EXPECT_EQ(EngineText(4).rfind(c.Version, 0), 0u) << c.What << ": " << SimUtf8(EngineText(4));
        EXPECT_NE(EngineText(3).find(u"(C) 2020"), std::u16string::npos) << c.What << ": " << SimUtf8(EngineText(3));
    }
}

TEST_F(SmallServices, FormattingKeepsToTheCallersBuffer)
{
    InstallVersionRecord("5.12.0345.2026");
    // The buffer is both the template and the result. The record's digits are taken as
    // hexadecimal: "12" becomes 0x12, which %02x prints as 12 again.
    CHAR16 buffer[16] = u"V%x.%02x.%04x";
    EXPECT_EQ(FormatFirmwareVersionString(buffer, 16), EFI_SUCCESS);
    EXPECT_EQ(std::u16string(buffer), u"V5.12.0345");
    // A buffer too small for the result keeps what fits, terminated.
    CHAR16 tight[10] = u"V%x.%02x";
    // The size counts characters with the terminator, so 5 leaves room for the four of "V5.1". The
    // array itself is larger, which shows that the argument sets the limit. A cut result still
    // returns success.
    EXPECT_EQ(FormatFirmwareVersionString(tight, 5), EFI_SUCCESS);
    EXPECT_EQ(std::u16string(tight), u"V5.1");
}

TEST_F(SmallServices, ABootFlowRequestPicksThePageOfItsClassAndForm)
{
    PAGE_RECORD* root = nullptr;
    ASSERT_EQ(GetPageByIndex(0, &root), EFI_SUCCESS);
    const FORMSET_GUID_ENTRY& formset = gSetupData.FormsetEntries[root->FormsetIndex];
    gEnterSetupRequested = 0;
    // 99 is a marker: the page expected is 0, so a search that did not store its result would be
    // noticed.
    gBootFlowPageIndex = 99;
    BOOT_FLOW_PAGE_REQUEST request{0, formset.Class, formset.SubClass, root->FormId};
    FindPageByClass(&request);
    EXPECT_EQ(gEnterSetupRequested, 1);
    EXPECT_EQ(gBootFlowPageIndex, 0u);

    gEnterSetupRequested = 0;
    // The sum is an int, and braces do not allow narrowing it, hence the cast. A class that
    // matches no page must leave the request flag at 0.
    BOOT_FLOW_PAGE_REQUEST missing{0, UINT16(formset.Class + 7), formset.SubClass, root->FormId};
    FindPageByClass(&missing);
    EXPECT_EQ(gEnterSetupRequested, 0);
}

TEST_F(SmallServices, OnlyTheFlashUpdateBootModeResetsInsteadOfBooting)
{
    EXPECT_EQ(ResetOnFlashUpdateBootMode(), EFI_SUCCESS); // no HOB list

    // A hand-off HOB: type 1, length 16, version, boot mode.
    UINT8 handoff[16] = {0x01, 0x00, 16, 0};
    // The boot mode is at offset 12, after the 8-byte header and the 4-byte version. 0x11 is the
    // value just below the flash update mode, so a loose comparison would show.
    handoff[12] = 0x11;
    ASSERT_EQ(gBS->InstallConfigurationTable(&HOB_LIST_GUID, handoff), EFI_SUCCESS);
    EXPECT_EQ(ResetOnFlashUpdateBootMode(), EFI_SUCCESS);

    // The configuration table holds a pointer to this array, so the new mode takes effect without
    // installing it again.
    handoff[12] = 0x12;
    CScenario s(mFirmware);
    // A system reset does not return to its caller, so the call runs inside a scenario that
    // records the request.
    s.Start([] { (void)ResetOnFlashUpdateBootMode(); });
    ASSERT_TRUE(s.ResetRequested().has_value());
    EXPECT_EQ(s.ResetRequested()->type, EfiResetCold);
}

TEST_F(SmallServices, DayOfWeekFollowsTheCalendar)
{
    // Weekdays count from Sunday as 0, so Thursday, 1 January 1970, is 4. The dates include a leap
    // day, the day after a February of 28 days, and year 1, which must not underflow.
    struct CASE {
        UINT16 Year;
        UINT8 Month;
        UINT8 Day;
        INT64 Weekday;
    } cases[] = {
        {1970, 1, 1, 4}, {2020, 2, 29, 6}, {2021, 3, 1, 1}, {2000, 1, 1, 6}, {1, 1, 1, 1},
    };
    for (const CASE& c : cases) {
        EFI_TIME time{};
        time.Year = c.Year;
        time.Month = c.Month;
        time.Day = c.Day;
        EXPECT_EQ(GetDayOfWeek(&time), c.Weekday) << c.Year << "-" << int(c.Month) << "-" << int(c.Day);
    }
}
