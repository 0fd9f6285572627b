#include "engine/hooks/hooks.h"
#include "tests/textui/text_screen_fixture.h"
#include "textui/entry/text_entry_box.h"

namespace {

class CTextEntryTest : public CTextScreenTest {
protected:
    void SetUp() override
    {
        CTextScreenTest::SetUp();
        gFakeEngine.Strings[500] = u"Enter values";
        gFakeEngine.Strings[501] = u"Number";
        gFakeEngine.Strings[502] = u"Secret";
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
    void Type(const std::u16string& text) { mFirmware->Type(text); }
};

TEST_F(CTextEntryTest, ADigitsFieldTakesOnlyDigitsPunctuationIncluded)
{
    CHAR16 number[9] = {};
    TEXT_ENTRY_FIELD fields[] = {Field(501, 8, TEXT_FILTER_DIGITS, 0, number)};
    Type(u"1a!2\r");
    EXPECT_EQ(ShowTextEntryBox(nullptr, 500, fields, 1, nullptr), EFI_SUCCESS);
    EXPECT_EQ(std::u16string(number), u"12");
    EXPECT_TRUE(mFirmware->Showed(u" Enter values "));
}

TEST_F(CTextEntryTest, EnterMovesOnAndAcceptsAfterTheLastField)
{
    CHAR16 number[9] = u"7";
    CHAR16 secret[9] = {};
    TEXT_ENTRY_FIELD fields[] = {Field(501, 8, 0, 0, number), Field(502, 8, 0, 1, secret)};
    Type(u"8\rpw\r");
    EXPECT_EQ(ShowTextEntryBox(nullptr, 500, fields, 2, nullptr), EFI_SUCCESS);
    EXPECT_EQ(std::u16string(number), u"78");
    EXPECT_EQ(std::u16string(secret), u"pw");
    EXPECT_TRUE(mFirmware->Showed(u"**"));
    EXPECT_FALSE(mFirmware->Showed(u"pw"));
    EXPECT_FALSE(mFirmware->FreedPoolContains(u"pw"));
}

TEST_F(CTextEntryTest, EscCancelsAndLeavesEveryBuffer)
{
    CHAR16 number[9] = u"42";
    CHAR16 secret[9] = u"old";
    TEXT_ENTRY_FIELD fields[] = {Field(501, 8, 0, 0, number), Field(502, 8, 0, 1, secret)};
    Type(u"9");
    mFirmware->PressKey(0, 0x08);
    Type(u"5\tnewpass");
    mFirmware->PressKey(SCAN_ESC, 0);
    EXPECT_EQ(ShowTextEntryBox(nullptr, 500, fields, 2, nullptr), EFI_ABORTED);
    EXPECT_EQ(std::u16string(number), u"42");
    EXPECT_EQ(std::u16string(secret), u"old");
    EXPECT_FALSE(mFirmware->FreedPoolContains(u"newpass"));
    EXPECT_FALSE(mFirmware->FreedPoolContains(u"old"));
}

TEST_F(CTextEntryTest, ACharacterBeyondTheMaximumIsRejected)
{
    CHAR16 text[4] = u"ab";
    TEXT_ENTRY_FIELD fields[] = {Field(501, 3, 0, 0, text)};
    Type(u"cd\r");
    EXPECT_EQ(ShowTextEntryBox(nullptr, 500, fields, 1, nullptr), EFI_SUCCESS);
    EXPECT_EQ(std::u16string(text), u"abc");
    EXPECT_TRUE(gFakeEngine.HookRaised(HOOK_INPUT_REJECTED));
}

UINT8 EFIAPI OnlyUpperCase(UINT16 /*field*/, CHAR16 c, const CHAR16* /*text*/)
{
    return c >= u'A' && c <= u'Z';
}

TEST_F(CTextEntryTest, TheCallersFilterDecidesForItsFields)
{
    CHAR16 text[9] = {};
    TEXT_ENTRY_FIELD fields[] = {Field(501, 8, TEXT_FILTER_CALLER, 0, text)};
    Type(u"aBc D\r");
    EXPECT_EQ(ShowTextEntryBox(nullptr, 500, fields, 1, OnlyUpperCase), EFI_SUCCESS);
    EXPECT_EQ(std::u16string(text), u"BD");
}

TEST_F(CTextEntryTest, BoxesThatCannotBeShownAreRefused)
{
    CHAR16 text[200] = {};
    TEXT_ENTRY_FIELD wide[] = {Field(501, 200, 0, 0, text)};
    EXPECT_EQ(ShowTextEntryBox(nullptr, 500, wide, 1, nullptr), EFI_UNSUPPORTED);
    TEXT_ENTRY_FIELD noBuffer[] = {Field(501, 8, 0, 0, nullptr)};
    EXPECT_EQ(ShowTextEntryBox(nullptr, 500, noBuffer, 1, nullptr), EFI_INVALID_PARAMETER);
    TEXT_ENTRY_FIELD fine[] = {Field(501, 8, 0, 0, text)};
    EXPECT_EQ(ShowTextEntryBox(nullptr, 999, fine, 1, nullptr), EFI_UNSUPPORTED); // no title string
    EXPECT_EQ(mFirmware->CurrentTpl, TPL_APPLICATION);
}

} // namespace
