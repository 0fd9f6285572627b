#include "engine/strings/hii_strings.h"
#include "tests/simulator/scenario.h"
#include "tests/textui/driver_screen_fixture.h"
#include "textui/popup/popup_menu.h"

#include <map>

namespace {

MENU_ITEM Item(EFI_STRING_ID id, UINT8 kind = MENU_ITEM_NORMAL, CHAR16 hotKey = 0)
{
    MENU_ITEM item{};
    item.TextId = id;
    item.Kind = kind;
    item.HotKeyChar = hotKey;
    return item;
}

// The menu's texts are strings added to the driver's own package; tests name them by letter.
class CPopupMenuTest : public CDriverScreenTest {
protected:
    void SetUp() override
    {
        CDriverScreenTest::SetUp();
        for (CHAR16 letter = u'A'; letter < u'A' + 40; ++letter) {
            mIds[letter] = NewString(u"Item " + std::u16string(1, letter));
        }
        mTitle = NewString(u"Choose");
    }
    EFI_STRING_ID NewString(const std::u16string& text)
    {
        const EFI_STRING_ID id = SetHiiString(ENGINE_PACKAGE_LIST, 0, u"en-US", text.c_str());
        EXPECT_NE(id, 0xFFFF);
        return id;
    }
    EFI_STRING_ID Id(CHAR16 letter) { return mIds[letter]; }

    // Runs the menu as the user sees it: each key is pressed once the menu has dealt with the
    // one before (a key that arrives while the menu drops queued keys is dropped with them).
    EFI_STATUS Run(std::vector<MENU_ITEM>& items, UINT16& selection, const std::vector<SIM_KEY>& keys)
    {
        EFI_STATUS status = EFI_NOT_READY;
        CScenario s(mFirmware);
        s.Start(
            [&] { status = ShowTextPopupMenu(nullptr, mTitle, 0, items.data(), UINT16(items.size()), &selection); });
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
    std::map<CHAR16, EFI_STRING_ID> mIds;
    EFI_STRING_ID mTitle = 0;
};

TEST_F(CPopupMenuTest, ArrowsSkipSeparatorsAndDisabledItemsAndWrap)
{
    std::vector<MENU_ITEM> items = {Item(Id(u'A')), Item(MENU_SEPARATOR_ID), Item(Id(u'B'), MENU_ITEM_DISABLED),
                                    Item(Id(u'C')), Item(Id(u'D'), MENU_ITEM_DISABLED)};
    struct CASE {
        std::vector<UINT16> Scans;
        UINT16 Chosen;
    } cases[] = {
        {{SCAN_DOWN}, 3},            // over the separator and the disabled item
        {{SCAN_UP}, 3},              // up from the first wraps to the last normal item
        {{SCAN_DOWN, SCAN_DOWN}, 0}, // down from the last normal item wraps to the first
    };
    for (const CASE& c : cases) {
        std::vector<SIM_KEY> keys;
        for (UINT16 scan : c.Scans) {
            keys.push_back(ScanKey(scan));
        }
        keys.push_back(CharKey(u'\r'));
        UINT16 selection = 0;
        EXPECT_EQ(Run(items, selection, keys), EFI_SUCCESS);
        EXPECT_EQ(selection, c.Chosen);
    }
    EXPECT_TRUE(Showed(u" Choose "));
}

TEST_F(CPopupMenuTest, EscCancelsUnlessTheMenuHasExitKeys)
{
    std::vector<MENU_ITEM> items = {Item(Id(u'A')), Item(Id(u'B'))};
    UINT16 selection = 1;
    EXPECT_EQ(Run(items, selection, {ScanKey(SCAN_ESC)}), EFI_ABORTED);
    EXPECT_EQ(selection, 1);

    items.push_back(Item(Id(u'C'), MENU_ITEM_EXIT_KEY, u'q'));
    // Esc is no way out of a menu with exit keys; its exit key is.
    EXPECT_EQ(Run(items, selection, {ScanKey(SCAN_ESC), CharKey(u'q')}), EFI_ABORTED);
    EXPECT_EQ(mFirmware.Console().PendingKeys(), 0u);
}

TEST_F(CPopupMenuTest, HiddenItemsAreNeverListedButTheirKeysChooseThem)
{
    // Two items with one text: the result is the caller's index, not the first of that text.
    std::vector<MENU_ITEM> items = {Item(Id(u'A')), Item(Id(u'A')), Item(MENU_HIDDEN_ITEM_ID, MENU_ITEM_NORMAL, u'h'),
                                    Item(Id(u'D'), MENU_ITEM_HIDDEN_KEY, u'z')};
    UINT16 selection = 1;
    EXPECT_EQ(Run(items, selection, {CharKey(u'z')}), EFI_SUCCESS);
    EXPECT_EQ(selection, 3);
    EXPECT_EQ(items[2].Kind, MENU_ITEM_HIDDEN_KEY);
    EXPECT_FALSE(Showed(u"Item D"));

    selection = 1;
    EXPECT_EQ(Run(items, selection, {CharKey(u'\r')}), EFI_SUCCESS);
    EXPECT_EQ(selection, 1);
}

TEST_F(CPopupMenuTest, ALongMenuScrollsWithinAWindowOfTheScreenLessTen)
{
    std::vector<MENU_ITEM> items;
    for (CHAR16 letter = u'A'; letter < u'A' + 30; ++letter) {
        items.push_back(Item(Id(letter)));
    }
    std::vector<SIM_KEY> keys(20, ScanKey(SCAN_DOWN));
    keys.push_back(CharKey(u'\r'));
    UINT16 selection = 0;
    EXPECT_EQ(Run(items, selection, keys), EFI_SUCCESS);
    EXPECT_EQ(selection, 20);
    // The window had a scroll bar and showed the item it scrolled to.
    EXPECT_TRUE(Showed(u"\x25B2"));
    EXPECT_TRUE(Showed(u"Item U"));
    // Afterwards the screen under the menu is back.
    EXPECT_FALSE(mFirmware.Console().Contains(u"Item U"));
}

EFI_STRING_ID gLongerText = 0;

void EFIAPI RenameItem(void* userData, void* /*menu*/, UINT16* /*index*/)
{
    auto* items = static_cast<MENU_ITEM*>(userData);
    items[1].TextId = gLongerText;
    items[0].Callback = nullptr;
}

TEST_F(CPopupMenuTest, ACallbackThatChangesTheItemsRebuildsTheMenu)
{
    gLongerText = NewString(u"A much longer item text than before");
    std::vector<MENU_ITEM> items = {Item(Id(u'A')), Item(Id(u'B'))};
    items[0].Callback = RenameItem;
    items[0].UserData = items.data();
    UINT16 selection = 0;
    // The first Enter runs the callback and the menu stays; the item has no callback then.
    EXPECT_EQ(Run(items, selection, {CharKey(u'\r'), CharKey(u'\r')}), EFI_SUCCESS);
    EXPECT_EQ(selection, 0);
    EXPECT_TRUE(Showed(u"A much longer item text than before"));
}

TEST_F(CPopupMenuTest, AMenuWithNothingSelectableIsNotShown)
{
    std::vector<MENU_ITEM> items = {Item(Id(u'A'), MENU_ITEM_DISABLED), Item(Id(u'B'), MENU_ITEM_HIDDEN_KEY, u'x')};
    UINT16 selection = 0;
    EXPECT_EQ(Run(items, selection, {}), EFI_UNSUPPORTED);
    EXPECT_EQ(ShowTextPopupMenu(nullptr, 0, 0, nullptr, 1, &selection), EFI_INVALID_PARAMETER);
}

} // namespace
