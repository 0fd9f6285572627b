#include "engine/hooks/hooks.h"
#include "tests/textui/text_screen_fixture.h"
#include "textui/password/password_data.h"
#include "textui/password/password_prompt.h"

#include <cstring>

namespace {

// The stored form of a password: zero-padded to its block and encoded.
std::vector<UINT8> StoredBlock(const std::u16string& text, bool encode = true)
{
    std::vector<UINT8> block(PASSWORD_BLOCK_SIZE, 0);
    std::memcpy(block.data(), text.data(), text.size() * 2);
    if (encode && !text.empty()) {
        EncodePassword(block.data(), block.size());
    }
    return block;
}

class CPasswordTest : public CTextScreenTest {
protected:
    void InstallPasswords(const std::vector<UINT8>& user, const std::vector<UINT8>& admin)
    {
        std::vector<UINT8> data(sizeof(PASSWORD_DATA), 0);
        std::memcpy(data.data(), user.data(), PASSWORD_BLOCK_SIZE);
        std::memcpy(data.data() + PASSWORD_BLOCK_SIZE, admin.data(), PASSWORD_BLOCK_SIZE);
        gFakeEngine.Variables[5] = data;
    }
    void InstallPasswords(const std::u16string& user, const std::u16string& admin)
    {
        InstallPasswords(StoredBlock(user), StoredBlock(admin));
    }
    int SystemAccess() const
    {
        auto it = mFirmware->Variables.find({u"SystemAccess", CFakeFirmware::GuidKey(SYSTEM_ACCESS_GUID)});
        return it == mFirmware->Variables.end() ? -1 : it->second.Data.at(0);
    }
    UINT32 Check(UINT64 attempts)
    {
        mAttempts = attempts;
        return CheckPostPassword(&mAttempts);
    }
    void Enter(const std::u16string& text) { mFirmware->Type(text + u"\r"); }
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
    EXPECT_EQ(GetPasswordInstalledState(), 0u);
    InstallPasswords(std::vector<UINT8>(40, 0), StoredBlock(u"xyz"));
    EXPECT_EQ(GetPasswordInstalledState(), PASSWORD_INSTALLED_ADMIN);
    gFakeEngine.Variables[5].resize(80);
    EXPECT_EQ(GetPasswordInstalledState(), 0u);
}

TEST_F(CPasswordTest, EncodedCopyIsZeroPaddedAndAnEmptyTextIsReturnedAsItIs)
{
    CHAR16 empty[1] = {0};
    EXPECT_EQ(EncodePasswordCopy(empty, PASSWORD_BLOCK_SIZE), empty);
    EXPECT_FALSE(gFakeEngine.HookRaised(HOOK_ENCODE_PASSWORD));

    CHAR16 text[] = u"abc";
    CHAR16* copy = EncodePasswordCopy(text, PASSWORD_BLOCK_SIZE);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::memcmp(copy, StoredBlock(u"abc").data(), PASSWORD_BLOCK_SIZE), 0);
    FreeSecret(copy, PASSWORD_BLOCK_SIZE);
}

TEST_F(CPasswordTest, EachPasswordGrantsItsLevel)
{
    struct CASE {
        const char16_t* Typed;
        UINT32 Level;
        int Access;
        const EFI_GUID* Signalled;
    } cases[] = {
        {u"ABC", PASSWORD_LEVEL_USER, 1, &USER_ACCESS_GRANTED_GUID},
        {u"xyz", PASSWORD_LEVEL_ADMIN, 0, &ADMIN_ACCESS_GRANTED_GUID},
    };
    for (const CASE& c : cases) {
        StartScreen(80, 25);
        InstallPasswords(u"abc", u"xyz");
        Enter(c.Typed);
        EXPECT_EQ(Check(3), c.Level);
        EXPECT_EQ(gPasswordType, c.Level);
        EXPECT_EQ(SystemAccess(), c.Access);
        EXPECT_TRUE(gFakeEngine.WasSignalled(*c.Signalled));
        EXPECT_TRUE(gFakeEngine.WasSignalled(PASSWORD_CHECK_END_GUID));
        EXPECT_EQ(mAttempts, 3u);
    }
}

TEST_F(CPasswordTest, ThreeWrongEntriesRefuseAndOnlyTheFirstTwoWaitForEnter)
{
    InstallPasswords(u"abc", u"xyz");
    Enter(u"one");
    mFirmware->PressKey(0, u'\r'); // acknowledges the error line
    Enter(u"two");
    mFirmware->PressKey(0, u'\r');
    Enter(u"three");
    EXPECT_EQ(Check(3), PASSWORD_LEVEL_NONE);
    EXPECT_TRUE(!mFirmware->KeysPending());
    EXPECT_EQ(mAttempts, 0u);
    EXPECT_TRUE(mFirmware->ScreenContains(u"Invalid Password"));
    EXPECT_TRUE(gFakeEngine.WasSignalled(PASSWORD_REJECTED_GUID));
    ASSERT_FALSE(gFakeEngine.StatusCodes.empty());
    EXPECT_EQ(gFakeEngine.StatusCodes.back(), std::make_pair(0x80000002u, 0x03051001u));
    EXPECT_EQ(SystemAccess(), -1);
}

TEST_F(CPasswordTest, EscRestartsTheEntryWithoutCostingAnAttempt)
{
    InstallPasswords(u"abc", u"xyz");
    mFirmware->Type(u"xy");
    mFirmware->PressKey(SCAN_ESC, 0);
    Enter(u"xyz");
    EXPECT_EQ(Check(1), PASSWORD_LEVEL_ADMIN);
}

TEST_F(CPasswordTest, NothingMatchesWhatIsNotInstalled)
{
    // Only a user password: an empty entry must not match the empty administrator block.
    InstallPasswords(u"abc", u"");
    Enter(u"");
    EXPECT_EQ(Check(1), PASSWORD_LEVEL_NONE);

    // No password data at all: nothing ever matches.
    StartScreen(80, 25);
    Enter(u"");
    EXPECT_EQ(Check(1), PASSWORD_LEVEL_NONE);

    // Zero attempts: refused at once, with no input taken.
    StartScreen(80, 25);
    InstallPasswords(u"abc", u"xyz");
    EXPECT_EQ(Check(0), PASSWORD_LEVEL_NONE);
    EXPECT_TRUE(gFakeEngine.WasSignalled(PASSWORD_REJECTED_GUID));
}

TEST_F(CPasswordTest, AUserPasswordWithoutAnAdministratorPasswordGivesFullAccess)
{
    InstallPasswords(u"abc", u"");
    Enter(u"abc");
    EXPECT_EQ(Check(3), PASSWORD_LEVEL_ADMIN);
    EXPECT_EQ(SystemAccess(), 0);
    EXPECT_TRUE(gFakeEngine.WasSignalled(ADMIN_ACCESS_GRANTED_GUID));
}

TEST_F(CPasswordTest, APlainUpperCaseBlockMatchesButALowerCaseOneNever)
{
    InstallPasswords(StoredBlock(u"ABC", false), StoredBlock(u"", false));
    Enter(u"abc");
    EXPECT_EQ(Check(1), PASSWORD_LEVEL_ADMIN);

    StartScreen(80, 25);
    InstallPasswords(StoredBlock(u"abc", false), StoredBlock(u"", false));
    Enter(u"abc");
    EXPECT_EQ(Check(1), PASSWORD_LEVEL_NONE);
}

TEST_F(CPasswordTest, TheTypedPasswordNeverStaysInFreedPool)
{
    InstallPasswords(u"abc", u"secretword");
    Enter(u"wrongguess");
    mFirmware->PressKey(0, u'\r');
    Enter(u"secretword");
    EXPECT_EQ(Check(3), PASSWORD_LEVEL_ADMIN);
    EXPECT_FALSE(mFirmware->FreedPoolContains(u"wrongguess"));
    EXPECT_FALSE(mFirmware->FreedPoolContains(u"secretword"));
    EXPECT_FALSE(mFirmware->FreedPoolContains(u"SECRETWORD"));
}

TEST_F(CPasswordTest, PromptBoxIsCentredOnTheScreen)
{
    StartScreen(80, 24);
    mFirmware->Modes = {{80, 24}};
    UINT64 column = 0;
    UINT64 row = 0;
    EXPECT_EQ(DrawPasswordPromptBox(STRING_ENTER_PASSWORD, 20, &column, &row), EFI_SUCCESS);
    EXPECT_EQ(column, 29u);
    EXPECT_EQ(row, 11u);
    EXPECT_EQ(mFirmware->Row(9)[27], u'\x250C');
    EXPECT_EQ(mFirmware->Row(13)[50], u'\x2518');
    EXPECT_NE(mFirmware->Row(9).find(u"Enter Password"), std::u16string::npos);
    EXPECT_EQ(mFirmware->AttributeAt(28, 10), 0x1F);
}

TEST_F(CPasswordTest, MaskedInputStopsAtItsMaximumAndIgnoresShiftReports)
{
    CHAR16 buffer[PASSWORD_MAX_CHARS + 1];
    mFirmware->Type(u"abcdefghijklmnopqrstu");           // 21 characters
    mFirmware->PressKey(0, 0, 0, EFI_KEY_STATE_EXPOSED); // a shift key alone
    mFirmware->PressKey(0, 0, 0, 0);                     // no key at all: rejected
    mFirmware->PressKey(0, u'\r');
    EXPECT_EQ(ReadMaskedLine(buffer, PASSWORD_MAX_CHARS, 10, 5), EFI_SUCCESS);
    EXPECT_EQ(std::u16string(buffer), u"abcdefghijklmnopqrst");
    EXPECT_EQ(mFirmware->Row(5).substr(10, 21), std::u16string(20, u'*') + u' ');
    EXPECT_EQ(mFirmware->OutMode.CursorColumn, 29);
    UINTN rejected = 0;
    for (UINT32 id : gFakeEngine.Hooks) {
        rejected += id == HOOK_INPUT_REJECTED;
    }
    EXPECT_EQ(rejected, 1u);
}

} // namespace

#include "engine/setup_data/setup_data.h"
#include "engine/variables/variable_cache.h"
#include "textui/password/embedded_defaults.h"

namespace {

TEST_F(CPasswordTest, EmbeddedDefaultsGoToBothDefaultsAndNewVariablesToTheWorkingCache)
{
    // Two one-byte controls: variable 9 (known before) and variable 30 (added with the page).
    alignas(8) UINT8 pool[2][sizeof(CONTROL_RECORD) + 8] = {};
    UINT8 opcode[16] = {0x08, 16}; // a question whose value is at offset 2
    opcode[10] = 2;
    const UINT32 indexes[2] = {9, 30};
    for (int i = 0; i < 2; ++i) {
        auto* control = reinterpret_cast<CONTROL_RECORD*>(pool[i]);
        control->VariableIndex = indexes[i];
        control->DefaultWidth = 1;
        control->Opcode = reinterpret_cast<UINT64>(opcode);
        pool[i][sizeof(CONTROL_RECORD)] = UINT8(0xA0 + i);     // manufacturing
        pool[i][sizeof(CONTROL_RECORD) + 1] = UINT8(0xB0 + i); // standard
    }
    gSetupData.ControlPool = &pool[0][0];
    alignas(8) UINT8 page[sizeof(PAGE_RECORD) + 8] = {};
    reinterpret_cast<PAGE_RECORD*>(page)->ControlCount = 2;
    const UINT32 offsets[2] = {0, UINT32(sizeof pool[0])};
    std::memcpy(page + sizeof(PAGE_RECORD), offsets, sizeof offsets);

    UINT8 values[3][40][4] = {};
    VARIABLE_CACHE_ENTRY caches[3][40] = {};
    for (int c = 0; c < 3; ++c) {
        for (int v = 0; v < 40; ++v) {
            caches[c][v] = {values[c][v], 4};
        }
    }
    gMfgDefaultsCache = caches[0];
    gStdDefaultsCache = caches[1];
    gVariableCache = caches[2];
    gMfgDefaultsCacheCount = gStdDefaultsCacheCount = gVariableCacheCount = 40;

    EXPECT_EQ(LoadPageEmbeddedValues(reinterpret_cast<PAGE_RECORD*>(page), 20), EFI_SUCCESS);
    EXPECT_EQ(values[0][9][2], 0xA0);
    EXPECT_EQ(values[1][9][2], 0xB0);
    EXPECT_EQ(values[2][9][2], 0x00);
    EXPECT_EQ(values[0][30][2], 0xA1);
    EXPECT_EQ(values[2][30][2], 0xB1);
    gSetupData.ControlPool = nullptr;
}

} // namespace
