// The edit box: numbers of every width and base typed, stepped, checked and reported exactly;
// strings within their lengths; passwords that show only masks.
#include <cstring>
#include <string>
#include <vector>

#include "gui/widgets/controls/edit_box.h"
#include "gui/widgets/looks/property_list.h"
#include "gui/widgets/values/value_text.h"
#include "gui/widgets/widget_services.h"
#include "tests/widgets/widget_fixture.h"

namespace {

// Drives CEditBox through key actions, clicks and blur, and checks what it shows, what it reports
// and which services it calls. MakeBox builds a box and notes its kind, Type and Clear send key
// actions to it, and the box answers through RecordReport, which appends to gReports; Commits then
// picks out the stored values. A report's argument is an untyped pointer, so gReportKind must
// match the box under test before a key is sent. The globals are shared by the tests, so SetUp
// clears the reports, the counter and the dropped character.
struct REPORT {
    uint32_t Code;
    uint64_t Number;
    std::u16string Text;
};
std::vector<REPORT> gReports;
uint32_t gReportKind = 0;
int gInvalidShown = 0;
char16_t gDropCharacter = 0;

void RecordReport(void*, uint32_t* code, void* argument)
{
    // Number starts at 0 because a commit copies only the width of its kind: a one-byte 15 fills
    // the lowest byte, and the upper seven must already be zero.
    REPORT report{*code, 0, {}};
    if (argument != nullptr && *code == GUI_EVENT_ACTIVATE) {
        if (IsNumberKind(gReportKind)) {
            std::memcpy(&report.Number, argument, NumberWidth(gReportKind));
        } else {
            report.Text = static_cast<const char16_t*>(argument);
        }
    } else if (argument != nullptr && *code != GUI_EVENT_EDIT_STARTED) {
        // The remaining reports carry a character by address, and the handler may change it in
        // place. It is stored first, so that gReports shows the key even when the box is told to
        // drop it.
        auto* character = static_cast<char16_t*>(argument);
        report.Number = *character;
        if (*character == gDropCharacter) {
            *character = CEditBox::DROPPED_KEY;
        }
    }
    gReports.push_back(report);
}

void ShowInvalidRange(const void*)
{
    ++gInvalidShown;
}

// Cuts a 64-bit number to the bytes a box of this kind stores. The low bytes come first in memory,
// so -100, which is 0xFFFFFFFFFFFFFF9C, becomes the single byte 0x9C for VALUE_INT8.
std::vector<uint8_t> NumberValue(uint64_t value, uint32_t kind)
{
    std::vector<uint8_t> bytes(NumberWidth(kind));
    std::memcpy(bytes.data(), &value, bytes.size());
    return bytes;
}

// Room counts characters, not bytes. A shorter text is padded with zeros and so ends in a
// terminator; nine characters in a room of 6 give 12 bytes and no terminator.
std::vector<uint8_t> TextValue(std::u16string_view text, size_t room)
{
    std::vector<uint8_t> bytes(room * sizeof(char16_t), 0);
    std::memcpy(bytes.data(), text.data(), std::min(text.size(), room) * sizeof(char16_t));
    return bytes;
}

std::vector<REPORT> Commits()
{
    std::vector<REPORT> commits;
    for (const REPORT& r : gReports) {
        if (r.Code == GUI_EVENT_ACTIVATE) {
            commits.push_back(r);
        }
    }
    return commits;
}

} // namespace

class EditBoxTest : public CWidgetTest {
protected:
    void SetUp() override
    {
        CWidgetTest::SetUp();
        gReports.clear();
        gInvalidShown = 0;
        gDropCharacter = 0;
        WIDGET_SERVICES services;
        services.ShowInvalidRange = ShowInvalidRange;
        SetWidgetServices(services);
    }

    // The default services go back before the base class tears down, so that neither the counter
    // function nor the fake keyboard stays installed for a later test.
    void TearDown() override
    {
        SetWidgetServices(WIDGET_SERVICES{});
        CWidgetTest::TearDown();
    }

    // Kind and limits are in place before the value, which is read and shown by them. The handler
    // gets the address of m_data, so a later change of a field there reaches a box already made.
    CEditBox* MakeBox(uint32_t kind, const EDIT_LIMITS& limits, std::span<const uint8_t> value,
                      bool commitOnChange = false)
    {
        gReportKind = kind;
        CEditBox* box = CEditBox::Create(Page());
        box->GetElement()->SetWidth(120);
        box->GetElement()->SetHeight(24);
        box->SetFocusable(true);
        box->SetCommandHandler(RecordReport, &m_data);
        if (commitOnChange) {
            CPropertyList style;
            style.Set(CEditBox::ATTRIBUTE_COMMIT_ON_CHANGE, 1);
            box->ApplyAttributes(style.List());
        }
        box->SetEditLimits(limits);
        box->SetValueKind(kind);
        box->SetItems(value);
        return box;
    }

    // Types the text key by key, as the key actions and their characters arrive.
    void Type(CEditBox* box, std::u16string_view text)
    {
        // The action tells only the class of a key; the character is read from the event context
        // and must be set before Navigate. Hexadecimal letters go as ACTION_LETTER like the rest.
        for (char16_t c : text) {
            GetEventContext().CurrentKey.Key.Key.UnicodeChar = c;
            const uint32_t action = c >= u'0' && c <= u'9' ? ACTION_DIGIT : ACTION_LETTER;
            box->GetElement()->Navigate(c == u'+' ? ACTION_PLUS : c == u'-' ? ACTION_MINUS : action);
        }
        // Without the reset a later Enter or Backspace would carry the last typed character along.
        GetEventContext().CurrentKey.Key.Key.UnicodeChar = 0;
    }

    // Relies on Navigate returning false for a Backspace on an empty text; that is what ends the
    // loop.
    void Clear(CEditBox* box)
    {
        while (box->GetElement()->Navigate(ACTION_BACKSPACE)) {
        }
    }

    GUI_NODE_DATA m_data;
};

// An accepted number is snapped down to a step counted from the minimum: 7 in -10..10 with step 4
// is 17 above the minimum, four whole steps fit, and -10 + 16 gives 6. A number out of range is
// refused at Enter and the old text comes back. Keys that do not fit are ignored as they are
// typed: 1234 in 0..255 stops at 123, and aG-1 in a hexadecimal box leaves A1.
TEST_F(EditBoxTest, TypedNumbersAreCheckedSnappedAndReportedExactly)
{
    struct CASE {
        uint32_t Kind;
        EDIT_LIMITS Limits;
        uint64_t Start;
        const char16_t* Typed;
        bool Accepted;
        uint64_t Reported;
        const char16_t* Shown;
    };
    // The limits hold signed bounds as 64-bit patterns; the cast is spelled out because a negative
    // constant may not be narrowed to an unsigned field inside braces.
    const auto Signed = [](int64_t v) { return static_cast<uint64_t>(v); };
    const CASE CASES[] = {
        {VALUE_UINT8, {0, 255, 5, DISPLAY_UNSIGNED}, 20, u"17", true, 15, u"15"},
        {VALUE_UINT8, {0, 255, 5, DISPLAY_UNSIGNED}, 20, u"300", false, 0, u"20"},
        {VALUE_UINT8, {0, 255, 1, DISPLAY_UNSIGNED}, 20, u"1234", true, 123, u"123"},
        {VALUE_UINT16, {0, 65535, 1000, DISPLAY_UNSIGNED}, 0, u"2500", true, 2000, u"2000"},
        {VALUE_UINT64,
         {0, ~0ULL, 1, DISPLAY_HEX},
         0,
         u"fedcba9876543211",
         true,
         0xFEDCBA9876543211ULL,
         u"FEDCBA9876543211"},
        {VALUE_UINT64,
         {0, ~0ULL, 1, DISPLAY_UNSIGNED},
         0,
         u"18446744073709551615",
         true,
         ~0ULL,
         u"18446744073709551615"},
        {VALUE_UINT32, {0, 0xFFFF, 1, DISPLAY_HEX}, 0, u"aG-1", true, 0xA1, u"A1"},
        {VALUE_INT8, {Signed(-100), 50, 1, DISPLAY_SIGNED}, Signed(-100), u"7", true, 7, u"7"},
        {VALUE_INT8, {Signed(-100), 50, 1, DISPLAY_SIGNED}, 0, u"51", false, 0, u"0"},
        {VALUE_INT32, {Signed(-10), 10, 4, DISPLAY_SIGNED}, 0, u"7", true, 6, u"6"},
    };
    for (const CASE& c : CASES) {
        gReports.clear();
        gInvalidShown = 0;
        gReportKind = c.Kind;
        CEditBox* box = MakeBox(c.Kind, c.Limits, NumberValue(c.Start, c.Kind));
        Clear(box);
        Type(box, c.Typed);
        EXPECT_TRUE(box->GetElement()->Navigate(ACTION_ENTER));
        const auto commits = Commits();
        if (c.Accepted) {
            ASSERT_EQ(commits.size(), 1U) << static_cast<const void*>(c.Typed);
            EXPECT_EQ(commits[0].Number, c.Reported);
            EXPECT_EQ(gInvalidShown, 0);
        } else {
            EXPECT_TRUE(commits.empty());
            EXPECT_EQ(gInvalidShown, 1);
        }
        EXPECT_EQ(box->GetShownText(), c.Shown);
        box->GetElement()->RemoveFromParent();
    }
}

// -100 takes four characters and 50 takes two, so the lower limit sets the length of the signed
// box.
TEST_F(EditBoxTest, LengthsFollowTheWiderLimit)
{
    const CEditBox* mixed =
        MakeBox(VALUE_INT8, {static_cast<uint64_t>(-100), 50, 1, DISPLAY_SIGNED}, NumberValue(0, VALUE_INT8));
    EXPECT_EQ(mixed->GetMaximumLength(), 4);
    EXPECT_EQ(mixed->GetMinimumLength(), 0);
    // A 0..0 box still has room for its one digit.
    const CEditBox* zero = MakeBox(VALUE_UINT8, {0, 0, 0, DISPLAY_UNSIGNED}, NumberValue(0, VALUE_UINT8));
    EXPECT_EQ(zero->GetMaximumLength(), 1);
    EXPECT_EQ(zero->GetShownText(), u"0");
}

// A step that would leave the range is not taken at all: 253 + 5 stays 253, where a wrapped byte
// would be 2. Steps count from the present value, not from the minimum: 0 - 2 in -5..5 gives -2,
// which is not on the grid -5, -3, -1 of typed numbers.
TEST_F(EditBoxTest, StepKeysStayInsideTheLimitsWithoutWrapping)
{
    struct CASE {
        uint32_t Kind;
        EDIT_LIMITS Limits;
        uint64_t Start;
        uint32_t Action;
        const char16_t* Shown;
    };
    const CASE CASES[] = {
        {VALUE_UINT8, {0, 255, 5, DISPLAY_UNSIGNED}, 20, ACTION_PLUS, u"25"},
        {VALUE_UINT8, {0, 255, 5, DISPLAY_UNSIGNED}, 3, ACTION_MINUS, u"3"},
        {VALUE_UINT8, {0, 255, 5, DISPLAY_UNSIGNED}, 253, ACTION_PLUS, u"253"},
        {VALUE_UINT16, {0, 60000, 1000, DISPLAY_UNSIGNED}, 1000, ACTION_PLUS, u"2000"},
        {VALUE_UINT64, {0, ~0ULL, 16, DISPLAY_HEX}, ~0ULL - 3, ACTION_PLUS, u"FFFFFFFFFFFFFFFC"},
        {VALUE_INT16, {static_cast<uint64_t>(-5), 5, 2, DISPLAY_SIGNED}, 0, ACTION_MINUS, u"-2"},
    };
    for (const CASE& c : CASES) {
        gReports.clear();
        CEditBox* box = MakeBox(c.Kind, c.Limits, NumberValue(c.Start, c.Kind));
        // Steps count as not handled, so that the page sees them too.
        EXPECT_FALSE(box->GetElement()->Navigate(c.Action));
        EXPECT_EQ(box->GetShownText(), c.Shown);
        EXPECT_TRUE(Commits().empty());
        box->GetElement()->RemoveFromParent();
    }
    // With commit-on-change a step is stored at once.
    CEditBox* live = MakeBox(VALUE_UINT8, {0, 255, 5, DISPLAY_UNSIGNED}, NumberValue(20, VALUE_UINT8), true);
    live->GetElement()->Navigate(ACTION_PLUS);
    ASSERT_EQ(Commits().size(), 1U);
    EXPECT_EQ(Commits()[0].Number, 25U);
}

// Had the ignored x used up the replacement of the old text, the 7 would be appended and give 207.
// The key and the blur together bring one commit, even with commit-on-change set.
TEST_F(EditBoxTest, AnIgnoredKeyChangesNothing)
{
    CEditBox* box = MakeBox(VALUE_UINT8, {0, 255, 1, DISPLAY_UNSIGNED}, NumberValue(20, VALUE_UINT8), true);
    Type(box, u"x");
    GetEventContext().CurrentKey.Key.Key.UnicodeChar = u'\t';
    box->GetElement()->Navigate(ACTION_SHIFT_TAB);
    EXPECT_EQ(box->GetShownText(), u"20");
    EXPECT_FALSE(box->IsModified());
    // The first accepted key replaces the whole text.
    Type(box, u"7");
    EXPECT_EQ(box->GetShownText(), u"7");
    box->OnBlur();
    ASSERT_EQ(Commits().size(), 1U);
    EXPECT_EQ(Commits()[0].Number, 7U);
}

// A full string box refuses another character instead of replacing the text, and a text shorter
// than MinimumLength is refused at Enter, after which the stored one is shown again.
TEST_F(EditBoxTest, StringsKeepTheirLengths)
{
    EDIT_LIMITS limits;
    limits.MinimumLength = 2;
    limits.MaximumLength = 6;
    // A stored string of the full length has no terminator: it is shown whole and no more.
    CEditBox* box = MakeBox(VALUE_STRING, limits, TextValue(u"abcdefXYZ", 6));
    EXPECT_EQ(box->GetShownText(), u"abcdef");
    Type(box, u"g");
    EXPECT_EQ(box->GetShownText(), u"abcdef");
    Clear(box);
    Type(box, u"a");
    box->GetElement()->Navigate(ACTION_ENTER);
    EXPECT_TRUE(Commits().empty());
    EXPECT_EQ(box->GetShownText(), u"abcdef");
    Clear(box);
    Type(box, u"hi");
    // The space comes as its own action with no character in the context. The plus is typed as
    // text here, where a number box takes it as a step.
    box->GetElement()->Navigate(ACTION_SPACE);
    Type(box, u"+");
    box->GetElement()->Navigate(ACTION_ENTER);
    ASSERT_EQ(Commits().size(), 1U);
    EXPECT_EQ(Commits()[0].Text, u"hi +");
    // A committed text longer than the box is cut to it.
    limits.MaximumLength = 3;
    box->SetEditLimits(limits);
    box->SetItems(TextValue(u"longer", 7));
    EXPECT_EQ(box->GetShownText(), u"lon");
}

TEST_F(EditBoxTest, PasswordsShowOnlyMasksAndTheHandlerSeesEachKey)
{
    EDIT_LIMITS limits;
    limits.MaximumLength = 8;
    CEditBox* box = MakeBox(VALUE_PASSWORD, limits, TextValue(u"", 9));
    EXPECT_FALSE(box->GetElement()->Navigate(ACTION_BACKSPACE));
    gDropCharacter = u'q';
    Type(box, u"se+qcret");
    EXPECT_EQ(box->GetEditText(), u"se+cret");
    EXPECT_EQ(box->GetShownText(), u"*******");
    EXPECT_FALSE(box->GetElement()->Navigate(ACTION_SPACE));
    EXPECT_TRUE(box->GetElement()->Navigate(ACTION_BACKSPACE));
    EXPECT_EQ(gReports.back().Number, CEditBox::BACKSPACE_CHARACTER);
    EXPECT_EQ(box->GetShownText(), u"******");
    // A stored password shows masks too.
    box->SetItems(TextValue(u"abc", 9));
    EXPECT_EQ(box->GetShownText(), u"***");
    // Enter commits only the network password; others move on.
    box->GetElement()->Navigate(ACTION_ENTER);
    EXPECT_TRUE(Commits().empty());
    // The box reads the row kind through the pointer it was given, so the change takes effect
    // without a new box. The commit carries the real text, not the masks.
    m_data.RowKind = ROW_KIND_NETWORK_PASSWORD;
    box->GetElement()->Navigate(ACTION_ENTER);
    ASSERT_EQ(Commits().size(), 1U);
    EXPECT_EQ(Commits()[0].Text, u"abc");
}

namespace {

// The on-screen keyboard as the edit box sees it, and what the box asked of it.
struct KEYBOARD {
    bool Present = true;
    bool Visible = false;
    std::vector<std::string> Calls;
};
KEYBOARD gKeyboard;

void UseFakeKeyboard()
{
    WIDGET_SERVICES services = GetWidgetServices();
    services.InitKeyboard = [] { return gKeyboard.Present; };
    services.IsKeyboardVisible = [] { return gKeyboard.Visible; };
    services.ShowKeyboard = [] { gKeyboard.Calls.emplace_back("show"); };
    services.RaiseKeyboard = [] { gKeyboard.Calls.emplace_back("raise"); };
    services.SetKeyboardLayout = [](uint32_t layout) { gKeyboard.Calls.push_back("layout " + std::to_string(layout)); };
    services.HideKeyboard = [] { gKeyboard.Calls.emplace_back("hide"); };
    SetWidgetServices(services);
}

} // namespace

// A click opens the keyboard with the layout of the box's kind. A keyboard pinned by its hot key
// is only brought to the front and stays the hot key's; one that an edit box shows is marked as
// the edit box's.
TEST_F(EditBoxTest, AClickOpensTheKeyboardAndLeavesAPinnedOneToItsHotKey)
{
    struct CASE {
        bool Present;
        bool Visible;
        bool Pinned;
        uint8_t DisplayFlag;
        std::vector<std::string> Calls;
        bool ShownByEdit;
    } cases[] = {
        {false, false, false, DISPLAY_UNSIGNED, {}, false},
        {true, false, false, DISPLAY_UNSIGNED, {"layout 1", "show", "raise"}, true},
        {true, false, false, DISPLAY_HEX, {"layout 3", "show", "raise"}, true},
        {true, true, true, DISPLAY_UNSIGNED, {"layout 1", "raise"}, false},
        {true, true, false, DISPLAY_UNSIGNED, {"layout 1"}, false},
    };
    UseFakeKeyboard();
    // An absent keyboard gets no calls. A hidden one gets layout, show and raise; a visible one
    // gets its layout, which is 1 for an unsigned box and 3 for a hexadecimal one, and is raised
    // only when pinned.
    for (const CASE& c : cases) {
        gKeyboard = {c.Present, c.Visible, {}};
        gOskShownByToggle = c.Pinned;
        gOskShownByEdit = false;
        EDIT_LIMITS limits;
        limits.Maximum = 255;
        limits.DisplayFlag = c.DisplayFlag;
        CEditBox* box = MakeBox(VALUE_UINT8, limits, NumberValue(7, VALUE_UINT8));
        box->OnClick(1, 1, 0, box->GetElement());
        EXPECT_EQ(gKeyboard.Calls, c.Calls);
        EXPECT_EQ(gOskShownByEdit, c.ShownByEdit);
        // Leaving the box asks for the keyboard to go; the keyboard's side keeps a pinned one.
        gKeyboard.Calls.clear();
        box->OnBlur();
        EXPECT_EQ(gKeyboard.Calls, std::vector<std::string>{"hide"});
        box->GetElement()->RemoveFromParent();
    }
    gOskShownByToggle = false;
    gOskShownByEdit = false;
}
