#include "engine/strings/hii_strings.h"
#include "tests/simulator/scenario.h"
#include "tests/textui/driver_screen_fixture.h"
#include "textui/entry/text_entry_box.h"

#include <vector>

namespace {

constexpr EFI_STRING_ID NO_SUCH_STRING = 999;

class CTextEntryTest : public CDriverScreenTest {
protected:
    void SetUp() override
    {
        CDriverScreenTest::SetUp();
        mTitle = NewString(u"Enter values");
        mNumber = NewString(u"Number");
        mSecret = NewString(u"Secret");
    }
    EFI_STRING_ID NewString(const std::u16string& text)
    {
        const EFI_STRING_ID id = SetHiiString(ENGINE_PACKAGE_LIST, 0, u"en-US", text.c_str());
        EXPECT_NE(id, 0xFFFF);
        return id;
    }
    TEXT_ENTRY_FIELD Field(EFI_STRING_ID prompt, UINT8 max, UINT8 filter, UINT8 masked, CHAR16* buffer)
    {
        TEXT_ENTRY_FIELD field{};
        field.PromptId = prompt;
        field.MaxLength = max;
        field.FilterKind = filter;
        field.Masked = masked;
        field.Buffer = buffer;
        return field;
    }
    static std::vector<SIM_KEY> Keys(std::u16string_view typed)
    {
        std::vector<SIM_KEY> keys;
        for (CHAR16 c : typed) {
            keys.push_back(CharKey(c));
        }
        return keys;
    }
    // The box as the user sees it: each key pressed once the box has dealt with the one before.
    EFI_STATUS Run(TEXT_ENTRY_FIELD* fields, UINT16 count, const std::vector<SIM_KEY>& keys,
                   ZUL_TEXT_ENTRY_FILTER filter = nullptr)
    {
        EFI_STATUS status = EFI_NOT_READY;
        CScenario s(mFirmware);
        s.Start([&] { status = ShowTextEntryBox(nullptr, mTitle, fields, count, filter); });
        for (const SIM_KEY& key : keys) {
            s.Press(key);
            s.RunFor(KEY_GAP);
        }
        EXPECT_TRUE(s.Finished()) << s.ScreenDump();
        return status;
    }
    bool Showed(std::u16string_view text)
    {
        return mFirmware.Console().Transcript().find(text) != std::u16string::npos;
    }

    static constexpr VIRTUAL_TIME KEY_GAP = TICKS_PER_SECOND / 100;
    EFI_STRING_ID mTitle = 0;
    EFI_STRING_ID mNumber = 0;
    EFI_STRING_ID mSecret = 0;
};

TEST_F(CTextEntryTest, ADigitsFieldTakesOnlyDigitsPunctuationIncluded)
{
    CHAR16 number[9] = {};
    TEXT_ENTRY_FIELD fields[] = {Field(mNumber, 8, TEXT_FILTER_DIGITS, 0, number)};
    EXPECT_EQ(Run(fields, 1, Keys(u"1a!2\r")), EFI_SUCCESS);
    EXPECT_EQ(std::u16string(number), u"12");
    EXPECT_TRUE(Showed(u" Enter values "));
}

TEST_F(CTextEntryTest, EnterMovesOnAndAcceptsAfterTheLastField)
{
    CHAR16 number[9] = u"7";
    CHAR16 secret[9] = {};
    TEXT_ENTRY_FIELD fields[] = {Field(mNumber, 8, 0, 0, number), Field(mSecret, 8, 0, 1, secret)};
    EXPECT_EQ(Run(fields, 2, Keys(u"8\rpw\r")), EFI_SUCCESS);
    EXPECT_EQ(std::u16string(number), u"78");
    EXPECT_EQ(std::u16string(secret), u"pw");
    EXPECT_TRUE(Showed(u"**"));
    EXPECT_FALSE(Showed(u"pw"));
    EXPECT_FALSE(mFirmware.Memory().FreedPoolContainsText(u"pw"));
}

TEST_F(CTextEntryTest, EscCancelsAndLeavesEveryBuffer)
{
    CHAR16 number[9] = u"42";
    CHAR16 secret[9] = u"old";
    TEXT_ENTRY_FIELD fields[] = {Field(mNumber, 8, 0, 0, number), Field(mSecret, 8, 0, 1, secret)};
    std::vector<SIM_KEY> keys = Keys(u"9\b5\tnewpass");
    keys.push_back(ScanKey(SCAN_ESC));
    EXPECT_EQ(Run(fields, 2, keys), EFI_ABORTED);
    EXPECT_EQ(std::u16string(number), u"42");
    EXPECT_EQ(std::u16string(secret), u"old");
    EXPECT_FALSE(mFirmware.Memory().FreedPoolContainsText(u"newpass"));
    EXPECT_FALSE(mFirmware.Memory().FreedPoolContainsText(u"old"));
}

TEST_F(CTextEntryTest, ACharacterBeyondTheMaximumIsRejected)
{
    CHAR16 text[4] = u"ab";
    TEXT_ENTRY_FIELD fields[] = {Field(mNumber, 3, 0, 0, text)};
    EXPECT_EQ(Run(fields, 1, Keys(u"cd\r")), EFI_SUCCESS);
    EXPECT_EQ(std::u16string(text), u"abc");
    EXPECT_FALSE(Showed(u"abcd"));

    // An initial text longer than the field is cut to it.
    CHAR16 longer[8] = u"abcdefg";
    TEXT_ENTRY_FIELD cut[] = {Field(mNumber, 3, 0, 0, longer)};
    EXPECT_EQ(Run(cut, 1, Keys(u"\r")), EFI_SUCCESS);
    EXPECT_EQ(std::u16string(longer), u"abc");
}

UINT8 EFIAPI OnlyUpperCase(UINT16 /*field*/, CHAR16 c, const CHAR16* /*text*/)
{
    return c >= u'A' && c <= u'Z';
}

TEST_F(CTextEntryTest, TheCallersFilterDecidesForItsFields)
{
    CHAR16 text[9] = {};
    TEXT_ENTRY_FIELD fields[] = {Field(mNumber, 8, TEXT_FILTER_CALLER, 0, text)};
    EXPECT_EQ(Run(fields, 1, Keys(u"aBc D\r"), OnlyUpperCase), EFI_SUCCESS);
    EXPECT_EQ(std::u16string(text), u"BD");
}

TEST_F(CTextEntryTest, BoxesThatCannotBeShownAreRefused)
{
    CHAR16 text[200] = {};
    TEXT_ENTRY_FIELD wide[] = {Field(mNumber, 200, 0, 0, text)};
    EXPECT_EQ(ShowTextEntryBox(nullptr, mTitle, wide, 1, nullptr), EFI_UNSUPPORTED);
    TEXT_ENTRY_FIELD noBuffer[] = {Field(mNumber, 8, 0, 0, nullptr)};
    EXPECT_EQ(ShowTextEntryBox(nullptr, mTitle, noBuffer, 1, nullptr), EFI_INVALID_PARAMETER);
    TEXT_ENTRY_FIELD fine[] = {Field(mNumber, 8, 0, 0, text)};
    EXPECT_EQ(ShowTextEntryBox(nullptr, NO_SUCH_STRING, fine, 1, nullptr), EFI_UNSUPPORTED); // no title string
    // The box lowers the TPL while it waits; a refused one leaves it as it was.
    const EFI_TPL tpl = gBS->RaiseTPL(TPL_HIGH_LEVEL);
    gBS->RestoreTPL(tpl);
    EXPECT_EQ(tpl, TPL_APPLICATION);
}

} // namespace
