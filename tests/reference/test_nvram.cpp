// The board's NVRAM: the factory settings of a new board, and the write-protected names that
// the board answers for until boot services end.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "efi_globals.h"
#include "reference/board_guid.h"
#include "reference/nvram/factory_settings.h"
#include "reference/nvram/global_variables.h"
#include "reference/nvram/presented_variables.h"
#include "tests/simulator/simulated_firmware.h"

namespace {

std::vector<uint8_t> Ascii(const char* text)
{
    std::string s(text);
    std::vector<uint8_t> bytes(s.begin(), s.end());
    bytes.push_back(0);
    return bytes;
}

std::vector<uint8_t> ReadThroughServices(const CHAR16* name, const EFI_GUID& guid, UINT32* attributes = nullptr)
{
    UINTN size = 0;
    if (gRT->GetVariable(name, &guid, attributes, &size, nullptr) != EFI_BUFFER_TOO_SMALL) {
        return {};
    }
    std::vector<uint8_t> data(size);
    EXPECT_EQ(gRT->GetVariable(name, &guid, attributes, &size, data.data()), EFI_SUCCESS);
    return data;
}

class FactorySettings : public testing::Test {
protected:
    CSimulatedFirmware mFirmware;
    CVariableStore& mStore = mFirmware.Variables();
};

TEST_F(FactorySettings, SeedsAnEmptyStoreAtFullSize)
{
    ASSERT_EQ(SeedFactorySettings(), EFI_SUCCESS);

    const SIM_VARIABLE* setup = mStore.Find(u"Setup", SETUP_VARIABLE_GUID);
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(setup->data, std::vector<uint8_t>(459, 0));
    EXPECT_EQ(setup->attributes, EFI_VARIABLE_NV_BS_RT);

    const SIM_VARIABLE* engine = mStore.Find(u"ZULVEYSetup", ENGINE_SETTINGS_VARIABLE_GUID);
    ASSERT_NE(engine, nullptr);
    ASSERT_EQ(engine->data.size(), 81u);
    EXPECT_EQ(engine->data[80], QuietBootLogo);
    EXPECT_EQ(std::vector<uint8_t>(engine->data.begin(), engine->data.begin() + 80), std::vector<uint8_t>(80, 0));
    EXPECT_EQ(engine->attributes, EFI_VARIABLE_NV_BS);

    EXPECT_EQ(mStore.Data(u"PlatformLang", EFI_GLOBAL_VARIABLE_GUID), Ascii("en-US"));
    EXPECT_EQ(mStore.Data(u"Timeout", EFI_GLOBAL_VARIABLE_GUID), (std::vector<uint8_t>{FACTORY_POST_TIMEOUT, 0}));

    // The prompt line under the logo is shown and the online update offered; the other board
    // items are off. The network stack runs.
    std::vector<uint8_t> items(35, 0);
    items[7] = 1;
    items[24] = 1;
    EXPECT_EQ(mStore.Data(u"SIBoardItemControl", BOARD_ITEM_CONTROL_VARIABLE_GUID), items);
    EXPECT_EQ(mStore.Data(u"NetworkStackVar", NETWORK_STACK_VARIABLE_GUID),
              (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(FactorySettings, KeepsTheSettingsOfASeededBoard)
{
    ASSERT_EQ(SeedFactorySettings(), EFI_SUCCESS);
    mStore.Put(u"Timeout", EFI_GLOBAL_VARIABLE_GUID, EFI_VARIABLE_NV_BS_RT, {9, 0});
    mStore.Erase(u"PlatformLang", EFI_GLOBAL_VARIABLE_GUID);

    EXPECT_EQ(SeedFactorySettings(), EFI_ALREADY_STARTED);
    EXPECT_EQ(mStore.Data(u"Timeout", EFI_GLOBAL_VARIABLE_GUID), (std::vector<uint8_t>{9, 0}));
    EXPECT_FALSE(mStore.Data(u"PlatformLang", EFI_GLOBAL_VARIABLE_GUID));
}

TEST_F(FactorySettings, ReplacesWhatTheStockFirmwareWroteFirst)
{
    mStore.Put(u"PlatformLang", EFI_GLOBAL_VARIABLE_GUID, EFI_VARIABLE_NV_BS_RT, Ascii("fr-FR"));
    // Same name, other attributes: the write alone would be refused.
    mStore.Put(u"Timeout", EFI_GLOBAL_VARIABLE_GUID, EFI_VARIABLE_BS_RT, {0, 0});

    ASSERT_EQ(SeedFactorySettings(), EFI_SUCCESS);
    EXPECT_EQ(mStore.Data(u"PlatformLang", EFI_GLOBAL_VARIABLE_GUID), Ascii("en-US"));
    const SIM_VARIABLE* timeout = mStore.Find(u"Timeout", EFI_GLOBAL_VARIABLE_GUID);
    ASSERT_NE(timeout, nullptr);
    EXPECT_EQ(timeout->attributes, EFI_VARIABLE_NV_BS_RT);
    EXPECT_EQ(timeout->data, (std::vector<uint8_t>{FACTORY_POST_TIMEOUT, 0}));
}

TEST_F(FactorySettings, AFailedWriteIsRetriedAtTheNextStart)
{
    mFirmware.Faults().FailNth(FAULT_KIND::VariableWrite, 3);
    EXPECT_EQ(SeedFactorySettings(), EFI_DEVICE_ERROR);
    EXPECT_EQ(mStore.Find(u"Setup", SETUP_VARIABLE_GUID), nullptr);

    EXPECT_EQ(SeedFactorySettings(), EFI_SUCCESS);
    EXPECT_NE(mStore.Find(u"Setup", SETUP_VARIABLE_GUID), nullptr);
    EXPECT_NE(mStore.Find(u"ZULVEYSetup", ENGINE_SETTINGS_VARIABLE_GUID), nullptr);
}

class PresentedVariables : public testing::Test {
protected:
    void SetUp() override
    {
        // The stock firmware's own values, locked against writes.
        mStore.Put(u"PlatformLangCodes", EFI_GLOBAL_VARIABLE_GUID, EFI_VARIABLE_BS_RT, Ascii("en-US;fr-FR"));
        mStore.Lock(u"PlatformLangCodes", EFI_GLOBAL_VARIABLE_GUID);
        mStore.Put(u"OsIndicationsSupported", EFI_GLOBAL_VARIABLE_GUID, EFI_VARIABLE_BS_RT, {0, 0, 0, 0, 0, 0, 0, 0});
        mStore.Lock(u"OsIndicationsSupported", EFI_GLOBAL_VARIABLE_GUID);
        mStore.Lock(u"BootOptionSupport", EFI_GLOBAL_VARIABLE_GUID);
        mStore.Put(u"Lang", EFI_GLOBAL_VARIABLE_GUID, EFI_VARIABLE_NV_BS_RT, Ascii("eng"));
        ASSERT_EQ(PresentBoardVariables(), EFI_SUCCESS);
    }

    std::multiset<std::u16string> WalkNames()
    {
        std::multiset<std::u16string> names;
        std::u16string name(64, u'\0');
        EFI_GUID guid{};
        while (true) {
            UINTN size = name.size() * sizeof(CHAR16);
            const EFI_STATUS status = gRT->GetNextVariableName(&size, name.data(), &guid);
            if (status == EFI_NOT_FOUND) {
                return names;
            }
            EXPECT_EQ(status, EFI_SUCCESS);
            if (EFI_ERROR(status)) {
                return names;
            }
            names.insert(std::u16string(name.c_str()));
        }
    }

    CSimulatedFirmware mFirmware;
    CVariableStore& mStore = mFirmware.Variables();
};

TEST_F(PresentedVariables, ReadsGiveTheBoardsValues)
{
    EXPECT_EQ(ReadThroughServices(u"PlatformLangCodes", EFI_GLOBAL_VARIABLE_GUID),
              Ascii("en-US;fr-FR;zh-cht;chs;ja-JP;de-DE;es-ES;ru-RU;ko-KR"));
    UINT32 attributes = 0;
    EXPECT_EQ(ReadThroughServices(u"OsIndicationsSupported", EFI_GLOBAL_VARIABLE_GUID, &attributes),
              (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(attributes, EFI_VARIABLE_BS_RT);
    EXPECT_EQ(ReadThroughServices(u"BootOptionSupport", EFI_GLOBAL_VARIABLE_GUID),
              (std::vector<uint8_t>{0x02, 0x03, 0, 0}));
    // Other names, and the same name in another namespace, are the firmware's.
    EXPECT_EQ(ReadThroughServices(u"Lang", EFI_GLOBAL_VARIABLE_GUID), Ascii("eng"));
    EXPECT_TRUE(ReadThroughServices(u"PlatformLangCodes", SETUP_VARIABLE_GUID).empty());
}

TEST_F(PresentedVariables, WritesSucceedAndReadBack)
{
    const UINT32 support = 0x0303;
    EXPECT_EQ(gRT->SetVariable(u"BootOptionSupport", &EFI_GLOBAL_VARIABLE_GUID, EFI_VARIABLE_BS_RT, sizeof(support),
                               &support),
              EFI_SUCCESS);
    EXPECT_EQ(ReadThroughServices(u"BootOptionSupport", EFI_GLOBAL_VARIABLE_GUID),
              (std::vector<uint8_t>{0x03, 0x03, 0, 0}));

    const std::vector<uint8_t> codes = Ascii("en-US;fr-FR");
    EXPECT_EQ(gRT->SetVariable(u"PlatformLangCodes", &EFI_GLOBAL_VARIABLE_GUID, EFI_VARIABLE_BS_RT, codes.size(),
                               codes.data()),
              EFI_SUCCESS);
    EXPECT_EQ(ReadThroughServices(u"PlatformLangCodes", EFI_GLOBAL_VARIABLE_GUID), codes);

    // Deleted, the name reads as missing; a value too large for the board is refused.
    EXPECT_EQ(gRT->SetVariable(u"OsIndicationsSupported", &EFI_GLOBAL_VARIABLE_GUID, 0, 0, nullptr), EFI_SUCCESS);
    UINTN size = 0;
    EXPECT_EQ(gRT->GetVariable(u"OsIndicationsSupported", &EFI_GLOBAL_VARIABLE_GUID, nullptr, &size, nullptr),
              EFI_NOT_FOUND);
    const std::vector<uint8_t> huge(4096, 'a');
    EXPECT_EQ(
        gRT->SetVariable(u"PlatformLangCodes", &EFI_GLOBAL_VARIABLE_GUID, EFI_VARIABLE_BS_RT, huge.size(), huge.data()),
        EFI_OUT_OF_RESOURCES);
    EXPECT_EQ(ReadThroughServices(u"PlatformLangCodes", EFI_GLOBAL_VARIABLE_GUID), codes);
    // The firmware's store itself was never written.
    EXPECT_EQ(mStore.Data(u"PlatformLangCodes", EFI_GLOBAL_VARIABLE_GUID), Ascii("en-US;fr-FR"));
}

TEST_F(PresentedVariables, TheNameWalkListsEachNameOnce)
{
    const std::multiset<std::u16string> names = WalkNames();
    for (const char16_t* name : {u"PlatformLangCodes", u"OsIndicationsSupported", u"BootOptionSupport", u"Lang"}) {
        EXPECT_EQ(names.count(name), 1u) << std::string(name, name + std::char_traits<char16_t>::length(name));
    }
    EXPECT_EQ(names.size(), 4u);
}

TEST_F(PresentedVariables, TheTimeoutLivesUnderTheBoardsOwnName)
{
    // What the stock firmware writes at every start.
    mStore.Put(u"Timeout", EFI_GLOBAL_VARIABLE_GUID, EFI_VARIABLE_NV_BS_RT, {0, 0});

    ASSERT_EQ(SeedFactorySettings(), EFI_SUCCESS);
    EXPECT_EQ(ReadThroughServices(u"Timeout", EFI_GLOBAL_VARIABLE_GUID),
              (std::vector<uint8_t>{FACTORY_POST_TIMEOUT, 0}));

    const UINT16 saved = 7;
    ASSERT_EQ(gRT->SetVariable(u"Timeout", &EFI_GLOBAL_VARIABLE_GUID, EFI_VARIABLE_NV_BS_RT, sizeof(saved), &saved),
              EFI_SUCCESS);
    EXPECT_EQ(ReadThroughServices(u"Timeout", EFI_GLOBAL_VARIABLE_GUID), (std::vector<uint8_t>{7, 0}));
    EXPECT_EQ(mStore.Data(BOARD_TIMEOUT_VARIABLE, REFERENCE_BOARD_VARIABLE_GUID), (std::vector<uint8_t>{7, 0}));
    EXPECT_EQ(mStore.Data(u"Timeout", EFI_GLOBAL_VARIABLE_GUID), (std::vector<uint8_t>{0, 0}));
}

TEST_F(PresentedVariables, TheChosenLanguageOutlivesTheFirmwaresDefaultAtTheNextStart)
{
    mStore.Put(u"PlatformLang", EFI_GLOBAL_VARIABLE_GUID, EFI_VARIABLE_NV_BS_RT, {'e', 'n', '-', 'U', 'S', 0});
    ASSERT_EQ(PresentBoardVariables(), EFI_SUCCESS);
    // Nothing chosen yet: the firmware's value answers.
    EXPECT_EQ(ReadThroughServices(u"PlatformLang", EFI_GLOBAL_VARIABLE_GUID),
              (std::vector<uint8_t>{'e', 'n', '-', 'U', 'S', 0}));
    const CHAR8 chosen[] = "ja-JP";
    ASSERT_EQ(gRT->SetVariable(u"PlatformLang", &EFI_GLOBAL_VARIABLE_GUID, EFI_VARIABLE_NV_BS_RT, sizeof(chosen),
                               const_cast<CHAR8*>(chosen)),
              EFI_SUCCESS);
    // The next start: the stock firmware puts its default back before the board's driver runs.
    mStore.Put(u"PlatformLang", EFI_GLOBAL_VARIABLE_GUID, EFI_VARIABLE_NV_BS_RT, {'e', 'n', '-', 'U', 'S', 0});
    EXPECT_EQ(ReadThroughServices(u"PlatformLang", EFI_GLOBAL_VARIABLE_GUID),
              (std::vector<uint8_t>{'j', 'a', '-', 'J', 'P', 0}));
}

// The table check as an operating system makes it, without the boot services.
bool RuntimeTableCrcHolds()
{
    const UINT32 stored = gRT->Hdr.CRC32;
    gRT->Hdr.CRC32 = 0;
    UINT32 crc = ~0U;
    const auto* bytes = reinterpret_cast<const uint8_t*>(gRT);
    for (size_t i = 0; i < gRT->Hdr.HeaderSize; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ ((crc & 1) != 0 ? 0xEDB88320U : 0);
        }
    }
    gRT->Hdr.CRC32 = stored;
    return ~crc == stored;
}

TEST_F(PresentedVariables, TheFirmwareAnswersAgainAfterBootServices)
{
    EXPECT_TRUE(RuntimeTableCrcHolds());
    EXPECT_NE(gRT->GetVariable, &CVariableService::GetVariable);

    ASSERT_EQ(gBS->ExitBootServices(gImageHandle, mFirmware.Memory().MapKey()), EFI_SUCCESS);
    EXPECT_TRUE(RuntimeTableCrcHolds());
    EXPECT_EQ(gRT->GetVariable, &CVariableService::GetVariable);
    EXPECT_EQ(gRT->GetNextVariableName, &CVariableService::GetNextVariableName);
    EXPECT_EQ(gRT->SetVariable, &CVariableService::SetVariable);
    EXPECT_EQ(ReadThroughServices(u"PlatformLangCodes", EFI_GLOBAL_VARIABLE_GUID), Ascii("en-US;fr-FR"));
}

} // namespace
