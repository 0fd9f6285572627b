// The favourites page, the language popup, the general help and the board's profile item as a user
// meets them: the real driver with the reference board's forms, entered through the graphical front
// end and driven by keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "board/extension/setup_extension.h"
#include "board/info/board_info.h"
#include "efi_globals.h"
#include "engine/forms/formset_loading.h"
#include "engine/library/nvram.h"
#include "engine/strings/hii_strings.h"
#include "engine/variables/variable_cache.h"
#include "gui/framework/compositor.h"
#include "gui/framework/engine_pages/engine_pages.h"
#include "gui/framework/front_end/graphical_setup.h"
#include "gui/framework/overlays.h"
#include "gui/pages/advanced_forms.h"
#include "gui/pages/advanced_pages.h"
#include "gui/pages/advanced_root.h"
#include "gui/pages/dialogs/text_input.h"
#include "gui/pages/extras/favourites.h"
#include "gui/pages/extras/favourites_page.h"
#include "gui/pages/extras/favourites_tab.h"
#include "gui/pages/extras/language_popup.h"
#include "gui/pages/extras/oc_profile_page.h"
#include "gui/widgets/containers/page_container.h"
#include "gui/widgets/containers/tree_node_container.h"
#include "gui/widgets/leaves/button.h"
#include "gui/widgets/leaves/image_button.h"
#include "gui/widgets/leaves/text_item.h"
#include "reference/forms/publish_board_forms.h"
#include "reference/gui/image_resource.h"
#include "reference/profile/profile_launcher.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/forms_hii.h"
#include "tests/gui/picture_files.h"
#include "tests/pages/front_end_fixture.h"
#include "tests/simulator/scenario.h"
#include "tests/simulator/still_pointer.h"
#include "vendor/board_variables.h"

namespace {

constexpr UINT32 PAGE_PATH_BUTTON_ID = 0x781A;

// The texts of the shown widgets of a kind under a node, in tree order.
void CollectTexts(GUI_NODE* node, UINT32 id, std::vector<std::u16string>& texts)
{
    for (; node != nullptr; node = node->NextSibling) {
        if (node->Widget != nullptr && node->Id == id) {
            if (node->Type == NODE_TREE) {
                texts.push_back(static_cast<CTreeNodeContainer*>(node->Widget)->GetTitleText());
            } else if (node->Type == NODE_IMAGE_BUTTON) {
                texts.push_back(static_cast<CImageButton*>(node->Widget)->GetText());
            } else if (node->Type == NODE_BUTTON) {
                texts.push_back(static_cast<CButton*>(node->Widget)->GetText());
            }
        }
        CollectTexts(node->FirstChild, id, texts);
    }
}

std::vector<std::u16string> Texts(UINT32 id)
{
    std::vector<std::u16string> texts;
    if (GUI_NODE* page = FavouritesPage()) {
        CollectTexts(page, id, texts);
    }
    return texts;
}

bool Has(const std::vector<std::u16string>& texts, std::u16string_view text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

class CFavouritesPageTest : public CFrontEndTest {
protected:
    // The board's languages, and no factory settings.
    void BeforeLoad() override
    {
        static constexpr CHAR8 LANGUAGES[] = "en-US;fr-FR;ja-JP";
        ASSERT_EQ(gRT->SetVariable(u"PlatformLangCodes", &EFI_GLOBAL_VARIABLE_GUID, EFI_VARIABLE_NV_BS_RT,
                                   sizeof(LANGUAGES), const_cast<CHAR8*>(LANGUAGES)),
                  EFI_SUCCESS);
    }
    // The board's forms come from its driver's handle, which answers the profile item.
    void PublishForms() override
    {
        static constexpr EFI_GUID BOARD_DRIVER = {
            0x3D6C2A1B, 0x7E44, 0x4F0A, {0x9C, 0x55, 0x12, 0x8B, 0x6E, 0x0D, 0x41, 0x77}};
        EFI_HANDLE driver = nullptr;
        ASSERT_EQ(gBS->InstallProtocolInterface(&driver, &BOARD_DRIVER, EFI_NATIVE_INTERFACE, nullptr), EFI_SUCCESS);
        ASSERT_EQ(PublishBoardForms(driver, &m_board), EFI_SUCCESS);
        ASSERT_EQ(InstallProfileLauncher(driver), EFI_SUCCESS);
    }
    void OpenFavourites()
    {
        Press(SCAN_F3);
        ASSERT_NE(FavouritesPage(), nullptr);
    }
    // On the open favourites page: the form's first question in the tree map is the only favourite.
    const CONTROL_RECORD* KeepOnlyFirstQuestionOf(UINT16 formId)
    {
        OnDeleteAllFavourites(nullptr, nullptr);
        EXPECT_TRUE(ShowTreeMapTree(formId));
        OnTreeMapTab(nullptr, nullptr);
        GUI_NODE* item = FindNodeById(FavouritesPage(), FAVOURITES_ITEM_ID);
        EXPECT_NE(item, nullptr);
        UINT32 primary = FAVOURITE_EVENT_PRIMARY;
        if (item != nullptr) {
            OnTreeMapItem(item->Data, &primary);
        }
        EXPECT_EQ(gFavouriteCount, 1U);
        return gFavouriteCount == 1 ? FindFavouriteControl(gFavourites[0]) : nullptr;
    }
};

} // namespace

TEST_F(CFavouritesPageTest, F3ShowsTheFormsAsTabsAndTheStartFormsQuestionsAsATree)
{
    OpenFavourites();
    const std::vector<std::u16string> tabs = Texts(FAVOURITES_TAB_ID);
    EXPECT_TRUE(Has(tabs, u"Main"));
    EXPECT_TRUE(Has(tabs, u"Boot"));
    EXPECT_FALSE(Has(tabs, u"Mainboard Setup")) << "the root above the tabs has none";
    // Main's date and time are questions; its submenu opens into the submenu's own questions.
    const std::vector<std::u16string> items = Texts(FAVOURITES_ITEM_ID);
    EXPECT_TRUE(Has(items, u"System Date"));
    EXPECT_TRUE(Has(Texts(FAVOURITES_BRANCH_ID), u"System Information"));
    EXPECT_FALSE(Has(items, u"BIOS Version")) << "a bare text is no question";
    SavePicture(*GetCompositor().GetScreenBitmap(), "favourites_page");
    Press(SCAN_ESC);
    EXPECT_EQ(FavouritesPage(), nullptr);
    EXPECT_EQ(GetLastShownPage(), gAdvancedRootNode);
}

UINT32 FocusedId(GUI_NODE* node)
{
    IKeyReceiver* receiver = GetEventContext().KeyReceivers[0];
    CElement* focus = receiver != nullptr ? receiver->GetFocused() : nullptr;
    for (; node != nullptr; node = node->NextSibling) {
        if (node->Widget != nullptr && node->Widget->GetElement() == focus) {
            return node->Id;
        }
        if (UINT32 id = FocusedId(node->FirstChild)) {
            return id;
        }
    }
    return 0;
}

TEST_F(CFavouritesPageTest, EnterAddsATreeQuestionOnceAndDeleteTakesItAway)
{
    OpenFavourites();
    ASSERT_EQ(FocusedId(FavouritesPage()), FAVOURITES_TAB_ID);
    Press(SCAN_DELETE); // nothing: the focus is on a tab
    Press(SCAN_RIGHT);  // into the tree, on its first question
    ASSERT_EQ(FocusedId(FavouritesPage()), FAVOURITES_ITEM_ID);
    const UINT32 before = gFavouriteCount;
    Enter();
    ASSERT_EQ(gFavouriteCount, before + 1);
    const FAVOURITE_RECORD added = gFavourites[gFavouriteCount - 1];
    Enter();
    EXPECT_EQ(gFavouriteCount, before + 1) << "a question already there is not added again";
    EXPECT_EQ(Texts(FAVOURITES_SHORTCUT_ID).size(), gFavouriteCount);
    EXPECT_TRUE(Has(Texts(FAVOURITES_SHORTCUT_ID), u"System Date"));

    // The favourites list is right of the tree: its last row is the one just added.
    Press(SCAN_RIGHT);
    const size_t rows = Texts(FAVOURITES_SHORTCUT_ID).size();
    Press(SCAN_DOWN, static_cast<int>(rows));
    Press(SCAN_DELETE);
    EXPECT_EQ(gFavouriteCount, before);
    EXPECT_EQ(Texts(FAVOURITES_SHORTCUT_ID).size(), rows - 1);
    EXPECT_TRUE(std::none_of(gFavourites, gFavourites + gFavouriteCount, [&](const FAVOURITE_RECORD& r) {
        return r.Key == added.Key && r.SecondKey == added.SecondKey && r.FormId == added.FormId;
    }));
    Press(SCAN_ESC);
}

TEST_F(CFavouritesPageTest, TheFocusedTreeQuestionsHelpStandsInTheHelpArea)
{
    OpenFavourites();
    GUI_NODE* help = FindNodeById(FavouritesPage(), 0x981A);
    ASSERT_TRUE(help != nullptr && help->Widget != nullptr);
    const auto shown = [&] { return static_cast<CTextItem*>(help->Widget)->GetText(); };
    EXPECT_NE(shown().find(u"How to operate"), std::u16string::npos) << "the how-to text first";
    Press(SCAN_RIGHT);
    EXPECT_EQ(shown(), u"The date of the real-time clock, month, day and year.");
    Press(SCAN_DOWN);
    EXPECT_EQ(shown(), u"The time of the real-time clock, in 24-hour form.");
    SavePicture(*GetCompositor().GetScreenBitmap(), "favourites_help");
    Press(SCAN_ESC);
}

// The first question of the form that leads to another form.
CONTROL_RECORD* FirstReferenceOf(UINT16 formId)
{
    CFormTables* tables = GetFormTables();
    const PAGE_BUILD* page = tables != nullptr ? tables->Page(FindPageByKey(formId)) : nullptr;
    for (UINT32 offset : page != nullptr ? page->Controls : std::vector<UINT32>{}) {
        CONTROL_RECORD* control = tables->Control(offset);
        if (control != nullptr && control->ControlType == CONTROL_TYPE_SUBMENU &&
            control->DestinationPage != CONTROL_NO_DESTINATION) {
            return control;
        }
    }
    return nullptr;
}

TEST_F(CFavouritesPageTest, FormsThatLeadToEachOtherOpenOnceInTheTree)
{
    CONTROL_RECORD* main = FirstReferenceOf(MAIN_FORM);   // System Information
    CONTROL_RECORD* tools = FirstReferenceOf(TOOLS_FORM); // the flash utility
    ASSERT_TRUE(main != nullptr && tools != nullptr);
    const UINT16 mainDestination = main->DestinationPage;
    const UINT16 toolsDestination = tools->DestinationPage;
    // Main leads to Tools, and Tools back to Main. Enter on Main's tab makes its tree again.
    main->DestinationPage = FindPageByKey(TOOLS_FORM);
    tools->DestinationPage = FindPageByKey(MAIN_FORM);
    OpenFavourites();
    ASSERT_TRUE(ShowTreeMapTree(BOOT_FORM));
    Enter();
    GUI_NODE* branch = FindNodeById(FavouritesPage(), FAVOURITES_BRANCH_ID);
    ASSERT_NE(branch, nullptr);
    std::vector<std::u16string> below;
    for (GUI_NODE* child = branch->FirstChild; child != nullptr; child = child->NextSibling) {
        ASSERT_NE(child->Widget, nullptr);
        below.push_back(static_cast<CTreeNodeContainer*>(child->Widget)->GetTitleText());
        EXPECT_EQ(child->FirstChild, nullptr) << "Main is not opened again below Tools";
    }
    EXPECT_TRUE(Has(below, u"Vexa Ryn Flash 3")) << "Tools' reference to Main is a plain question";

    // A reference with no destination is a plain question.
    main->DestinationPage = CONTROL_NO_DESTINATION;
    ASSERT_TRUE(ShowTreeMapTree(BOOT_FORM));
    Enter();
    EXPECT_EQ(FindNodeById(FavouritesPage(), FAVOURITES_BRANCH_ID), nullptr);
    Press(SCAN_ESC);
    main->DestinationPage = mainDestination;
    tools->DestinationPage = toolsDestination;
}

TEST_F(CFavouritesPageTest, DeleteAllAndRecoverDefaultFollowTheList)
{
    OpenFavourites();
    Press(SCAN_RIGHT);
    Enter();
    const UINT32 defaults = gFavouriteCount - 1;
    OnDeleteAllFavourites(nullptr, nullptr);
    EXPECT_EQ(gFavouriteCount, 0U);
    EXPECT_TRUE(Texts(FAVOURITES_SHORTCUT_ID).empty());
    OnRecoverDefaultFavourites(nullptr, nullptr);
    EXPECT_EQ(gFavouriteCount, defaults);
    EXPECT_EQ(Texts(FAVOURITES_SHORTCUT_ID).size(), gFavouriteCount);
    Press(SCAN_ESC);
}

TEST_F(CFavouritesPageTest, F4OnAFavouriteShowsItsQuestionOnTheAdvancedPages)
{
    OpenFavourites();
    const CONTROL_RECORD* control = KeepOnlyFirstQuestionOf(BOOT_FORM);
    ASSERT_NE(control, nullptr);

    Press(SCAN_RIGHT, 2); // the tree, then the favourites
    Press(SCAN_F4);
    EXPECT_EQ(FavouritesPage(), nullptr);
    EXPECT_EQ(GetLastShownPage(), gAdvancedRootNode);
    EXPECT_EQ(gCurrentFormKey, BOOT_FORM);
    EXPECT_EQ(gCurrentPageNumber, control->PageNumber);
}

// The controls of the rows of the shown form, in order.
std::vector<const CONTROL_RECORD*> FavouriteTabRows()
{
    std::vector<const CONTROL_RECORD*> controls;
    GUI_NODE* group = FindControlGroupNode(gCurrentFormPage);
    for (GUI_NODE* row = group != nullptr ? group->FirstChild : nullptr; row != nullptr; row = row->NextSibling) {
        controls.push_back(ControlOf(row->Data));
    }
    return controls;
}

TEST_F(CFavouritesPageTest, TheMyFavoriteTabShowsTheFavouritesAsRowsThatEditTheirQuestions)
{
    OpenFavourites();
    const CONTROL_RECORD* timeout = KeepOnlyFirstQuestionOf(BOOT_FORM); // the boot menu's timeout
    ASSERT_NE(timeout, nullptr);
    Press(SCAN_ESC);

    // The first tab is the favourites' form; Left from the start form reaches it.
    Press(SCAN_UP);
    Press(SCAN_LEFT);
    ASSERT_EQ(gCurrentFormKey, FAVOURITES_FORM_KEY);
    EXPECT_EQ(FavouriteTabRows(), std::vector<const CONTROL_RECORD*>{timeout});
    SavePicture(*GetCompositor().GetScreenBitmap(), "favourites_tab");
    Type(u"\b7");
    Enter();
    UINT8 value = 0;
    ASSERT_EQ(ReadCacheValue(VARIABLE_SETUP, BOOT_TIMEOUT_OFFSET, sizeof(value), &value, 0), EFI_SUCCESS);
    EXPECT_EQ(value, 7);

    // A favourite added while the tab is shown is a row of it on the way back; one whose question is
    // gone shows none.
    OpenFavourites();
    Press(SCAN_RIGHT);
    Enter();
    const CONTROL_RECORD* added = FindFavouriteControl(gFavourites[1]);
    ASSERT_NE(added, nullptr);
    FAVOURITE_RECORD& stale = gFavourites[0];
    const FAVOURITE_RECORD kept = stale;
    stale.SecondKey = 0xFFFF;
    gFavouritesChanged = true;
    Press(SCAN_ESC);
    ASSERT_EQ(gCurrentFormKey, FAVOURITES_FORM_KEY);
    EXPECT_EQ(FavouriteTabRows(), std::vector<const CONTROL_RECORD*>{added});
    stale = kept;

    // Another tab ends the favourites mode; coming back shows the rows again.
    Press(SCAN_UP);
    Press(SCAN_RIGHT);
    EXPECT_FALSE(gFavouritesMode);
    Press(SCAN_LEFT);
    EXPECT_TRUE(gFavouritesMode);
    EXPECT_EQ(FavouriteTabRows().size(), 1U);
}

// A driver that publishes its forms again makes the forms parsed anew while setup runs: the tab keeps
// showing the favourites, whether it is the page shown or comes back to it later.
TEST_F(CFavouritesPageTest, TheMyFavoriteTabKeepsItsRowsWhenTheFormsAreParsedAgain)
{
    OpenFavourites();
    ASSERT_NE(KeepOnlyFirstQuestionOf(BOOT_FORM), nullptr);
    Press(SCAN_ESC);
    Press(SCAN_UP);
    Press(SCAN_LEFT);
    ASSERT_EQ(gCurrentFormKey, FAVOURITES_FORM_KEY);
    ASSERT_EQ(FavouriteTabRows().size(), 1U);

    ASSERT_EQ(ParseAllFormsets(), EFI_SUCCESS);
    ApplyFormsetChanges();
    ASSERT_EQ(gCurrentFormKey, FAVOURITES_FORM_KEY);
    EXPECT_EQ(FavouriteTabRows().size(), 1U) << "the tab shown";
    EXPECT_NE(FavouriteTabRows().front(), nullptr);

    Press(SCAN_UP);
    Press(SCAN_RIGHT);
    ASSERT_NE(gCurrentFormKey, FAVOURITES_FORM_KEY);
    ASSERT_EQ(ParseAllFormsets(), EFI_SUCCESS);
    ApplyFormsetChanges();
    Press(SCAN_UP);
    Press(SCAN_LEFT);
    ASSERT_EQ(gCurrentFormKey, FAVOURITES_FORM_KEY);
    EXPECT_EQ(FavouriteTabRows().size(), 1U) << "the tab shown again";
}

// The text of the shown form's title row.
std::u16string PathShown()
{
    std::vector<std::u16string> texts;
    CollectTexts(gCurrentFormPage, PAGE_PATH_BUTTON_ID, texts);
    return texts.size() == 1 ? texts.front() : u"";
}

TEST_F(CFavouritesPageTest, TheWayBackFromAFormOpenedOnTheMyFavoriteTabEndsOnTheTab)
{
    OpenFavourites();
    OnDeleteAllFavourites(nullptr, nullptr);
    GUI_NODE* branch = FindNodeById(FavouritesPage(), FAVOURITES_BRANCH_ID); // Main's System Information
    ASSERT_NE(branch, nullptr);
    UINT32 primary = FAVOURITE_EVENT_PRIMARY;
    OnTreeMapItem(branch->Data, &primary);
    Press(SCAN_ESC);
    ASSERT_TRUE(SelectMenuTab(FAVOURITES_FORM_KEY));
    ASSERT_EQ(FavouriteTabRows().size(), 1U);
    FocusCurrentFormPage();
    Enter();
    EXPECT_NE(gCurrentFormKey, FAVOURITES_FORM_KEY);
    EXPECT_EQ(gFavouritesDepth, 1U);
    const UINT16 opened = gCurrentPageNumber;
    EXPECT_EQ(PathShown(), u"My Favorite\\System Information");
    // The title row's button leads back: to the tab, not to the form that holds the submenu.
    FocusCurrentFormPage();
    Enter();
    EXPECT_EQ(gCurrentFormKey, FAVOURITES_FORM_KEY);
    EXPECT_EQ(gFavouritesDepth, 0U);
    // Esc goes back the same way.
    FocusCurrentFormPage();
    Enter();
    ASSERT_NE(gCurrentFormKey, FAVOURITES_FORM_KEY);
    Press(SCAN_ESC);
    EXPECT_EQ(gCurrentFormKey, FAVOURITES_FORM_KEY);
    EXPECT_EQ(gFavouritesDepth, 0U);
    // Reached from its own tab, the form shows its own path again.
    ASSERT_TRUE(SelectMenuTab(MAIN_FORM));
    ShowAdvancedForm(opened);
    EXPECT_EQ(PathShown(), u"Main\\System Information");
}

// The title path of a form opened from the favourites' tab starts at the tab's form, followed by
// the forms opened from there (as many as the depth, at most those below the top form); out of
// the mode it is the path of the form's own parents.
TEST_F(CFavouritesPageTest, AFormOpenedFromTheFavouritesTabShowsItsPathFromTheTab)
{
    const UINT16 controllers = FindPageByKey(0x2726); // Devices, Driver Health, Controllers
    ASSERT_NE(controllers, UINT16_MAX);
    const struct {
        bool Mode;
        UINT8 Depth;
        std::u16string_view Path;
    } cases[] = {
        {false, 2, u"Devices\\Driver Health\\Controllers"},
        {true, 0, u"My Favorite"},
        {true, 1, u"My Favorite\\Controllers"},
        {true, 2, u"My Favorite\\Driver Health\\Controllers"},
        {true, 5, u"My Favorite\\Driver Health\\Controllers"},
    };
    for (const auto& c : cases) {
        gFavouritesMode = c.Mode;
        gFavouritesDepth = c.Depth;
        EXPECT_EQ(BuildPagePath(controllers), c.Path) << c.Mode << " " << int(c.Depth);
    }
    gFavouritesMode = false;
    gFavouritesDepth = 0;
}

// Each header button tells its command when the pointer comes and goes, and the command shows its
// hint under the pointer.
TEST_F(CFavouritesPageTest, ThePointerOnAHeaderButtonShowsItsHint)
{
    CCompositor& compositor = GetCompositor();
    CElement* cursor = compositor.GetCursorElement();
    CElement* tooltip = compositor.GetTooltipElement();
    ASSERT_TRUE(cursor != nullptr && tooltip != nullptr);
    const struct {
        UINT32 Id;
        std::u16string_view Hint;
    } buttons[] = {
        {0x7812, u"Choose a language"},
        {0x780F, u"Edit the My Favorite list"},
        {0x7813, u"Adjust your CPU & chassis fan"},
        {0x780D, u"The keys of setup"},
    };
    for (const auto& button : buttons) {
        GUI_NODE* node = FindNodeById(gAdvancedRootNode, button.Id);
        ASSERT_TRUE(node != nullptr && node->Widget != nullptr) << std::hex << button.Id;
        const CElement* element = node->Widget->GetElement();
        const int32_t x = element->GetScreenX() + element->GetWidth() / 2;
        const int32_t y = element->GetScreenY() + element->GetHeight() / 2;
        cursor->SetX(std::min(x, 880)); // the "Hot Keys" hint would not fit further right
        cursor->SetY(y);
        node->Widget->OnPointerEnter(element->GetWidth() / 2, element->GetHeight() / 2, 0, nullptr);
        EXPECT_EQ(static_cast<CTooltip*>(tooltip->GetDelegate())->Label()->GetText(), button.Hint);
        EXPECT_EQ(tooltip->GetParent()->GetLastChild(), tooltip);
        node->Widget->OnPointerLeave(0, 0, 0, nullptr);
        EXPECT_EQ(tooltip->GetParent()->GetFirstChild(), tooltip) << "the hint went behind the pages";
    }
}

TEST_F(CFavouritesPageTest, ExpandAllOpensEveryBranchAndTheButtonSaysSo)
{
    OpenFavourites();
    GUI_NODE* branch = FindNodeById(FavouritesPage(), FAVOURITES_BRANCH_ID);
    ASSERT_NE(branch, nullptr);
    auto* node = static_cast<CTreeNodeContainer*>(branch->Widget);
    EXPECT_FALSE(node->IsExpanded());
    GUI_NODE* toggle = FindNodeById(FavouritesPage(), FAVOURITES_EXPAND_ID);
    OnToggleExpandAll(toggle->Data, nullptr);
    EXPECT_TRUE(node->IsExpanded());
    EXPECT_EQ(static_cast<CButton*>(toggle->Widget)->GetText(), u"collapse all");
    OnToggleExpandAll(toggle->Data, nullptr);
    EXPECT_FALSE(node->IsExpanded());
    EXPECT_EQ(static_cast<CButton*>(toggle->Widget)->GetText(), u"expand all");
    Press(SCAN_ESC);
}

TEST_F(CFavouritesPageTest, F3ElsewhereThanTheAdvancedPagesDoesNothing)
{
    OpenFavourites();
    Press(SCAN_F3); // on the page itself
    Press(SCAN_ESC);
    EXPECT_EQ(FavouritesPage(), nullptr);
    EXPECT_EQ(GetLastShownPage(), gAdvancedRootNode);
}

TEST_F(CFavouritesPageTest, AChosenLanguageIsStoredAndThePagesFollowIt)
{
    InitPlatformLanguages(); // as the POST flow does before setup
    ASSERT_GE(gLanguageCount, 2U);
    size_t french = gLanguageCount;
    for (size_t i = 0; i < gLanguageCount; ++i) {
        if (std::strcmp(gLanguageList[i].Code, "fr-FR") == 0) {
            french = i;
        }
    }
    ASSERT_LT(french, gLanguageCount);
    GUI_NODE* button = FindNodeById(gAdvancedRootNode, 0x7812);
    ASSERT_NE(button, nullptr);
    OnLanguageButton(button->Data, nullptr);
    ASSERT_NE(LanguagePopup(), nullptr);
    EXPECT_EQ(GetLastShownPage(), LanguagePopup());
    ChooseLanguage(french);
    EXPECT_EQ(GetLastShownPage(), gAdvancedRootNode);
    CHAR8 stored[8] = {};
    UINTN size = sizeof(stored);
    ASSERT_EQ(gRT->GetVariable(u"PlatformLang", &EFI_GLOBAL_VARIABLE_GUID, nullptr, &size, stored), EFI_SUCCESS);
    EXPECT_STREQ(reinterpret_cast<const char*>(stored), "fr-FR");
    EXPECT_EQ(static_cast<CButton*>(button->Widget)->GetText(), u"Français");
    SavePicture(*GetCompositor().GetScreenBitmap(), "advanced_french");
}

// Nine tabs stand side by side in the strip; in every language each title fits its tab.
TEST_F(CFavouritesPageTest, EachTabsTitleFitsItsTabInEveryLanguage)
{
    static constexpr CHAR8 ALL[] = "en-US;fr-FR;zh-cht;chs;ja-JP;de-DE;es-ES;ru-RU;ko-KR";
    ASSERT_EQ(gRT->SetVariable(u"PlatformLangCodes", &EFI_GLOBAL_VARIABLE_GUID, EFI_VARIABLE_NV_BS_RT, sizeof(ALL),
                               const_cast<CHAR8*>(ALL)),
              EFI_SUCCESS);
    InitPlatformLanguages();
    ASSERT_EQ(gLanguageCount, 9U);
    GUI_NODE* strip = FindNodeById(gAdvancedRootNode, ADVANCED_TAB_STRIP_ID);
    ASSERT_NE(strip, nullptr);
    GUI_NODE* button = FindNodeById(gAdvancedRootNode, 0x7812);
    for (size_t language = 0; language < gLanguageCount; ++language) {
        SCOPED_TRACE(gLanguageList[language].Code);
        OnLanguageButton(button->Data, nullptr);
        ChooseLanguage(language);
        RunFrameWork(GetEventContext());
        const CElement* area = strip->Widget->GetElement();
        size_t tabs = 0;
        for (GUI_NODE* tab = strip->FirstChild; tab != nullptr; tab = tab->NextSibling, ++tabs) {
            const auto* shown = static_cast<CButton*>(tab->Widget);
            const CElement* element = shown->GetElement();
            EXPECT_FALSE(shown->GetText().empty());
            EXPECT_LE(shown->GetLabel()->GetElement()->GetWidth(), element->GetWidth()) << std::hex << tab->Id;
            EXPECT_LE(element->GetScreenX() + element->GetWidth(), area->GetScreenX() + area->GetWidth());
        }
        EXPECT_EQ(tabs, 9U);
        SavePicture(*GetCompositor().GetScreenBitmap(), std::string("advanced_tabs_") + gLanguageList[language].Code);
    }
}

TEST_F(CFavouritesPageTest, TheGeneralHelpHasRoomForEachOfItsLines)
{
    Press(SCAN_F1);
    GUI_NODE* message = FindNodeById(GetLastShownPage(), 0x1004);
    ASSERT_NE(message, nullptr);
    ASSERT_NE(message->Widget, nullptr);
    const std::u16string text = static_cast<CTextItem*>(message->Widget)->GetText();
    const auto lines = static_cast<int32_t>(std::count(text.begin(), text.end(), u'\n') + 1);
    ASSERT_EQ(lines, 13);
    // Each line is the font size and four pixels.
    EXPECT_GE(message->Widget->GetElement()->GetHeight(), lines * (15 + 4));
    Press(SCAN_ESC);
}

TEST_F(CFavouritesPageTest, TheToolsProfileItemRunsTheProfilePageWhichSavesUnderATypedName)
{
    CMemoryVolume& stick = mFirmware.Files().AddUsbStick(u"STICK");
    OpenTab(TOOLS_FORM);
    // Two checkboxes and the flash utility's item, then the board's profile item.
    Press(SCAN_DOWN, 3);
    Enter();
    ASSERT_NE(OcProfilePage(), nullptr);
    GUI_NODE* model = FindNodeById(OcProfilePage(), 0xAB807);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(static_cast<CTextItem*>(model->Widget)->GetText(), u"Model:  VORNI M900K-L");
    Press(SCAN_F2);
    ASSERT_NE(gTextInputPage, nullptr);
    ASSERT_EQ(GetLastShownPage(), gTextInputPage);
    EditTextInput(u'A', 0);
    TextInputOk(nullptr, nullptr);
    m_scenario->RunFor(KEY_GAP);
    Enter(); // the message that the profile was saved
    EXPECT_TRUE(stick.Exists(u"\\A.CMO"));
    OnOcProfileExit(nullptr, nullptr);
    m_scenario->RunFor(KEY_GAP);
    EXPECT_EQ(OcProfilePage(), nullptr);
    EXPECT_EQ(GetLastShownPage(), gAdvancedRootNode);
}

// A chosen tab's form slides in from the right while the form left fades out where it was; the
// favourites' tab slides as the others do. The next change of tab ends a slide at once, and a
// board set to keep its pages still shows the form at once.
TEST_F(CFavouritesPageTest, AChosenTabSlidesItsFormInUnlessTheBoardKeepsThePagesStill)
{
    auto sliding = [](GUI_NODE* page) {
        return static_cast<CPageContainer*>(page->Widget)->PageAnimator().Record().Running;
    };
    const struct {
        UINT16 Scan;
        UINT16 Form;
        UINT8 Still;
    } cases[] = {
        {SCAN_LEFT, FAVOURITES_FORM_KEY, 0},
        {SCAN_RIGHT, MAIN_FORM, 0},
        {SCAN_LEFT, FAVOURITES_FORM_KEY, 1},
        {SCAN_RIGHT, MAIN_FORM, 1},
    };
    // The board's setting is read from its whole working settings, which the board's extension
    // finds; this board's settings were never stored, so only the bytes written so far are there.
    ResetBoardInfoState();
    ASSERT_EQ(InstallSetupExtensionProtocol(), EFI_SUCCESS);
    const UINT8 zero = 0;
    ASSERT_EQ(WriteCacheValueSilently(VARIABLE_SETUP, BOARD_SETUP_SIZE - 1, 1, &zero), EFI_SUCCESS);
    Press(SCAN_UP); // to the tab strip
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "form " << c.Form << ", still " << int(c.Still));
        ASSERT_EQ(WriteCacheValueSilently(VARIABLE_SETUP, SetupPageSlideOff, 1, &c.Still), EFI_SUCCESS);
        GUI_NODE* left = gCurrentFormPage;
        m_scenario->Press(c.Scan);
        ASSERT_TRUE(m_scenario->RunUntil([&] { return gCurrentFormKey == c.Form; }, KEY_GAP));
        // A few frames only: each frame of a slide is drawn whole.
        m_scenario->RunFor(TICKS_PER_SECOND / 50);
        ASSERT_TRUE(gCurrentFormPage->Widget != nullptr && left->Widget != nullptr);
        const CElement* shown = gCurrentFormPage->Widget->GetElement();
        const CElement* gone = left->Widget->GetElement();
        EXPECT_TRUE(shown->IsVisible());
        EXPECT_EQ(shown->GetAlpha(), 255);
        EXPECT_EQ(gone->GetX(), 0);
        EXPECT_EQ(sliding(left), c.Still == 0) << "the form left fades out";
        if (c.Still == 0) {
            EXPECT_TRUE(sliding(gCurrentFormPage));
            EXPECT_GT(shown->GetX(), 0);
            EXPECT_TRUE(gone->IsVisible());
            EXPECT_LT(gone->GetAlpha(), 255);
        } else {
            EXPECT_FALSE(sliding(gCurrentFormPage));
            EXPECT_EQ(shown->GetX(), 0) << "the last slide ended where it was going";
            EXPECT_FALSE(gone->IsVisible());
            EXPECT_EQ(gone->GetAlpha(), 255);
        }
    }
    ResetBoardInfoState();
}
