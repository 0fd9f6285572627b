#include "tests/textui/text_screen_fixture.h"
#include "textui/popup/popup_menu.h"

namespace {

MENU_ITEM Item(EFI_STRING_ID id, UINT8 kind = MENU_ITEM_NORMAL, CHAR16 hotKey = 0)
{
    MENU_ITEM item{};
    item.TextId = id;
    item.Kind = kind;
    item.HotKeyChar = hotKey;
    return item;
}

class CPopupMenuTest : public CTextScreenTest {
protected:
    void SetUp() override
    {
        CTextScreenTest::SetUp();
        for (EFI_STRING_ID id = 400; id < 440; ++id) {
            gFakeEngine.Strings[id] = u"Item " + std::u16string(1, CHAR16(u'A' + id - 400));
        }
        gFakeEngine.Strings[450] = u"Choose";
    }
    EFI_STATUS Run(std::vector<MENU_ITEM>& items, UINT16& selection)
    {
        return ShowTextPopupMenu(nullptr, 450, 0, items.data(), UINT16(items.size()), &selection);
    }
    void Press(UINT16 scan, CHAR16 c = 0) { mFirmware->PressKey(scan, c); }
};

TEST_F(CPopupMenuTest, ArrowsSkipSeparatorsAndDisabledItemsAndWrap)
{
    std::vector<MENU_ITEM> items = {Item(400), Item(MENU_SEPARATOR_ID), Item(401, MENU_ITEM_DISABLED), Item(402),
                                    Item(403, MENU_ITEM_DISABLED)};
    struct CASE {
        std::vector<UINT16> Scans;
        UINT16 Chosen;
    } cases[] = {
        {{SCAN_DOWN}, 3},            // over the separator and the disabled item
        {{SCAN_UP}, 3},              // up from the first wraps to the last normal item
        {{SCAN_DOWN, SCAN_DOWN}, 0}, // down from the last normal item wraps to the first
    };
    for (const CASE& c : cases) {
        for (UINT16 scan : c.Scans) {
            Press(scan);
        }
        Press(0, u'\r');
        UINT16 selection = 0;
        EXPECT_EQ(Run(items, selection), EFI_SUCCESS);
        EXPECT_EQ(selection, c.Chosen);
    }
    EXPECT_TRUE(mFirmware->Showed(u" Choose "));
}

TEST_F(CPopupMenuTest, EscCancelsUnlessTheMenuHasExitKeys)
{
    std::vector<MENU_ITEM> items = {Item(400), Item(401)};
    UINT16 selection = 1;
    Press(SCAN_ESC);
    EXPECT_EQ(Run(items, selection), EFI_ABORTED);
    EXPECT_EQ(selection, 1);

    items.push_back(Item(402, MENU_ITEM_EXIT_KEY, u'q'));
    Press(SCAN_ESC);
    Press(0, u'q');
    EXPECT_EQ(Run(items, selection), EFI_ABORTED);
    EXPECT_FALSE(mFirmware->KeysPending());
}

TEST_F(CPopupMenuTest, HiddenItemsAreNeverListedButTheirKeysChooseThem)
{
    // Two items with one text: the result is the caller's index, not the first of that text.
    std::vector<MENU_ITEM> items = {Item(400), Item(400), Item(MENU_HIDDEN_ITEM_ID, MENU_ITEM_NORMAL, u'h'),
                                    Item(403, MENU_ITEM_HIDDEN_KEY, u'z')};
    UINT16 selection = 1;
    Press(0, u'z');
    EXPECT_EQ(Run(items, selection), EFI_SUCCESS);
    EXPECT_EQ(selection, 3);
    EXPECT_EQ(items[2].Kind, MENU_ITEM_HIDDEN_KEY);
    EXPECT_FALSE(mFirmware->Showed(u"Item D"));

    selection = 1;
    Press(0, u'\r');
    EXPECT_EQ(Run(items, selection), EFI_SUCCESS);
    EXPECT_EQ(selection, 1);
}

TEST_F(CPopupMenuTest, ALongMenuScrollsWithinAWindowOfTheScreenLessTen)
{
    std::vector<MENU_ITEM> items;
    for (EFI_STRING_ID id = 400; id < 430; ++id) {
        items.push_back(Item(id));
    }
    for (int i = 0; i < 20; ++i) {
        Press(SCAN_DOWN);
    }
    Press(0, u'\r');
    UINT16 selection = 0;
    EXPECT_EQ(Run(items, selection), EFI_SUCCESS);
    EXPECT_EQ(selection, 20);
    // The window had a scroll bar and showed the item it scrolled to.
    EXPECT_TRUE(mFirmware->Showed(u"\x25B2"));
    EXPECT_TRUE(mFirmware->Showed(u"Item U"));
    // Afterwards the screen under the menu is back.
    EXPECT_FALSE(mFirmware->ScreenContains(u"Item U"));
}

void EFIAPI RenameItem(void* userData, void* /*menu*/, UINT16* /*index*/)
{
    auto* items = static_cast<MENU_ITEM*>(userData);
    items[1].TextId = 460;
    items[0].Callback = nullptr;
}

TEST_F(CPopupMenuTest, ACallbackThatChangesTheItemsRebuildsTheMenu)
{
    gFakeEngine.Strings[460] = u"A much longer item text than before";
    std::vector<MENU_ITEM> items = {Item(400), Item(401)};
    items[0].Callback = RenameItem;
    items[0].UserData = items.data();
    Press(0, u'\r'); // runs the callback; the menu stays
    Press(0, u'\r'); // the item has no callback now: chosen
    UINT16 selection = 0;
    EXPECT_EQ(Run(items, selection), EFI_SUCCESS);
    EXPECT_EQ(selection, 0);
    EXPECT_TRUE(mFirmware->Showed(u"A much longer item text than before"));
}

TEST_F(CPopupMenuTest, AMenuWithNothingSelectableIsNotShown)
{
    std::vector<MENU_ITEM> items = {Item(400, MENU_ITEM_DISABLED), Item(401, MENU_ITEM_HIDDEN_KEY, u'x')};
    UINT16 selection = 0;
    EXPECT_EQ(Run(items, selection), EFI_UNSUPPORTED);
    EXPECT_EQ(ShowTextPopupMenu(nullptr, 0, 0, nullptr, 1, &selection), EFI_INVALID_PARAMETER);
}

} // namespace
