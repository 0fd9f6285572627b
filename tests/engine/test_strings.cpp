/*
 * Checks how the engine picks a language for its texts and how the string helpers behave at their
 * edges. Tests that need a platform language store it first and call Load() afterwards, then read
 * texts through GetHiiString or HiiText and compare them as std::u16string. InitPlatformLanguages
 * is called after Load() and builds gLanguageList from the stored codes. The matching, colour
 * escape and config text tests work on plain input without loading the engine.
 */
#include "engine/library/pool.h"
#include "engine/strings/hii_strings.h"
#include "tests/engine/engine_fixture.h"

#include <cstring>
#include <string>

namespace {

constexpr EFI_GUID GLOBAL = {0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}};
constexpr EFI_STRING_ID LANGUAGE_NAME = 1;
constexpr EFI_STRING_ID ENGLISH_ONLY = 118;

class StringTest : public CEngineTest {
protected:
    // The size includes the terminator, so "fr-FR" is stored as 6 bytes.
    void SetPlatformLanguage(const char* code)
    {
        ASSERT_EQ(gRT->SetVariable(u"PlatformLang", &GLOBAL, EFI_VARIABLE_NV_BS_RT, std::strlen(code) + 1, code),
                  EFI_SUCCESS);
    }

    // Copies the returned text and frees the original, so callers own nothing. A null result
    // becomes "(null)", which lets a missing string be compared like any other. Without a language
    // the current one applies.
    std::u16string Read(EFI_HII_HANDLE handle, EFI_STRING_ID id, const CHAR16* language = nullptr)
    {
        CHAR16* text = GetHiiString(handle, id, language);
        if (text == nullptr) {
            return u"(null)";
        }
        std::u16string result(text);
        (void)FreeAndClear(&text);
        return result;
    }
};

TEST_F(StringTest, TheCurrentLanguageComesFromPlatformLang)
{
    SetPlatformLanguage("fr-FR");
    ASSERT_EQ(Load().entryStatus, EFI_SUCCESS);
    EXPECT_EQ(Read(ENGINE_PACKAGE_LIST, LANGUAGE_NAME), u"Français");
    EXPECT_STREQ(gCurrentLanguage, "fr-FR");
    // A language passed by the caller wins over the current one, which is still fr-FR here.
    EXPECT_EQ(Read(ENGINE_PACKAGE_LIST, LANGUAGE_NAME, u"ja-JP"), u"日本語");
}

TEST_F(StringTest, WithoutPlatformLangTextsAreEnglish)
{
    ASSERT_EQ(Load().entryStatus, EFI_SUCCESS);
    EXPECT_EQ(Read(ENGINE_PACKAGE_LIST, LANGUAGE_NAME), u"English");
}

TEST_F(StringTest, AnEnglishOnlyStringStaysEnglishAndALooseCodeFindsItsLanguage)
{
    SetPlatformLanguage("de-DE");
    ASSERT_EQ(Load().entryStatus, EFI_SUCCESS);
    EXPECT_EQ(Read(ENGINE_PACKAGE_LIST, ENGLISH_ONLY), u"Zul Progress Box");
    // fr-CA has no texts of its own, so the lookup settles on the French ones.
    EXPECT_EQ(Read(ENGINE_PACKAGE_LIST, LANGUAGE_NAME, u"fr-CA"), u"Français");
    EXPECT_EQ(Read(ENGINE_PACKAGE_LIST, 999), u"(null)");
}

TEST_F(StringTest, ALongPlatformLangIsCutToTheLanguageBuffer)
{
    // The code has 51 characters. What is kept still begins with en-US, so the lookup finds
    // English, and the last place in the buffer holds the terminator.
    SetPlatformLanguage("en-US-x-an-overly-long-private-use-tag-that-goes-on");
    ASSERT_EQ(Load().entryStatus, EFI_SUCCESS);
    EXPECT_EQ(Read(ENGINE_PACKAGE_LIST, LANGUAGE_NAME), u"English");
    EXPECT_EQ(std::strlen(gCurrentLanguage), LANGUAGE_CODE_BUFFER_SIZE - 1);
    EXPECT_EQ(gCurrentLanguage[LANGUAGE_CODE_BUFFER_SIZE - 1], 0);
}

TEST_F(StringTest, TheLanguageListFallsBackToEnglish)
{
    ASSERT_EQ(Load().entryStatus, EFI_SUCCESS);
    InitPlatformLanguages();
    ASSERT_EQ(gLanguageCount, 1u);
    EXPECT_STREQ(gLanguageList[0].Code, "en-US");
    EXPECT_EQ(std::u16string(gLanguageList[0].DisplayName), u"English");
}

TEST_F(StringTest, TheLanguageListNamesEachLanguageTheSameInEveryLanguage)
{
    // The doubled and the trailing semicolon each leave an empty field. These are skipped, so four
    // fields give two languages and fr-FR lands at position 1.
    const char codes[] = "en-US;;fr-FR;";
    ASSERT_EQ(gRT->SetVariable(u"PlatformLangCodes", &GLOBAL, EFI_VARIABLE_NV_BS_RT, sizeof(codes), codes),
              EFI_SUCCESS);
    ASSERT_EQ(Load().entryStatus, EFI_SUCCESS);
    InitPlatformLanguages();
    ASSERT_EQ(gLanguageCount, 2u);
    EXPECT_STREQ(gLanguageList[1].Code, "fr-FR");
    EXPECT_EQ(std::u16string(gLanguageList[1].WideCode), u"fr-FR");
    EXPECT_EQ(std::u16string(gLanguageList[1].DisplayName), u"Français");
    const EFI_STRING_ID id = gLanguageList[1].NameId;
    ASSERT_NE(id, INVALID_STRING_ID);
    EXPECT_EQ(HiiText(gEngineHiiHandle, "fr-FR", id), u"Français");
    // The name was registered with the same text under each language, so a language list reads
    // alike whichever one is current.
    EXPECT_EQ(HiiText(gEngineHiiHandle, "en-US", id), u"Français");
}

TEST_F(StringTest, NewStringsGoToTheBestListedLanguage)
{
    ASSERT_EQ(Load().entryStatus, EFI_SUCCESS);
    // Id 0 asks for a new string and returns its id. Passing that id back later replaces the text
    // and returns the same id, while a null text gives INVALID_STRING_ID.
    const EFI_STRING_ID id = SetHiiString(ENGINE_PACKAGE_LIST, 0, u"fr-CA", u"Bonjour");
    ASSERT_NE(id, INVALID_STRING_ID);
    EXPECT_EQ(HiiText(gEngineHiiHandle, "fr-FR", id), u"Bonjour");
    EXPECT_EQ(SetHiiString(ENGINE_PACKAGE_LIST, id, u"fr-FR", u"Salut"), id);
    EXPECT_EQ(HiiText(gEngineHiiHandle, "fr-FR", id), u"Salut");
    EXPECT_EQ(SetHiiString(ENGINE_PACKAGE_LIST, 0, u"fr-FR", nullptr), INVALID_STRING_ID);
}

TEST_F(StringTest, TheFirstCandidateWithAMatchDecides)
{
    struct CASE {
        const char* list;
        std::vector<const char*> candidates;
        const char* match;
    };
    // Candidates are tried in order, and a loose match on an early one beats an exact match on a
    // later one: fr-CA before en-US gives fr-FR. The result is spelled as in the list, and the
    // caller frees it.
    const CASE cases[] = {
        {"en-US;fr-FR", {"fr-FR"}, "fr-FR"},
        {"en-US;fr-FR", {"en-GB"}, "en-US"},
        {"en-US;fr-FR", {"en"}, "en-US"},
        {"en-US;fr-FR", {"fr-CA", "en-US"}, "fr-FR"},
        {"en-US;fr-FR", {"de-DE", "en-US"}, "en-US"},
        {"en-US;fr-FR", {"de"}, nullptr},
        {"zh-cht;chs", {"chs"}, "chs"},
        {"en-US;fr-FR", {"x", "ja-JP"}, nullptr},
        {"fr-FR;en-US", {"fr-FR;en-US"}, "fr-FR"}, // a whole list as the last candidate: its first code
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " / " + c.candidates[0]);
        CHAR8* found = MatchLanguage(c.list, c.candidates);
        if (c.match == nullptr) {
            EXPECT_EQ(found, nullptr);
        } else {
            ASSERT_NE(found, nullptr);
            EXPECT_STREQ(found, c.match);
        }
        (void)FreeAndClear(&found);
    }
}

TEST_F(StringTest, DisplayWidthsCountNarrowGlyphsInUnitsOf19)
{
    ASSERT_EQ(Load().entryStatus, EFI_SUCCESS);
    // Three narrow glyphs give 3 * 19 = 57; the two wide ones below count double, 2 * 38 = 76.
    EXPECT_EQ(GetStringDisplayWidth(u"abc"), 57u);
    EXPECT_EQ(GetStringDisplayWidth(u"日本"), 76u);
    EXPECT_EQ(GetStringDisplayWidth(nullptr), 0u);
    EXPECT_EQ(GetStringDisplayWidth(u"abc"), 57u) << "the cached widths give the same";
}

TEST(ColourEscape, FieldsAndLength)
{
    struct CASE {
        const CHAR16* text;
        UINTN length;
        UINT8 first, second, third;
    };
    // The length is the index of the closing 'm', one less than the number of characters: ESC [ 1
    // ; 3 7 ; 4 0 m has 10 and gives 9. An empty or absent field reads as 255, and length 0 means
    // no escape was recognised.
    const CASE cases[] = {
        {u"\x1b[;44;mWARNING", 6, 255, 44, 255},
        {u"\x1b[m", 2, 255, 255, 255},
        {u"\x1b[1;37;40m", 9, 1, 37, 40},
        {u"\x1b[12345678901m", 0, 0, 0, 0}, // no 'm' within ten characters
        {u"[1m", 0, 0, 0, 0},
        {u"\x1b[1x", 0, 0, 0, 0},
    };
    for (const CASE& c : cases) {
        UINT8 first = 0;
        UINT8 second = 0;
        UINT8 third = 0;
        EXPECT_EQ(ParseAnsiColourEscape(c.text, &first, &second, &third), c.length);
        if (c.length != 0) {
            EXPECT_EQ(first, c.first);
            EXPECT_EQ(second, c.second);
            EXPECT_EQ(third, c.third);
        }
    }
}

TEST(ConfigText, ValuesAreStripped)
{
    CHAR16 text[] = u"GUID=00&NAME=00&PATH=00&OFFSET=0&WIDTH=2&VALUE=0102&OFFSET=2&WIDTH=1&VALUE=ff";
    StripConfigValues(text, sizeof(text));
    EXPECT_EQ(std::u16string(text), u"GUID=00&NAME=00&PATH=00&OFFSET=0&WIDTH=2&OFFSET=2&WIDTH=1");
    // The braces leave no terminator within the 8 bytes passed.
    CHAR16 unterminated[4] = {u'a', u'b', u'c', u'd'};
    StripConfigValues(unterminated, sizeof(unterminated));
    EXPECT_EQ(unterminated[3], u'd') << "a text that does not end in its buffer is left alone";
}

} // namespace
