// The password check on the text screen, on the real driver: what each stored password grants,
// the three attempts, Esc, the stored forms that match, the prompt box, the masked input, and
// no typed text left in freed pool.
#include "efi_globals.h"
#include "engine/strings/hii_strings.h"
#include "reference/nvram/factory_settings.h"
#include "tests/simulator/scenario.h"
#include "tests/textui/driver_screen_fixture.h"
#include "tests/textui/platform_listeners.h"
#include "textui/password/password_data.h"
#include "textui/password/password_prompt.h"
#include "textui/pool.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace {

// The stored form of a password: zero-padded to its block and encoded.
std::vector<UINT8> StoredBlock(const std::u16string& text, bool encode = true)
{
    std::vector<UINT8> block(PASSWORD_BLOCK_SIZE, 0);
    std::memcpy(block.data(), text.data(), text.size() * sizeof(CHAR16));
    if (encode && !text.empty()) {
        EncodePassword(block.data(), block.size());
    }
    return block;
}

class CPasswordTest : public CDriverScreenTest {
protected:
    void SetUp() override
    {
        CDriverScreenTest::SetUp();
        InitPlatformLanguages(); // as the POST flow does before any prompt
    }

    // The engine settings with these blocks, as NVRAM holds them.
    void InstallPasswords(const std::vector<UINT8>& user, const std::vector<UINT8>& admin,
                          UINTN size = sizeof(PASSWORD_DATA))
    {
        std::vector<UINT8> data(size, 0);
        std::memcpy(data.data(), user.data(), std::min<UINTN>(size, PASSWORD_BLOCK_SIZE));
        if (size > PASSWORD_BLOCK_SIZE) {
            std::memcpy(data.data() + PASSWORD_BLOCK_SIZE, admin.data(),
                        std::min<UINTN>(size - PASSWORD_BLOCK_SIZE, PASSWORD_BLOCK_SIZE));
        }
        ASSERT_EQ(gRT->SetVariable(ENGINE_SETTINGS_VARIABLE, &ENGINE_SETTINGS_VARIABLE_GUID, EFI_VARIABLE_NV_BS_RT,
                                   data.size(), data.data()),
                  EFI_SUCCESS);
    }
    void InstallPasswords(const std::u16string& user, const std::u16string& admin)
    {
        InstallPasswords(StoredBlock(user), StoredBlock(admin));
    }
    void RemovePasswords()
    {
        const EFI_STATUS status =
            gRT->SetVariable(ENGINE_SETTINGS_VARIABLE, &ENGINE_SETTINGS_VARIABLE_GUID, 0, 0, nullptr);
        ASSERT_TRUE(status == EFI_SUCCESS || status == EFI_NOT_FOUND);
    }
    int SystemAccess()
    {
        UINT8 value = 0;
        UINTN size = sizeof(value);
        return EFI_ERROR(gRT->GetVariable(u"SystemAccess", &SYSTEM_ACCESS_GUID, nullptr, &size, &value)) ? -1 : value;
    }

    // Runs the check as the user meets it: `answer` types at the prompt while it waits.
    UINT32 Check(UINT64 attempts, const std::function<void(CScenario&)>& answer)
    {
        mAttempts = attempts;
        UINT32 level = NOT_RETURNED;
        CScenario s(mFirmware);
        s.Start([&] { level = CheckPostPassword(&mAttempts); });
        s.RunFor(SETTLE_TIME); // past the hot-key poll, which would take a key typed now
        answer(s);
        EXPECT_TRUE(s.RunUntil([&s] { return s.Finished(); }, TICKS_PER_SECOND)) << s.ScreenDump();
        return level;
    }
    UINT32 CheckTyping(UINT64 attempts, std::u16string_view typed)
    {
        return Check(attempts, [typed](CScenario& s) {
            s.ExpectText(u"Enter Password");
            s.Type(typed);
        });
    }
    // A wrong entry, and the Enter that takes its error line away.
    static void TypeWrong(CScenario& s, std::u16string_view typed)
    {
        s.ExpectText(u"Enter Password");
        s.Type(typed);
        s.ExpectText(u"Invalid Password");
        s.Press(u'\r');
    }
    bool FreedPoolHolds(std::span<const UINT8> bytes) { return mFirmware.Memory().FreedPoolContains(bytes); }

    static constexpr VIRTUAL_TIME SETTLE_TIME = TICKS_PER_SECOND / 100;
    static constexpr UINT32 NOT_RETURNED = 0xFFFF;
    UINT64 mAttempts = 0;
};

TEST_F(CPasswordTest, EncodingIgnoresCaseAndLeavesAnOddByte)
{
    EXPECT_EQ(StoredBlock(u"abc"), StoredBlock(u"ABC"));
    EXPECT_NE(StoredBlock(u"ABC"), StoredBlock(u"ABC", false));

    UINT8 odd[5] = {'x', 0, 'y', 0, 0x5A};
    EncodePassword(odd, sizeof odd);
    EXPECT_EQ(odd[4], 0x5A);
}

TEST_F(CPasswordTest, InstalledStateNeedsExactly81Bytes)
{
    RemovePasswords();
    EXPECT_EQ(GetPasswordInstalledState(), 0u);
    struct CASE {
        UINTN Size;
        UINT32 State;
    };
    for (const CASE& c : {CASE{sizeof(PASSWORD_DATA), PASSWORD_INSTALLED_ADMIN}, CASE{sizeof(PASSWORD_DATA) - 1, 0},
                          CASE{sizeof(PASSWORD_DATA) + 1, 0}}) {
        InstallPasswords(std::vector<UINT8>(PASSWORD_BLOCK_SIZE, 0), StoredBlock(u"xyz"), c.Size);
        EXPECT_EQ(GetPasswordInstalledState(), c.State) << c.Size;
    }
    InstallPasswords(u"abc", u"xyz");
    EXPECT_EQ(GetPasswordInstalledState(), PASSWORD_INSTALLED_USER | PASSWORD_INSTALLED_ADMIN);
}

TEST_F(CPasswordTest, EncodedCopyIsZeroPaddedAndAnEmptyTextIsReturnedAsItIs)
{
    CHAR16 empty[1] = {0};
    const uint64_t before = mFirmware.Memory().Mark();
    EXPECT_EQ(EncodePasswordCopy(empty, PASSWORD_BLOCK_SIZE), empty);
    EXPECT_EQ(mFirmware.Memory().Mark(), before); // nothing allocated, so nothing encoded

    CHAR16 text[] = u"abc";
    CHAR16* copy = EncodePasswordCopy(text, PASSWORD_BLOCK_SIZE);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::memcmp(copy, StoredBlock(u"abc").data(), PASSWORD_BLOCK_SIZE), 0);
    FreeSecret(copy, PASSWORD_BLOCK_SIZE);

    // A text longer than the block is cut at it.
    CHAR16 longText[] = u"abcdefghijklmnopqrstuvwxyz";
    copy = EncodePasswordCopy(longText, PASSWORD_BLOCK_SIZE);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::memcmp(copy, StoredBlock(u"abcdefghijklmnopqrst").data(), PASSWORD_BLOCK_SIZE), 0);
    FreeSecret(copy, PASSWORD_BLOCK_SIZE);
}

TEST_F(CPasswordTest, EachPasswordGrantsItsLevel)
{
    struct CASE {
        const char16_t* Typed;
        UINT32 Level;
        int Access;
        EFI_GUID Signalled;
    } cases[] = {
        {u"ABC\r", PASSWORD_LEVEL_USER, 1, USER_ACCESS_GRANTED_GUID},
        {u"xyz\r", PASSWORD_LEVEL_ADMIN, 0, ADMIN_ACCESS_GRANTED_GUID},
    };
    CStatusCodeLog codes;
    for (const CASE& c : cases) {
        CSignalListener signals{PASSWORD_CHECK_START_GUID, USER_ACCESS_GRANTED_GUID, ADMIN_ACCESS_GRANTED_GUID,
                                PASSWORD_REJECTED_GUID, PASSWORD_CHECK_END_GUID};
        codes.Forget();
        InstallPasswords(u"abc", u"xyz");
        EXPECT_EQ(CheckTyping(3, c.Typed), c.Level);
        EXPECT_EQ(gPasswordType, c.Level);
        EXPECT_EQ(SystemAccess(), c.Access);
        EXPECT_EQ(signals.All(),
                  (std::vector<EFI_GUID>{PASSWORD_CHECK_START_GUID, c.Signalled, PASSWORD_CHECK_END_GUID}));
        EXPECT_EQ(mAttempts, 3u);
        EXPECT_TRUE(codes.Errors().empty());
    }
}

TEST_F(CPasswordTest, ThreeWrongEntriesRefuseAndOnlyTheFirstTwoWaitForEnter)
{
    CStatusCodeLog codes;
    CSignalListener signals{USER_ACCESS_GRANTED_GUID, ADMIN_ACCESS_GRANTED_GUID, PASSWORD_REJECTED_GUID};
    InstallPasswords(u"abc", u"xyz");
    const UINT32 level = Check(3, [](CScenario& s) {
        TypeWrong(s, u"one\r");
        TypeWrong(s, u"two\r");
        s.ExpectText(u"Enter Password");
        s.Type(u"three\r");
        // No Enter for the last error line: the check is over at once.
        EXPECT_TRUE(s.Finished());
    });
    EXPECT_EQ(level, PASSWORD_LEVEL_NONE);
    EXPECT_EQ(gPasswordType, PASSWORD_LEVEL_NONE);
    EXPECT_EQ(mFirmware.Console().PendingKeys(), 0u);
    EXPECT_EQ(mAttempts, 0u);
    EXPECT_TRUE(mFirmware.Console().Contains(u"Invalid Password"));
    EXPECT_EQ(signals.All(), std::vector<EFI_GUID>{PASSWORD_REJECTED_GUID});
    EXPECT_EQ(codes.Errors(), (std::vector<CStatusCodeLog::CODE>{{0x80000002u, STATUS_PASSWORD_REFUSED}}));
    EXPECT_EQ(SystemAccess(), -1);
}

TEST_F(CPasswordTest, EscRestartsTheEntryWithoutCostingAnAttempt)
{
    InstallPasswords(u"abc", u"xyz");
    const UINT32 level = Check(1, [](CScenario& s) {
        s.ExpectText(u"Enter Password");
        s.Type(u"xy");
        s.Press(SCAN_ESC);
        s.Type(u"xyz\r");
    });
    EXPECT_EQ(level, PASSWORD_LEVEL_ADMIN);
    EXPECT_EQ(mAttempts, 1u);
}

TEST_F(CPasswordTest, NothingMatchesWhatIsNotInstalled)
{
    // Only a user password: an empty entry must not match the empty administrator block.
    InstallPasswords(u"abc", u"");
    EXPECT_EQ(CheckTyping(1, u"\r"), PASSWORD_LEVEL_NONE);

    // No password data at all: nothing ever matches.
    RemovePasswords();
    EXPECT_EQ(CheckTyping(1, u"\r"), PASSWORD_LEVEL_NONE);
    EXPECT_EQ(CheckTyping(1, u"abc\r"), PASSWORD_LEVEL_NONE);

    // Zero attempts: refused at once, with no input taken.
    CSignalListener signals{PASSWORD_REJECTED_GUID};
    InstallPasswords(u"abc", u"xyz");
    EXPECT_EQ(Check(0, [](CScenario& s) { EXPECT_TRUE(s.Finished()); }), PASSWORD_LEVEL_NONE);
    EXPECT_TRUE(signals.Heard(PASSWORD_REJECTED_GUID));
}

TEST_F(CPasswordTest, AUserPasswordWithoutAnAdministratorPasswordGivesFullAccess)
{
    CSignalListener signals{USER_ACCESS_GRANTED_GUID, ADMIN_ACCESS_GRANTED_GUID};
    InstallPasswords(u"abc", u"");
    EXPECT_EQ(CheckTyping(3, u"abc\r"), PASSWORD_LEVEL_ADMIN);
    EXPECT_EQ(SystemAccess(), 0);
    EXPECT_EQ(signals.All(), std::vector<EFI_GUID>{ADMIN_ACCESS_GRANTED_GUID});
}

TEST_F(CPasswordTest, APlainUpperCaseBlockMatchesButALowerCaseOneNever)
{
    InstallPasswords(StoredBlock(u"ABC", false), StoredBlock(u"", false));
    EXPECT_EQ(CheckTyping(1, u"abc\r"), PASSWORD_LEVEL_ADMIN);

    InstallPasswords(StoredBlock(u"abc", false), StoredBlock(u"", false));
    EXPECT_EQ(CheckTyping(1, u"abc\r"), PASSWORD_LEVEL_NONE);
}

TEST_F(CPasswordTest, TheTypedPasswordNeverStaysInFreedPool)
{
    InstallPasswords(u"abc", u"secretword");
    const UINT32 level = Check(3, [](CScenario& s) {
        TypeWrong(s, u"wrongguess\r");
        s.ExpectText(u"Enter Password");
        s.Type(u"secretword\r");
    });
    EXPECT_EQ(level, PASSWORD_LEVEL_ADMIN);
    for (const char16_t* typed : {u"wrongguess", u"WRONGGUESS", u"secretword", u"SECRETWORD"}) {
        EXPECT_FALSE(mFirmware.Memory().FreedPoolContainsText(typed)) << SimUtf8(typed);
    }
    // Nor its encoded form, which is what the stored block holds.
    const std::vector<UINT8> encoded = StoredBlock(u"secretword");
    EXPECT_FALSE(FreedPoolHolds(std::span(encoded).first(std::u16string_view(u"secretword").size() * 2)));
}

TEST_F(CPasswordTest, PromptBoxIsCentredOnTheScreenAndTheConsoleFollowsItsSize)
{
    // The engine's screen is 80 x 24 while the console shows 80 x 25: the box moves the console
    // to the screen's size before it draws.
    mFirmware.Console().SetModes({{80, 25}, {80, 24}});
    gScreenRows = 24;
    UINT64 column = 0;
    UINT64 row = 0;
    EXPECT_EQ(DrawPasswordPromptBox(STRING_ENTER_PASSWORD, PASSWORD_MAX_CHARS, &column, &row), EFI_SUCCESS);
    EXPECT_EQ(mFirmware.Console().CurrentMode().rows, 24u);
    EXPECT_EQ(column, 29u);
    EXPECT_EQ(row, 11u);
    EXPECT_EQ(mFirmware.Console().CellAt(27, 9).character, u'\x250C');
    EXPECT_EQ(mFirmware.Console().CellAt(50, 13).character, u'\x2518');
    EXPECT_NE(ConsoleRow(9).find(u"Enter Password"), std::u16string::npos);
    EXPECT_EQ(mFirmware.Console().CellAt(28, 10).attribute, 0x1F);
}

TEST_F(CPasswordTest, MaskedInputStopsAtItsMaximumAndIgnoresKeysWithoutACode)
{
    CHAR16 buffer[PASSWORD_MAX_CHARS + 1];
    EFI_STATUS status = EFI_NOT_READY;
    CScenario s(mFirmware);
    s.Start([&] { status = ReadMaskedLine(buffer, PASSWORD_MAX_CHARS, 10, 5); });
    s.Type(u"abcdefghijklmnopqrstu");                       // 21 characters
    s.Press(SIM_KEY{SCAN_NULL, 0, EFI_LEFT_SHIFT_PRESSED}); // a shift key alone
    s.Press(SIM_KEY{});                                     // no key at all
    EXPECT_FALSE(s.Finished());
    s.Press(u'\r');
    ASSERT_TRUE(s.Finished());
    EXPECT_EQ(status, EFI_SUCCESS);
    EXPECT_EQ(std::u16string(buffer), u"abcdefghijklmnopqrst");
    EXPECT_EQ(ConsoleRow(5).substr(10, 21), std::u16string(20, u'*') + u' ');
    EXPECT_EQ(mFirmware.Console().Cursor().column, 29u);
    EXPECT_FALSE(mFirmware.Memory().FreedPoolContainsText(u"abcdefghij"));
}

TEST_F(CPasswordTest, BackspaceTakesTheLastCharacterBackAndEscEmptiesTheInput)
{
    struct CASE {
        std::vector<SIM_KEY> Keys;
        EFI_STATUS Status;
        const char16_t* Text;
    };
    const CASE cases[] = {
        {{CharKey(u'a'), CharKey(u'b'), CharKey(u'\b'), CharKey(u'c'), CharKey(u'\r')}, EFI_SUCCESS, u"ac"},
        {{CharKey(u'\b'), CharKey(u'x'), CharKey(u'\r')}, EFI_SUCCESS, u"x"},
        {{CharKey(u'a'), CharKey(u'b'), ScanKey(SCAN_ESC)}, EFI_ABORTED, u""},
    };
    for (const CASE& c : cases) {
        CHAR16 buffer[PASSWORD_MAX_CHARS + 1];
        EFI_STATUS status = EFI_NOT_READY;
        CScenario s(mFirmware);
        s.Start([&] { status = ReadMaskedLine(buffer, PASSWORD_MAX_CHARS, 10, 5); });
        for (const SIM_KEY& key : c.Keys) {
            s.Press(key);
        }
        ASSERT_TRUE(s.Finished());
        EXPECT_EQ(status, c.Status);
        EXPECT_EQ(std::u16string(buffer), c.Text);
    }
}

} // namespace

#include "engine/setup_data/records.h"
#include "engine/setup_data/setup_data.h"
#include "engine/variables/variable_cache.h"
#include "textui/password/embedded_defaults.h"

namespace {

TEST_F(CPasswordTest, EmbeddedDefaultsGoToBothDefaultsAndNewVariablesToTheWorkingCache)
{
    // Two one-byte controls: variable 9 (known before) and variable 30 (added with the page).
    constexpr UINT32 KNOWN = 9;
    constexpr UINT32 ADDED = 30;
    constexpr UINT32 KNOWN_BEFORE_PAGE = 20;
    ASSERT_GT(GetVariableCount(), ADDED);
    alignas(8) UINT8 pool[2][sizeof(CONTROL_RECORD) + 8] = {};
    UINT8 opcode[16] = {0x08, 16}; // a question whose value is at offset 2
    opcode[10] = 2;
    const UINT32 indexes[2] = {KNOWN, ADDED};
    for (int i = 0; i < 2; ++i) {
        auto* control = reinterpret_cast<CONTROL_RECORD*>(pool[i]);
        control->VariableIndex = indexes[i];
        control->DefaultWidth = 1;
        control->Opcode = reinterpret_cast<UINT64>(opcode);
        pool[i][sizeof(CONTROL_RECORD)] = UINT8(0xA0 + i);     // manufacturing
        pool[i][sizeof(CONTROL_RECORD) + 1] = UINT8(0xB0 + i); // standard
    }
    alignas(8) UINT8 page[sizeof(PAGE_RECORD) + 8] = {};
    reinterpret_cast<PAGE_RECORD*>(page)->ControlCount = 2;
    const UINT32 offsets[2] = {0, UINT32(sizeof pool[0])};
    std::memcpy(page + sizeof(PAGE_RECORD), offsets, sizeof offsets);

    constexpr UINT32 COUNT = 40;
    UINT8 values[3][COUNT][4] = {};
    VARIABLE_CACHE_ENTRY caches[3][COUNT] = {};
    for (UINT32 c = 0; c < 3; ++c) {
        for (UINT32 v = 0; v < COUNT; ++v) {
            caches[c][v] = {values[c][v], 4};
        }
    }
    // The engine's own pool and caches step aside for the test's.
    const SETUP_DATA_TABLES savedData = gSetupData;
    VARIABLE_CACHE_ENTRY* const saved[3] = {gMfgDefaultsCache, gStdDefaultsCache, gVariableCache};
    const UINT32 savedCounts[3] = {gMfgDefaultsCacheCount, gStdDefaultsCacheCount, gVariableCacheCount};
    gSetupData.ControlPool = &pool[0][0];
    gMfgDefaultsCache = caches[0];
    gStdDefaultsCache = caches[1];
    gVariableCache = caches[2];
    gMfgDefaultsCacheCount = gStdDefaultsCacheCount = gVariableCacheCount = COUNT;

    EXPECT_EQ(LoadPageEmbeddedValues(reinterpret_cast<PAGE_RECORD*>(page), KNOWN_BEFORE_PAGE), EFI_SUCCESS);

    gSetupData = savedData;
    gMfgDefaultsCache = saved[0];
    gStdDefaultsCache = saved[1];
    gVariableCache = saved[2];
    gMfgDefaultsCacheCount = savedCounts[0];
    gStdDefaultsCacheCount = savedCounts[1];
    gVariableCacheCount = savedCounts[2];

    EXPECT_EQ(values[0][KNOWN][2], 0xA0);
    EXPECT_EQ(values[1][KNOWN][2], 0xB0);
    EXPECT_EQ(values[2][KNOWN][2], 0x00);
    EXPECT_EQ(values[0][ADDED][2], 0xA1);
    EXPECT_EQ(values[1][ADDED][2], 0xB1);
    EXPECT_EQ(values[2][ADDED][2], 0xB1);
}

} // namespace
