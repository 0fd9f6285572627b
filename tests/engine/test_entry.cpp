#include "engine/browser/form_browser.h"
#include "engine/strings/hii_strings.h"
#include "engine/variables/variable_cache.h"
#include "post/post_state.h"
#include "tests/engine/engine_fixture.h"
#include "vendor/post_control.h"
#include "vendor/post_redraw.h"
#include "vendor/post_services.h"

#include <cstring>

namespace {

// The setup data's variable records: the engine's 55 and the prebuilt main formset's default
// store.
constexpr UINT32 kSetupDataVariables = 56;

constexpr EFI_GUID OTHER_SECTION = {0x01020304, 0x0506, 0x0708, {1, 2, 3, 4, 5, 6, 7, 8}};

class EntryTest : public CEngineTest {
protected:
    void ExpectNothingInstalled()
    {
        EXPECT_FALSE(Located(ZUL_POST_SERVICES_PROTOCOL_GUID));
        EXPECT_FALSE(Located(ZUL_POST_REDRAW_PROTOCOL_GUID));
        EXPECT_FALSE(Located(ZUL_POST_CONTROL_PROTOCOL_GUID));
        EXPECT_FALSE(Located(EFI_FORM_BROWSER2_PROTOCOL_GUID));
        EXPECT_EQ(PackageListCount(), 0u) << "the driver's strings leave with it";
        EXPECT_EQ(gVariableCache, nullptr);
    }
};

TEST_F(EntryTest, LoadsFromItsVolumeAndPublishesItsProtocols)
{
    const SIM_LOADED_DRIVER driver = Load();
    ASSERT_EQ(driver.entryStatus, EFI_SUCCESS);
    EXPECT_TRUE(Located(ZUL_POST_SERVICES_PROTOCOL_GUID));
    EXPECT_TRUE(Located(ZUL_POST_REDRAW_PROTOCOL_GUID));
    EXPECT_TRUE(Located(ZUL_POST_CONTROL_PROTOCOL_GUID));
    EXPECT_TRUE(Located(EFI_FORM_BROWSER2_PROTOCOL_GUID));
    void* services = nullptr;
    ASSERT_EQ(gBS->HandleProtocol(gEngineHandle, &ZUL_POST_SERVICES_PROTOCOL_GUID, &services), EFI_SUCCESS);
    void* browser = nullptr;
    EXPECT_EQ(gBS->HandleProtocol(gEngineHandle, &EFI_FORM_BROWSER2_PROTOCOL_GUID, &browser), EFI_SUCCESS);
    EXPECT_EQ(gPostState, UINT64(POST_STATE_INITIAL));
    EXPECT_EQ(GetVariableCount(), kSetupDataVariables);
    EXPECT_NE(gVariableCache, nullptr);
    EXPECT_EQ(gVariableCacheCount, kSetupDataVariables);
}

TEST_F(EntryTest, ItsStringsComeFromTheHiiDatabase)
{
    ASSERT_EQ(Load().entryStatus, EFI_SUCCESS);
    ASSERT_NE(gEngineHiiHandle, nullptr);
    CHAR16* name = GetHiiString(ENGINE_PACKAGE_LIST, 1, nullptr);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::u16string(name), u"English");
    (void)gBS->FreePool(name);
    CHAR16* version = GetHiiString(ENGINE_PACKAGE_LIST, gSetupData.Settings->VersionStringId, u"de-DE");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(std::u16string(version).rfind(u"Version %x.%02x.%04x.", 0), 0u);
    (void)gBS->FreePool(version);
}

TEST_F(EntryTest, TheSettingsStringsAreForcedToTheEngineTitleAndVersion)
{
    std::vector<uint8_t> data = BuiltSetupData();
    UINT32 settings = 0;
    std::memcpy(&settings, data.data() + offsetof(SETUP_DATA_HEADER, SettingsOffset), sizeof(settings));
    const UINT16 other[2] = {77, 78};
    std::memcpy(data.data() + settings + offsetof(SETUP_DATA_SETTINGS, TitleStringId), other, sizeof(other));
    ASSERT_EQ(Load(EngineDriver({FreeformSubtypeSection(SETUP_DATA_SECTION_GUID, data)})).entryStatus, EFI_SUCCESS);
    EXPECT_EQ(gSetupData.Settings->TitleStringId, 3);
    EXPECT_EQ(gSetupData.Settings->VersionStringId, 4);
}

TEST_F(EntryTest, ItsFormBrowserIsTheOnlyOne)
{
    static EFI_FORM_BROWSER2_PROTOCOL other = {};
    EFI_HANDLE otherHandle = nullptr;
    ASSERT_EQ(
        gBS->InstallProtocolInterface(&otherHandle, &EFI_FORM_BROWSER2_PROTOCOL_GUID, EFI_NATIVE_INTERFACE, &other),
        EFI_SUCCESS);
    ASSERT_EQ(Load().entryStatus, EFI_SUCCESS);
    UINTN count = 0;
    EFI_HANDLE* handles = nullptr;
    ASSERT_EQ(gBS->LocateHandleBuffer(ByProtocol, &EFI_FORM_BROWSER2_PROTOCOL_GUID, nullptr, &count, &handles),
              EFI_SUCCESS);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(handles[0], gEngineHandle);
    (void)gBS->FreePool(handles);
    void* browser = nullptr;
    ASSERT_EQ(gBS->LocateProtocol(&EFI_FORM_BROWSER2_PROTOCOL_GUID, nullptr, &browser), EFI_SUCCESS);
    EXPECT_EQ(browser, &gFormBrowser);
}

TEST_F(EntryTest, WithoutTheSetupDataSectionItFailsAndLeavesNothing)
{
    const SIM_LOADED_DRIVER driver = Load(EngineDriver({}));
    EXPECT_EQ(driver.entryStatus, EFI_NOT_FOUND);
    ExpectNothingInstalled();
}

TEST_F(EntryTest, UsesTheFirstSectionWithTheSetupDataGuid)
{
    const std::vector<uint8_t> data = BuiltSetupData();
    const std::vector<uint8_t> junk(64, 0x5A);
    SIM_FV_SECTION tooShort;
    tooShort.type = EFI_SECTION_FREEFORM_SUBTYPE_GUID;
    tooShort.contents = {0x72, 0x2B, 0x61};
    const SIM_LOADED_DRIVER driver = Load(EngineDriver({tooShort, FreeformSubtypeSection(OTHER_SECTION, junk),
                                                        FreeformSubtypeSection(SETUP_DATA_SECTION_GUID, data)}));
    ASSERT_EQ(driver.entryStatus, EFI_SUCCESS);
    EXPECT_EQ(GetVariableCount(), kSetupDataVariables);
}

struct DAMAGE {
    const char* what;
    size_t offset; // where a UINT32 is overwritten (SIZE_MAX: the data is cut to `value` bytes)
    UINT32 value;
};

class DamagedSetupDataTest : public EntryTest, public ::testing::WithParamInterface<DAMAGE> {};

TEST_P(DamagedSetupDataTest, FailsTheEntryAndLeavesNothing)
{
    const DAMAGE& damage = GetParam();
    std::vector<uint8_t> data = BuiltSetupData();
    if (damage.offset == SIZE_MAX) {
        data.resize(damage.value);
    } else {
        std::memcpy(data.data() + damage.offset, &damage.value, sizeof(damage.value));
    }
    EXPECT_EQ(Load(EngineDriver({FreeformSubtypeSection(SETUP_DATA_SECTION_GUID, data)})).entryStatus,
              EFI_VOLUME_CORRUPTED);
    ExpectNothingInstalled();
}

// Each case runs in its own process, as every test does: the driver has global state.
INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedSetupDataTest,
    ::testing::Values(DAMAGE{"CutInsideTheHeader", SIZE_MAX, 40}, DAMAGE{"CutInsideTheVariableTable", SIZE_MAX, 0x300},
                      DAMAGE{"SettingsPastTheEnd", offsetof(SETUP_DATA_HEADER, SettingsOffset), 0x7FFFFFF0},
                      DAMAGE{"PageTablePastTheEnd", offsetof(SETUP_DATA_HEADER, PageTableOffset), 0xFFFFFFFC},
                      DAMAGE{"VariableTablePastTheEnd", offsetof(SETUP_DATA_HEADER, VariableTableOffset), 0x10000},
                      DAMAGE{"DataBlockAfterTheGuidList", offsetof(SETUP_DATA_HEADER, DataBlockOffset), 0x7FFF},
                      DAMAGE{"FormsetTablePastTheEnd", offsetof(SETUP_DATA_HEADER, FormsetTableOffset), 0x100000}),
    [](const ::testing::TestParamInfo<DAMAGE>& info) { return std::string(info.param.what); });

TEST_F(EntryTest, AVariableTableOfWrongCountIsDamage)
{
    std::vector<uint8_t> data = BuiltSetupData();
    UINT32 table = 0;
    std::memcpy(&table, data.data() + offsetof(SETUP_DATA_HEADER, VariableTableOffset), sizeof(table));
    const UINT32 huge = 0x40000000;
    std::memcpy(data.data() + table, &huge, sizeof(huge));
    EXPECT_EQ(Load(EngineDriver({FreeformSubtypeSection(SETUP_DATA_SECTION_GUID, data)})).entryStatus,
              EFI_VOLUME_CORRUPTED);
    ExpectNothingInstalled();
}

// The boot services of the simulated firmware, with one service failing from a given call on.
EFI_STATUS(EFIAPI* gRealRegisterNotify)(const EFI_GUID*, EFI_EVENT, void**) = nullptr;
int gNotifyCallsLeft = 0;
EFI_STATUS EFIAPI FailingRegisterNotify(const EFI_GUID* protocol, EFI_EVENT event, void** registration)
{
    return --gNotifyCallsLeft < 0 ? EFI_OUT_OF_RESOURCES : gRealRegisterNotify(protocol, event, registration);
}

EFI_STATUS(EFIAPI* gRealInstallMultiple)(EFI_HANDLE*, ...) = nullptr;
EFI_STATUS EFIAPI FailingInstallMultiple(EFI_HANDLE*, ...)
{
    return EFI_OUT_OF_RESOURCES;
}

TEST_F(EntryTest, AFailedConsoleWatchTakesEverythingBack)
{
    gRealRegisterNotify = mFirmware.BootServices()->RegisterProtocolNotify;
    gNotifyCallsLeft = 2;
    mFirmware.BootServices()->RegisterProtocolNotify = FailingRegisterNotify;
    const SIM_LOADED_DRIVER driver = Load();
    mFirmware.BootServices()->RegisterProtocolNotify = gRealRegisterNotify;
    EXPECT_EQ(driver.entryStatus, EFI_OUT_OF_RESOURCES);
    ExpectNothingInstalled();
}

TEST_F(EntryTest, AFailedPostServicesInstallIsReturnedAndTakesEverythingBack)
{
    gRealInstallMultiple = mFirmware.BootServices()->InstallMultipleProtocolInterfaces;
    mFirmware.BootServices()->InstallMultipleProtocolInterfaces = FailingInstallMultiple;
    const SIM_LOADED_DRIVER driver = Load();
    mFirmware.BootServices()->InstallMultipleProtocolInterfaces = gRealInstallMultiple;
    EXPECT_EQ(driver.entryStatus, EFI_OUT_OF_RESOURCES);
    ExpectNothingInstalled();
}

TEST_F(EntryTest, NoMemoryForTheWorkingCacheFailsTheEntry)
{
    mFirmware.Faults().FailWhen(
        FAULT_KIND::Allocation,
        [](const FAULT_SITE& site) { return site.size == kSetupDataVariables * sizeof(VARIABLE_CACHE_ENTRY); },
        EFI_OUT_OF_RESOURCES);
    EXPECT_EQ(Load().entryStatus, EFI_OUT_OF_RESOURCES);
    ExpectNothingInstalled();
}

TEST_F(EntryTest, CleanupTwiceFindsNothingTheSecondTime)
{
    ASSERT_EQ(Load().entryStatus, EFI_SUCCESS);
    EXPECT_EQ(EntryCleanup(EFI_ABORTED), EFI_ABORTED);
    EXPECT_EQ(gVariableCache, nullptr);
    EXPECT_EQ(EntryCleanup(EFI_SUCCESS), EFI_SUCCESS);
    EXPECT_EQ(gSetupData.PageTable, gSetupData.PrebuiltPageTable);
    EXPECT_EQ(gPageData, reinterpret_cast<UINT8*>(gSetupData.Header));
}

} // namespace
