// The gallery: every widget of the library in each of its states on one page, rendered to a picture
// to look at and compare with the look of the front end.
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "efi_globals.h"
#include "gui/framework/animation.h"
#include "gui/framework/clock.h"
#include "gui/framework/files/image_sources.h"
#include "gui/framework/font_table.h"
#include "gui/framework/image_cache.h"
#include "gui/framework/pointer_dispatcher.h"
#include "gui/widgets/containers/fan_curve_chart.h"
#include "gui/widgets/containers/horizontal_list_container.h"
#include "gui/widgets/containers/item_group_container.h"
#include "gui/widgets/containers/page_container.h"
#include "gui/widgets/containers/scroll_container.h"
#include "gui/widgets/containers/setting_row_container.h"
#include "gui/widgets/containers/tree_node_container.h"
#include "gui/widgets/containers/vertical_list_container.h"
#include "gui/widgets/controls/combo_box.h"
#include "gui/widgets/controls/edit_box.h"
#include "gui/widgets/controls/field_picker.h"
#include "gui/widgets/controls/list_box.h"
#include "gui/widgets/leaves/button.h"
#include "gui/widgets/leaves/clock.h"
#include "gui/widgets/leaves/dial.h"
#include "gui/widgets/leaves/dual_pane_item.h"
#include "gui/widgets/leaves/horizontal_rule.h"
#include "gui/widgets/leaves/icon_item.h"
#include "gui/widgets/leaves/image_button.h"
#include "gui/widgets/leaves/image_view.h"
#include "gui/widgets/leaves/level_bar.h"
#include "gui/widgets/leaves/sample_graph.h"
#include "gui/widgets/leaves/selectable_list_item.h"
#include "gui/widgets/leaves/text_item.h"
#include "gui/widgets/leaves/toggle_switch.h"
#include "gui/widgets/values/value_text.h"
#include "reference/gui/image_resource.h"
#include "tests/gui/framework_fixture.h"
#include "tests/gui/picture_files.h"

namespace {

// Builds whole pages of widgets by hand on a simulated firmware, draws them through the compositor
// and saves the screen as a picture. Each Build method composes one page from the Add helpers,
// which create a widget, size it and give it a style and a value; RunFrames then does the pending
// work before the screen is read. Many states are forced by calling focus and pointer methods
// directly, so several widgets can look focused at once while the focus manager has been given
// only one. The same pages also take seeded random input in RunRandomInput.
constexpr int32_t GALLERY_WIDTH = 640;
constexpr int32_t GALLERY_HEIGHT = 476;

constexpr ARGB BACKDROP = 0xFF0D1116;
constexpr ARGB PANEL = 0xFF161B21;
constexpr ARGB TEXT = 0xFFF2F5F7;
constexpr ARGB SECONDARY_TEXT = 0xFF9FA0A0;
constexpr ARGB UNAVAILABLE_TEXT = 0xFF5D6670;
// The alpha byte 0x33 is 51 of 255, so this bar tints the row under it by a fifth; the other
// colours here are opaque.
constexpr ARGB FOCUS_BAR = 0x331CECFE;
constexpr ARGB HOVER_BAR = 0xFF20272F;
constexpr ARGB RULE = 0xFF2F3842;
constexpr ARGB FIELD = 0xFF0D1116;
constexpr ARGB ACCENT = 0xFF1CECFE;
constexpr ARGB DANGER = 0xFFFF0037;

// A style: attribute entries linked in order.
class CStyle {
public:
    // Appends an entry and copies the four bytes of the value into it, so the caller's variable
    // may go. Setting an id twice keeps both entries in order. The links are left for List,
    // because a growing vector moves its entries and would leave earlier Next pointers dangling.
    CStyle& Set(uint32_t id, uint32_t value)
    {
        GUI_PROPERTY p;
        p.Id = id;
        p.Size = sizeof(value);
        std::memcpy(p.Value, &value, sizeof(value));
        m_entries.push_back(p);
        return *this;
    }
    // Links each entry to the one after it and gives the first, or null for an empty style. The
    // pointers hold only until the next Set or the end of the CStyle.
    const GUI_PROPERTY* List()
    {
        for (size_t i = 0; i + 1 < m_entries.size(); ++i) {
            m_entries[i].Next = &m_entries[i + 1];
        }
        return m_entries.empty() ? nullptr : m_entries.data();
    }

private:
    std::vector<GUI_PROPERTY> m_entries;
};

// One character more than the text is allotted and left zero as the terminator: a text of four
// characters takes 10 bytes.
std::vector<uint8_t> TextBytes(std::u16string_view text)
{
    std::vector<uint8_t> bytes((text.size() + 1) * sizeof(char16_t));
    std::memcpy(bytes.data(), text.data(), text.size() * sizeof(char16_t));
    return bytes;
}

} // namespace

class GalleryTest : public ::testing::Test {
protected:
    // The compositor is started before it is given the elements of the root, and the dispatcher
    // gets its root only when that exists. Font and images are in place before a test builds its
    // first widget. A failed ASSERT leaves SetUp at once, and the test body is then not run.
    void SetUp() override
    {
        EFI_HANDLE handle = nullptr;
        ASSERT_EQ(gBS->InstallProtocolInterface(&handle, &VENDOR_HARDWARE_ACCESS_PROTOCOL_GUID, EFI_NATIVE_INTERFACE,
                                                &gTestHardware),
                  EFI_SUCCESS);
        InitEventContext(GetEventContext());
        ASSERT_TRUE(GetCompositor().Start(GALLERY_WIDTH, GALLERY_HEIGHT));
        m_root = CRootWidget::Create(GALLERY_WIDTH, GALLERY_HEIGHT);
        ASSERT_NE(m_root, nullptr);
        GetCompositor().SetScreenElement(m_root->GetScreenElement());
        GetCompositor().SetCurrentPageElement(m_root->GetPageElement());
        // The dispatcher brings the focus manager that takes the keys.
        m_dispatcher = std::make_unique<CPointerDispatcher>();
        m_dispatcher->PushRoot(m_root->GetScreenElement());
        static constexpr uint8_t KEY[FONT_KEY_SIZE] = {'g', 'a', 'l', 'l', 'e', 'r', 'y'};
        ASSERT_TRUE(GetFontTable().Add(KEY, ReadWholeFile(VEXA_TEST_FONT)));
        ASSERT_EQ(InstallImageResource(), EFI_SUCCESS);
        InstallImageSources();
    }

    // The focus is reset while the focused element still exists, and the dispatcher outlives the
    // tree that was pushed to it as a root. Compositor and font table go last, after the widgets
    // that are drawn with them. A table left filled would carry the font into the next test.
    void TearDown() override
    {
        m_dispatcher->Focus().Reset();
        m_root->Destroy();
        m_dispatcher.reset();
        GetCompositor().Stop();
        GetFontTable().Clear();
    }

    // The kind goes before the value, because the bytes are read by it. The parent is told of the
    // child only after size, style and text are set, so a container that lays out on the notice
    // finds the final size. The item is returned for callers that move it or change its state.
    CTextItem* AddText(CElement* parent, std::u16string_view text, int32_t width, ARGB colour, int32_t size)
    {
        CTextItem* item = CTextItem::Create(parent);
        item->GetElement()->SetWidth(width);
        item->GetElement()->SetHeight(28);
        CStyle style;
        style.Set(ATTRIBUTE_TEXT_COLOUR, colour)
            .Set(ATTRIBUTE_TEXT_INACTIVE, UNAVAILABLE_TEXT)
            .Set(ATTRIBUTE_FONT_SIZE, size)
            .Set(ATTRIBUTE_TEXT_VERTICAL_ALIGN, 1);
        item->ApplyAttributes(style.List());
        item->SetValueKind(VALUE_STRING);
        item->SetItems(TextBytes(text));
        parent->NotifyChildAdded(item->GetElement());
        return item;
    }

    // A setting row: the prompt on the left and the value text on the right.
    CSettingRowContainer* AddRow(CElement* list, std::u16string_view prompt, std::u16string_view value)
    {
        // The row's parts go into its content element, not into the row itself. With a left
        // padding of 16, the prompt's 300, a gap of 8 and the value's 150, 474 of the 560 are
        // used, which leaves room for a 48 wide switch added later.
        CSettingRowContainer* row = CSettingRowContainer::Create(list);
        row->GetElement()->SetWidth(ROW_WIDTH);
        row->GetElement()->SetHeight(40);
        CStyle style;
        style.Set(ATTRIBUTE_BACKGROUND_FOCUSED, FOCUS_BAR)
            .Set(ATTRIBUTE_BACKGROUND_HOVER, HOVER_BAR)
            .Set(ATTRIBUTE_LEFT_PADDING, 16)
            .Set(ATTRIBUTE_TOP_PADDING, 6)
            .Set(ATTRIBUTE_HORIZONTAL_GAP, 8);
        row->ApplyAttributes(style.List());
        CTextItem* promptItem = AddText(row->GetContentElement(), prompt, 300, TEXT, 16);
        // Only the prompt is registered for the focus; the value text beside it is for reading.
        promptItem->SetFocusable(true);
        promptItem->GetElement()->SetActive(true);
        promptItem->RegisterFocus();
        AddText(row->GetContentElement(), value, 150, SECONDARY_TEXT, 15);
        list->NotifyChildAdded(row->GetElement());
        // Kept in the order the rows are made, so m_prompts[1] is the prompt of the second row.
        m_prompts.push_back(promptItem);
        return row;
    }

    // A switch in its row, drawn from the switch artwork of the resource image file.
    CToggleSwitch* AddSwitch(CSettingRowContainer* row, bool on)
    {
        // Normal, inactive, hover and focused, hover, focused: on and off each.
        static constexpr uint16_t IMAGES[] = {100, 101, 102, 103, 108, 109, 104, 105, 106, 107};
        CToggleSwitch* toggle = CToggleSwitch::Create(row->GetContentElement());
        toggle->GetElement()->SetWidth(48);
        toggle->GetElement()->SetHeight(24);
        CStyle style;
        style.Set(CToggleSwitch::ATTRIBUTE_LABELS, SWITCH_NO_LABELS);
        // The attributes form an unbroken run, so entry i goes to ATTRIBUTE_FIRST_INDEX + i and
        // the order of the table must match it: entry 4, the image for on while hovered and
        // focused, is 108 although 104 follows later.
        for (uint32_t i = 0; i < std::size(IMAGES); ++i) {
            style.Set(CToggleSwitch::ATTRIBUTE_FIRST_INDEX + i, IMAGES[i]);
        }
        toggle->ApplyAttributes(style.List());
        const uint8_t value = on ? 1 : 0;
        toggle->SetItems({&value, 1});
        toggle->SetFocusable(true);
        toggle->GetElement()->SetActive(true);
        toggle->RegisterFocus();
        toggle->SetState(STATE_ACTIVE);
        row->GetContentElement()->NotifyChildAdded(toggle->GetElement());
        return toggle;
    }

    // A push button drawn from the button artwork, placed on the page outside any list.
    CButton* AddButton(CElement* parent, int32_t x, int32_t y, std::u16string_view text)
    {
        // Normal, focused, hover, hover and focused.
        static constexpr uint16_t IMAGES[] = {110, 111, 112, 113};
        // The ids skip 374, so the buttons need a table where the switch can count up. Both arrays
        // run in step: 373 gets the focused image 111, 375 the hover image 112.
        static constexpr uint32_t INDEX_ATTRIBUTES[] = {372, 373, 375, 376};
        CButton* button = CButton::Create(parent);
        button->GetElement()->SetX(x);
        button->GetElement()->SetY(y);
        button->GetElement()->SetWidth(130);
        button->GetElement()->SetHeight(30);
        CStyle style;
        // The label keeps the button's size, so that its text is centred both ways.
        style.Set(ATTRIBUTE_HORIZONTAL_MARGIN, 0)
            .Set(ATTRIBUTE_VERTICAL_MARGIN, 0)
            .Set(ATTRIBUTE_FIT_BOTH, 0)
            .Set(ATTRIBUTE_FONT_SIZE, 15)
            .Set(ATTRIBUTE_TEXT_COLOUR, TEXT)
            .Set(ATTRIBUTE_TEXT_FOCUSED, TEXT)
            .Set(ATTRIBUTE_TEXT_HOVER, TEXT)
            .Set(ATTRIBUTE_TEXT_HOVER_FOCUSED, TEXT)
            .Set(ATTRIBUTE_TEXT_INACTIVE, UNAVAILABLE_TEXT);
        for (uint32_t i = 0; i < std::size(IMAGES); ++i) {
            style.Set(INDEX_ATTRIBUTES[i], IMAGES[i]);
        }
        button->ApplyAttributes(style.List());
        button->SetText(text);
        button->GetElement()->SetActive(true);
        button->RegisterFocus();
        parent->NotifyChildAdded(button->GetElement());
        return button;
    }

    void BuildGallery()
    {
        // Made before the page, so it lies under it; the page is inset by 16 on every side, which
        // leaves 608 by 444 of the 640 by 476.
        CElement* backdrop = CElement::Create(m_root->GetPageElement());
        backdrop->SetWidth(GALLERY_WIDTH);
        backdrop->SetHeight(GALLERY_HEIGHT);
        backdrop->SetBackgroundColour(BACKDROP);

        CPageContainer* page = CPageContainer::Create(m_root->GetPageElement());
        page->GetElement()->SetX(16);
        page->GetElement()->SetY(16);
        page->GetElement()->SetWidth(GALLERY_WIDTH - 32);
        page->GetElement()->SetHeight(GALLERY_HEIGHT - 32);
        page->GetElement()->SetBackgroundColour(PANEL);

        AddText(page->GetElement(),
                u"Rows and buttons: normal, focused, hovered, unavailable; switches in each state; the list scrolls",
                ROW_WIDTH, SECONDARY_TEXT, 13)
            ->GetElement()
            ->SetX(16);

        // The rule ends at 34 and the list starts at 36; the list's 300 then end at 336, just
        // above the items at 338.
        CHorizontalRule* rule = CHorizontalRule::Create(page->GetElement());
        rule->GetElement()->SetX(16);
        rule->GetElement()->SetY(26);
        rule->GetElement()->SetWidth(ROW_WIDTH);
        rule->GetElement()->SetHeight(8);
        CStyle ruleStyle;
        ruleStyle.Set(ATTRIBUTE_TEXT_COLOUR, RULE);
        rule->ApplyAttributes(ruleStyle.List());

        // A selectable item below the list, in its normal look; a list row beside it, highlighted.
        CSelectableListItem* selectable = CSelectableListItem::Create(page->GetElement());
        selectable->GetElement()->SetX(16);
        selectable->GetElement()->SetY(338);
        selectable->GetElement()->SetWidth(270);
        selectable->GetElement()->SetHeight(28);
        CStyle itemStyle;
        itemStyle.Set(ATTRIBUTE_TEXT_COLOUR, TEXT).Set(ATTRIBUTE_FONT_SIZE, 15).Set(ATTRIBUTE_BACKGROUND, HOVER_BAR);
        selectable->ApplyAttributes(itemStyle.List());
        selectable->SetValueKind(VALUE_STRING);
        selectable->SetItems(TextBytes(u"Selectable item"));
        CListItem* row = CListItem::Create(page->GetElement(), 270);
        row->GetElement()->SetX(302);
        row->GetElement()->SetY(338);
        CStyle rowStyle;
        rowStyle.Set(ATTRIBUTE_FONT_SIZE, 15)
            .Set(ATTRIBUTE_TEXT_FOCUSED, 0xFF1CECFE)
            .Set(ATTRIBUTE_BACKGROUND_FOCUSED, HOVER_BAR);
        row->ApplyAttributes(rowStyle.List());
        row->SetValueKind(VALUE_STRING);
        row->SetItems(TextBytes(u"List row, highlighted"));
        // Called directly and not through the focus manager: this row takes its highlighted look,
        // while the real focus goes to a setting row further down.
        row->OnFocus();

        // Buttons: normal, focused, hovered, unavailable.
        constexpr int32_t BUTTON_Y = 376;
        // 130 of button and 10 of gap; the fourth button starts at 436 and ends at 566, inside the
        // page's 608.
        constexpr int32_t BUTTON_STEP = 140;
        AddButton(page->GetElement(), 16, BUTTON_Y, u"English");
        // Remembered because its focused look is set last, after the real focus has been given.
        m_focusedButton = AddButton(page->GetElement(), 16 + BUTTON_STEP, BUTTON_Y, u"Save changes");
        AddButton(page->GetElement(), 16 + 2 * BUTTON_STEP, BUTTON_Y, u"Hot Keys")->OnPointerEnter(0, 0, 0, nullptr);
        AddButton(page->GetElement(), 16 + 3 * BUTTON_STEP, BUTTON_Y, u"Load defaults")->SetState(STATE_INACTIVE);

        // Level bars: two thirds, and an unavailable one in the inactive colour.
        constexpr int32_t LEVEL_Y = 416;
        for (int32_t i = 0; i < 2; ++i) {
            CLevelBar* level = CLevelBar::Create(page->GetElement());
            level->GetElement()->SetX(16 + i * 290);
            level->GetElement()->SetY(LEVEL_Y);
            level->GetElement()->SetWidth(272);
            level->GetElement()->SetHeight(12);
            CStyle levelStyle;
            levelStyle.Set(ATTRIBUTE_HORIZONTAL_MARGIN, 0)
                .Set(ATTRIBUTE_VERTICAL_MARGIN, 0)
                .Set(ATTRIBUTE_BACKGROUND_INACTIVE, UNAVAILABLE_TEXT);
            level->ApplyAttributes(levelStyle.List());
            // SetItems takes raw bytes, so the number is copied into a byte array. With 3 as the
            // whole, 2 fills two thirds, about 181 of the bar's 272.
            const int32_t share = 2;
            uint8_t value[sizeof(share)];
            std::memcpy(value, &share, sizeof(value));
            level->SetItems(value, 3);
            if (i == 1) {
                level->SetState(STATE_INACTIVE);
            }
        }

        CVerticalListContainer* list = CVerticalListContainer::Create(page->GetElement());
        list->GetElement()->SetY(36);
        list->GetElement()->SetWidth(ROW_WIDTH + 24);
        list->GetElement()->SetHeight(300);
        CStyle listStyle;
        listStyle.Set(ATTRIBUTE_SPACING, 0);
        list->ApplyAttributes(listStyle.List());
        // Rows go into the content element, which grows with them inside the list's fixed frame:
        // ten rows of 40 make 400 against 300, so there is something to scroll.
        CElement* rows = list->GetContentElement();

        AddSwitch(AddRow(rows, u"Skip device checks", u"On"), true);
        CSettingRowContainer* focused = AddRow(rows, u"Start-up logo", u"Scaled");
        CSettingRowContainer* hovered = AddRow(rows, u"Seconds to wait for a key", u"3");
        CSettingRowContainer* inactive = AddRow(rows, u"Legacy start-up", u"Off");
        CToggleSwitch* focusedSwitch = AddSwitch(AddRow(rows, u"Pause on errors", u"Off"), false);
        const char16_t* more[] = {u"Secure Boot", u"First", u"Second", u"Remove an entry", u"Network stack"};
        for (const char16_t* prompt : more) {
            AddRow(rows, prompt, u"Enabled");
        }
        // These two rows are already in the list when they get their switches, so a row must also
        // take a child that comes late.
        CToggleSwitch* hoveredSwitch = AddSwitch(hovered, false);
        CToggleSwitch* inactiveSwitch = AddSwitch(inactive, true);

        // The real focus goes to the prompt, not the row; the row shows its bar because a child of
        // it is focused, which the check of GetHighlight below confirms.
        SetFocus(GetEventContext(), m_prompts[1]->GetElement());
        hovered->OnNotify(NOTIFY_POINTER_ENTER);
        // The children of this row other than the switch are text items, which is what allows the
        // cast; the switch's delegate is another class and gets its state on its own below.
        for (CElement* c = inactive->GetContentElement()->GetFirstChild(); c != nullptr; c = c->GetNextSibling()) {
            if (c != inactiveSwitch->GetElement()) {
                static_cast<CTextItem*>(c->GetDelegate())->SetState(STATE_INACTIVE);
            }
        }
        hoveredSwitch->OnPointerEnter(0, 0, 0, nullptr);
        inactiveSwitch->SetState(STATE_INACTIVE);
        focusedSwitch->OnFocus();
        m_focusedButton->OnFocus();
        EXPECT_EQ(focused->GetHighlight()->GetBackgroundColour(), FOCUS_BAR);
        EXPECT_GT(rows->GetHeight(), list->GetElement()->GetHeight());
    }

    // The box colours of a field: dark fill, a frame that takes the accent with the focus.
    static void SetFieldLooks(CStyle& style)
    {
        // The five looks of a box are consecutive ids from the normal one on, for the fill as for
        // the frame. Offsets 3 and 4 take the hover fill and 1 and 4 the accent frame, so 4 is the
        // look that is both hovered and focused. The entries are only added to the caller's style,
        // which can add more or set one again after them.
        style.Set(ATTRIBUTE_FILL_NORMAL, FIELD)
            .Set(ATTRIBUTE_FILL_NORMAL + 1, FIELD)
            .Set(ATTRIBUTE_FILL_NORMAL + 2, FIELD)
            .Set(ATTRIBUTE_FILL_NORMAL + 3, HOVER_BAR)
            .Set(ATTRIBUTE_FILL_NORMAL + 4, HOVER_BAR)
            .Set(ATTRIBUTE_FRAME_NORMAL, RULE)
            .Set(ATTRIBUTE_FRAME_NORMAL + 1, ACCENT)
            .Set(ATTRIBUTE_FRAME_NORMAL + 2, RULE)
            .Set(ATTRIBUTE_FRAME_NORMAL + 3, RULE)
            .Set(ATTRIBUTE_FRAME_NORMAL + 4, ACCENT)
            .Set(ATTRIBUTE_DRAW_SHADOW, 0)
            .Set(ATTRIBUTE_TEXT_COLOUR, TEXT)
            .Set(ATTRIBUTE_TEXT_FOCUSED, TEXT)
            .Set(ATTRIBUTE_TEXT_HOVER, TEXT)
            .Set(ATTRIBUTE_TEXT_HOVER_FOCUSED, TEXT)
            .Set(ATTRIBUTE_TEXT_INACTIVE, UNAVAILABLE_TEXT)
            .Set(ATTRIBUTE_FONT_SIZE, 15);
    }

    static WIDGET_OPTION_LIST OptionsOf(std::initializer_list<const char16_t*> texts)
    {
        WIDGET_OPTION_LIST options;
        // The place in the list is the index a combo box is given, so reordering the texts changes
        // which one a given value shows.
        for (const char16_t* text : texts) {
            options.Options.push_back({VALUE_STRING, text});
        }
        return options;
    }

    CComboBox* AddCombo(CElement* parent, int32_t x, int32_t y, const WIDGET_OPTION_LIST& options, uint16_t index)
    {
        CComboBox* combo = CComboBox::Create(parent);
        combo->GetElement()->SetX(x);
        combo->GetElement()->SetY(y);
        combo->GetElement()->SetWidth(180);
        combo->GetElement()->SetHeight(28);
        CStyle style;
        SetFieldLooks(style);
        style.Set(ATTRIBUTE_HORIZONTAL_MARGIN, 4)
            .Set(ATTRIBUTE_TEXT_VERTICAL_ALIGN, 0)
            .Set(CComboBox::ATTRIBUTE_LABEL_X, 6)
            .Set(CComboBox::ATTRIBUTE_BUTTON_WIDTH, 24)
            .Set(CComboBox::ATTRIBUTE_BUTTON_HEIGHT, 24)
            .Set(372, 120)
            .Set(373, 121)
            .Set(375, 121)
            .Set(376, 121)
            .Set(1010, TEXT)
            .Set(1011, PANEL)
            .Set(1012, ACCENT)
            .Set(1013, HOVER_BAR);
        combo->ApplyAttributes(style.List());
        combo->SetValueKind(VALUE_OPTION_TEXT);
        // The options come before the value, so that the index finds its text.
        combo->SetOptionList(options);
        // The index is passed as two bytes, low one first, and the high one is fixed at 0, so this
        // helper serves indexes up to 255; 3 becomes {3, 0} and selects Silent in the list of
        // modes.
        const uint8_t value[2] = {static_cast<uint8_t>(index), 0};
        combo->SetItems(value);
        combo->SetFocusable(true);
        combo->GetElement()->SetActive(true);
        combo->RegisterFocus();
        return combo;
    }

    CEditBox* AddEdit(CElement* parent, int32_t x, int32_t y, uint32_t kind, std::span<const uint8_t> value)
    {
        CEditBox* box = CEditBox::Create(parent);
        box->GetElement()->SetX(x);
        box->GetElement()->SetY(y);
        box->GetElement()->SetWidth(120);
        box->GetElement()->SetHeight(28);
        CStyle style;
        SetFieldLooks(style);
        style.Set(ATTRIBUTE_HORIZONTAL_MARGIN, 8).Set(ATTRIBUTE_VERTICAL_MARGIN, 0);
        box->ApplyAttributes(style.List());
        // One set of limits serves all kinds: the range 0 to 255 and the step 5 are for the
        // numbers, the 12 characters for the texts, of which Workstation with its 11 just fits.
        EDIT_LIMITS limits{0, 255, 5, DISPLAY_UNSIGNED};
        limits.MaximumLength = 12;
        box->SetEditLimits(limits);
        box->SetValueKind(kind);
        box->SetItems(value);
        box->SetFocusable(true);
        box->GetElement()->SetActive(true);
        box->RegisterFocus();
        return box;
    }

    // The controls page: combo boxes closed, focused, unavailable, open and as a status text; a list
    // box with a coloured option; edit boxes for numbers, text and a password.
    void BuildControlsGallery()
    {
        CElement* backdrop = CElement::Create(m_root->GetPageElement());
        backdrop->SetWidth(GALLERY_WIDTH);
        backdrop->SetHeight(GALLERY_HEIGHT);
        backdrop->SetBackgroundColour(BACKDROP);
        CPageContainer* page = CPageContainer::Create(m_root->GetPageElement());
        page->GetElement()->SetX(16);
        page->GetElement()->SetY(16);
        page->GetElement()->SetWidth(GALLERY_WIDTH - 32);
        page->GetElement()->SetHeight(GALLERY_HEIGHT - 32);
        page->GetElement()->SetBackgroundColour(PANEL);
        CElement* p = page->GetElement();
        AddText(p, u"Combo boxes: normal, focused, unavailable, open, status; a list box; edit boxes", ROW_WIDTH,
                SECONDARY_TEXT, 13)
            ->GetElement()
            ->SetX(16);

        const WIDGET_OPTION_LIST modes = OptionsOf({u"Auto", u"Manual", u"Disabled", u"Silent", u"Turbo"});
        AddCombo(p, 16, 40, modes, 0);
        CComboBox* focused = AddCombo(p, 16, 80, modes, 1);
        AddCombo(p, 16, 120, modes, 2)->SetState(STATE_INACTIVE);
        AddCombo(p, 16, 160, OptionsOf({u"Auto", u"Manual", u"[:A,08,R....]Too hot!"}), 0);
        CComboBox* open = AddCombo(p, 220, 40, modes, 3);

        CListBox* list = CListBox::Create(p);
        list->GetElement()->SetX(420);
        list->GetElement()->SetY(40);
        list->GetElement()->SetWidth(170);
        list->GetElement()->SetHeight(100);
        CStyle listStyle;
        listStyle.Set(ATTRIBUTE_FILL_NORMAL, PANEL)
            .Set(ATTRIBUTE_FRAME_NORMAL, RULE)
            .Set(ATTRIBUTE_DRAW_SHADOW, 0)
            .Set(ATTRIBUTE_FONT_SIZE, 15)
            .Set(1010, TEXT)
            .Set(1012, ACCENT)
            .Set(1013, HOVER_BAR);
        list->ApplyAttributes(listStyle.List());
        list->SetValueKind(VALUE_OPTION_TEXT);
        list->SetOptionList(OptionsOf({u"Boot from USB", u"Boot from disk", u"[:C,08,FFFF0037,FF161B21,Disabled!!"}));
        list->SetFocusable(true);
        // The list's focused look is forced without moving the focus, which goes to a combo box
        // below.
        list->OnFocus();

        constexpr int32_t EDIT_Y = 220;
        const uint8_t number = 20;
        // Each box is 120 wide and they start 134 apart, so four fit side by side with gaps of 14.
        AddEdit(p, 16, EDIT_Y, VALUE_UINT8, {&number, 1});
        CEditBox* focusedEdit = AddEdit(p, 150, EDIT_Y, VALUE_UINT8, {&number, 1});
        AddEdit(p, 284, EDIT_Y, VALUE_UINT8, {&number, 1})->SetState(STATE_INACTIVE);
        AddEdit(p, 418, EDIT_Y, VALUE_PASSWORD, TextBytes(u"secret"));
        AddEdit(p, 16, EDIT_Y + 40, VALUE_STRING, TextBytes(u"Workstation"));

        // The single real focus goes to the second combo box first. The edit box then gets only
        // the look of it, and the list is opened last, over a finished page.
        SetFocus(GetEventContext(), focused->GetElement());
        focusedEdit->OnFocus();
        open->OpenList();
        (void)DANGER;
    }

    // The date and time pickers take the same calls, so the class is a template argument; the
    // caller must pass the kind that belongs to it, VALUE_DATE with CDatePicker and VALUE_TIME
    // with CTimePicker.
    template <typename PICKER>
    PICKER* AddPicker(CElement* parent, int32_t x, int32_t y, uint32_t kind)
    {
        PICKER* picker = PICKER::Create(parent);
        picker->GetElement()->SetX(x);
        picker->GetElement()->SetY(y);
        picker->GetElement()->SetWidth(180);
        picker->GetElement()->SetHeight(28);
        CStyle style;
        SetFieldLooks(style);
        // SetFieldLooks has already put TEXT for this id; the new entry stands behind the old one,
        // so the list gives the accent last.
        style.Set(ATTRIBUTE_TEXT_FOCUSED, ACCENT)
            .Set(ATTRIBUTE_HORIZONTAL_GAP, 6)
            .Set(ATTRIBUTE_LINE_GAP, 4)
            .Set(ATTRIBUTE_LEFT_PADDING, 4)
            .Set(ATTRIBUTE_TOP_PADDING, 4)
            .Set(582, 122)
            .Set(585, 124)
            .Set(586, 123)
            .Set(589, 125)
            .Set(590, 110)
            .Set(592, 112)
            .Set(593, 111)
            .Set(594, 110)
            .Set(596, 112)
            .Set(597, 111);
        picker->ApplyAttributes(style.List());
        picker->SetValueKind(kind);
        // Zeroed as a whole, so the fields not set, such as the seconds, have a fixed value. Date
        // and time travel in one record, whose raw bytes are the picker's value.
        EFI_TIME time = {};
        time.Year = 2026;
        time.Month = 12;
        time.Day = 18;
        time.Hour = 7;
        time.Minute = 5;
        picker->SetItems({reinterpret_cast<const uint8_t*>(&time), sizeof(time)});
        picker->SetFocusable(true);
        picker->GetElement()->SetActive(true);
        picker->RegisterFocus();
        return picker;
    }

    // The readings page: the clock, a dial, image panels, and the pickers closed and open.
    void BuildReadingsGallery()
    {
        CElement* backdrop = CElement::Create(m_root->GetPageElement());
        backdrop->SetWidth(GALLERY_WIDTH);
        backdrop->SetHeight(GALLERY_HEIGHT);
        backdrop->SetBackgroundColour(BACKDROP);
        CPageContainer* page = CPageContainer::Create(m_root->GetPageElement());
        page->GetElement()->SetX(16);
        page->GetElement()->SetY(16);
        page->GetElement()->SetWidth(GALLERY_WIDTH - 32);
        page->GetElement()->SetHeight(GALLERY_HEIGHT - 32);
        page->GetElement()->SetBackgroundColour(PANEL);
        CElement* p = page->GetElement();
        AddText(p, u"Clock, dial, image panels; date and time pickers closed and open", ROW_WIDTH, SECONDARY_TEXT, 13)
            ->GetElement()
            ->SetX(16);

        // The firmware's own clock is set to a fixed moment, so that the picture does not depend
        // on the time of the run. It has to be set before the clock widget's Refresh, which takes
        // up the time.
        EFI_TIME now = {};
        now.Year = 2026;
        now.Month = 12;
        now.Day = 18;
        now.Hour = 7;
        now.Minute = 5;
        (void)gRT->SetTime(&now);
        CClock* clock = CClock::Create(p);
        clock->GetElement()->SetX(16);
        clock->GetElement()->SetY(40);
        clock->GetElement()->SetWidth(180);
        clock->GetElement()->SetHeight(64);
        CStyle clockStyle;
        clockStyle.Set(ATTRIBUTE_TEXT_COLOUR, TEXT);
        clock->ApplyAttributes(clockStyle.List());
        clock->Refresh();

        CDial* dial = CDial::Create(p);
        dial->GetElement()->SetX(220);
        dial->GetElement()->SetY(36);
        dial->GetElement()->SetWidth(160);
        dial->GetElement()->SetHeight(160);
        CStyle dialStyle;
        dialStyle.Set(CDial::ATTRIBUTE_START_ANGLE, 0).Set(CDial::ATTRIBUTE_END_ANGLE, 270);
        dial->ApplyAttributes(dialStyle.List());
        const uint8_t reading[2] = {0xC2, 0x01};
        dial->SetItems(reading);

        for (int32_t i = 0; i < 2; ++i) {
            CLabelledDualPaneItem* panel = CLabelledDualPaneItem::Create(p);
            panel->GetElement()->SetX(16 + i * 90);
            panel->GetElement()->SetY(120);
            panel->GetElement()->SetWidth(80);
            panel->GetElement()->SetHeight(32);
            CStyle panelStyle;
            panelStyle.Set(372, 110).Set(375, 112).Set(ATTRIBUTE_FONT_SIZE, 13);
            panel->ApplyAttributes(panelStyle.List());
            panel->SetItems(TextBytes(i == 0 ? u"Panel" : u"Hovered"));
            if (i == 1) {
                panel->OnPointerEnter(1, 1, 0, nullptr);
            }
        }

        CSampleGraph* graph = CSampleGraph::Create(p);
        graph->GetElement()->SetX(16);
        graph->GetElement()->SetY(360);
        graph->GetElement()->SetWidth(280);
        graph->GetElement()->SetHeight(60);
        graph->GetElement()->SetBackgroundColour(FIELD);
        // The settings other than the scale are zero; with the scale at 100 a sample of 80 stands
        // at 80 % of the height.
        uint8_t settings[CSampleGraph::SETTINGS_SIZE] = {};
        settings[CSampleGraph::SCALE_AT] = 100;
        graph->SetSettings(settings);
        std::vector<uint16_t> samples;
        // One sample for each of the graph's 280 columns, from a fixed formula so that the picture
        // repeats. A scattered part of 0 to 22 and a stair of 0, 8 or 16 that changes every 20
        // samples lie on 45: sample 20 is 45 + 4 + 8 = 57. The sum stays at 83 or less, below the
        // scale of 100.
        for (int32_t i = 0; i < 280; ++i) {
            samples.push_back(static_cast<uint16_t>(45 + (i * 37 % 23) + (i / 20 % 3) * 8));
        }
        graph->SetSamples(samples);

        for (int32_t i = 0; i < 2; ++i) {
            CImageButton* favourite = CImageButton::Create(p);
            favourite->GetElement()->SetX(320 + i * 150);
            favourite->GetElement()->SetY(370);
            favourite->GetElement()->SetWidth(140);
            favourite->GetElement()->SetHeight(32);
            CStyle buttonStyle;
            buttonStyle.Set(372, 110)
                .Set(375, 112)
                .Set(376, 113)
                .Set(ATTRIBUTE_TEXT_COLOUR, TEXT)
                .Set(ATTRIBUTE_TEXT_HOVER, TEXT)
                .Set(ATTRIBUTE_FONT_SIZE, 15)
                .Set(CImageButton::ATTRIBUTE_LABEL_X, 10)
                .Set(ATTRIBUTE_FIT_BOTH, 0)
                .Set(ATTRIBUTE_FIT_HEIGHT, 0)
                .Set(CImageButton::ATTRIBUTE_BADGE, 120)
                .Set(CImageButton::ATTRIBUTE_BADGE_OVER, 121);
            favourite->ApplyAttributes(buttonStyle.List());
            favourite->SetItems(TextBytes(i == 0 ? u"Favourite" : u"Hovered"));
            if (i == 1) {
                favourite->OnPointerEnter(20, 10, 0, nullptr);
            }
        }

        AddPicker<CDatePicker>(p, 400, 40, VALUE_DATE);
        AddPicker<CTimePicker>(p, 400, 80, VALUE_TIME)->SetState(STATE_INACTIVE);
        CDatePicker* open = AddPicker<CDatePicker>(p, 16, 220, VALUE_DATE);
        CTimePicker* openTime = AddPicker<CTimePicker>(p, 220, 220, VALUE_TIME);
        // A picker opens on Enter sent to its element, the same action a key brings. Each is given
        // the focus first, and the date picker comes last.
        SetFocus(GetEventContext(), openTime->GetElement());
        openTime->GetElement()->Navigate(ACTION_ENTER);
        SetFocus(GetEventContext(), open->GetElement());
        open->GetElement()->Navigate(ACTION_ENTER);
    }

    CTreeNodeContainer* AddTreeNode(CElement* parent, std::u16string_view title, bool expandable)
    {
        CTreeNodeContainer* node = CTreeNodeContainer::Create(parent);
        // The height is that of the title bar alone; the space for children comes with Expand. A
        // leaf is the same class with expandable off.
        node->GetElement()->SetWidth(260);
        node->GetElement()->SetHeight(CTreeNodeContainer::BAR_HEIGHT);
        CStyle style;
        style.Set(ATTRIBUTE_FIT_HEIGHT, 1)
            .Set(ATTRIBUTE_FONT_SIZE, 15)
            .Set(CTreeNodeContainer::ATTRIBUTE_EXPANDABLE, expandable ? 1 : 0)
            .Set(CTreeNodeContainer::ATTRIBUTE_EXPANDED_IMAGE, 127)
            .Set(CTreeNodeContainer::ATTRIBUTE_COLLAPSED_IMAGE, 126);
        node->ApplyAttributes(style.List());
        node->SetValueKind(VALUE_STRING);
        node->SetItems(TextBytes(title));
        node->SetFocusable(true);
        node->GetElement()->SetActive(true);
        node->RegisterFocus();
        node->SetState(STATE_ACTIVE);
        return node;
    }

    // The containers page: a tree, a strip of tabs, a reorderable list, tiles, and the fan chart.
    void BuildContainersGallery()
    {
        CElement* backdrop = CElement::Create(m_root->GetPageElement());
        backdrop->SetWidth(GALLERY_WIDTH);
        backdrop->SetHeight(GALLERY_HEIGHT);
        backdrop->SetBackgroundColour(BACKDROP);
        CPageContainer* page = CPageContainer::Create(m_root->GetPageElement());
        page->GetElement()->SetX(16);
        page->GetElement()->SetY(16);
        page->GetElement()->SetWidth(GALLERY_WIDTH - 32);
        page->GetElement()->SetHeight(GALLERY_HEIGHT - 32);
        page->GetElement()->SetBackgroundColour(PANEL);
        CElement* p = page->GetElement();
        AddText(p, u"Tree, tab strip, reorderable list, tiles and the fan curve", ROW_WIDTH, SECONDARY_TEXT, 13)
            ->GetElement()
            ->SetX(16);

        CTreeNodeContainer* chipset = AddTreeNode(p, u"Chipset", true);
        chipset->GetElement()->SetX(16);
        chipset->GetElement()->SetY(36);
        AddTreeNode(chipset->GetContentElement(), u"PCI Express", false);
        CTreeNodeContainer* focusedNode = AddTreeNode(chipset->GetContentElement(), u"USB ports", false);
        AddTreeNode(chipset->GetContentElement(), u"Storage", false);
        chipset->Expand();
        CTreeNodeContainer* boot = AddTreeNode(p, u"Boot", true);
        boot->GetElement()->SetX(16);
        // The expanded Chipset takes its own bar and those of three children, four in all; 4 more
        // is the gap before Boot.
        boot->GetElement()->SetY(36 + 4 * CTreeNodeContainer::BAR_HEIGHT + 4);

        CHorizontalListContainer* strip = CHorizontalListContainer::Create(p);
        strip->GetElement()->SetX(300);
        strip->GetElement()->SetY(36);
        strip->GetElement()->SetWidth(290);
        strip->GetElement()->SetHeight(30);
        CStyle stripStyle;
        stripStyle.Set(ATTRIBUTE_SPACING, 8);
        strip->ApplyAttributes(stripStyle.List());
        const char16_t* tabs[] = {u"Main", u"Advanced", u"Boot", u"Exit"};
        for (const char16_t* tab : tabs) {
            // Position 0, 0 is a filler, as the strip places its children. Four buttons of 130
            // with gaps of 8 need 544, more than the strip's 290, so the row runs past its end.
            AddButton(strip->GetContentElement(), 0, 0, tab);
        }

        CScrollContainer* order = CScrollContainer::Create(p);
        order->GetElement()->SetX(300);
        order->GetElement()->SetY(80);
        order->GetElement()->SetWidth(140);
        order->GetElement()->SetHeight(120);
        CStyle orderStyle;
        orderStyle.Set(ATTRIBUTE_SPACING, 6);
        order->ApplyAttributes(orderStyle.List());
        const char16_t* devices[] = {u"USB stick", u"NVMe drive", u"Network"};
        for (const char16_t* device : devices) {
            CButton* button = AddButton(order->GetContentElement(), 0, 0, device);
            order->GetContentElement()->NotifyChildAdded(button->GetElement());
        }

        CItemGroupContainer* tiles = CItemGroupContainer::Create(p);
        tiles->GetElement()->SetX(460);
        tiles->GetElement()->SetY(80);
        tiles->GetElement()->SetWidth(140);
        tiles->GetElement()->SetHeight(120);
        CStyle tileStyle;
        tileStyle.Set(ATTRIBUTE_HORIZONTAL_GAP, 6).Set(ATTRIBUTE_LINE_GAP, 6);
        tiles->ApplyAttributes(tileStyle.List());
        // Tiles of 60 by 40 with gaps of 6 fit two to a line, 126 of 140, and make two lines, 86
        // of 120. The third shows the alternate look.
        for (int32_t i = 0; i < 4; ++i) {
            CIconItem* icon = CIconItem::Create(tiles->GetContentElement());
            icon->GetElement()->SetWidth(60);
            icon->GetElement()->SetHeight(40);
            CStyle iconStyle;
            iconStyle.Set(372, 110).Set(373, 111).Set(375, 112).Set(376, 113);
            icon->ApplyAttributes(iconStyle.List());
            icon->SetFocusable(true);
            icon->SetAlternate(i == 2);
            tiles->GetContentElement()->NotifyChildAdded(icon->GetElement());
        }
        // Run by hand once all four tiles are in, so that their places are set without waiting for
        // a frame.
        tiles->GetGrid()->Layout(tiles->GetContentElement());

        CFanCurveChart* chart = CFanCurveChart::Create(p);
        chart->GetElement()->SetX(16);
        chart->GetElement()->SetY(220);
        chart->GetElement()->SetWidth(CFanCurveChart::PLOT_WIDTH);
        chart->GetElement()->SetHeight(CFanCurveChart::PLOT_HEIGHT / 2 + 60);
        chart->GetElement()->SetBackgroundColour(FIELD);
        std::array<uint8_t, FAN_CURVE_BLOCK_SIZE> block{};
        // The block and then the points are in place before the manual mode is set, so the chart
        // has the data of both curves when it switches.
        chart->SetBlock(block.data());
        static constexpr int32_t TEMPERATURES[] = {0, 30, 50, 70, 100};
        static constexpr int32_t DUTIES_Y[] = {150, 140, 100, 50, 10};
        for (size_t i = 0; i < 5; ++i) {
            CContainer* point = CContainer::Create(chart->GetContentElement());
            point->GetElement()->SetWidth(10);
            point->GetElement()->SetHeight(10);
            point->GetElement()->SetBackgroundColour(ACCENT);
            // X is the left edge, so half of the 10 wide point is taken off to centre it: 50
            // degrees lies at 248 and the point starts at 243.
            point->GetElement()->SetX(CFanCurveChart::XOfTemperature(TEMPERATURES[i]) - 5);
            // Y counts downward, so falling values draw a curve that rises with the temperature.
            point->GetElement()->SetY(DUTIES_Y[i]);
            chart->GetContentElement()->NotifyChildAdded(point->GetElement());
        }
        chart->SetFanMode(FAN_MODE_MANUAL);

        // The focus goes to a child of the open node and the hover to the closed one, so both
        // looks can be seen at once.
        SetFocus(GetEventContext(), focusedNode->GetElement());
        boot->OnPointerEnter(100, 5, 0, nullptr);
    }

    // One pass may leave work for the next, such as a redraw after a layout, so several are run
    // before the screen is read.
    void RunFrames()
    {
        for (int pass = 0; pass < 4; ++pass) {
            RunFrameWork(GetEventContext());
        }
    }

    // Seeded random keys and pointer moves and presses: no report of the sanitizers, no hang, and the
    // focus is never lost.
    void RunRandomInput(uint32_t seed)
    {
        static constexpr uint32_t KEYS[] = {ACTION_LEFT,      ACTION_RIGHT, ACTION_UP,    ACTION_DOWN, ACTION_PAGE_UP,
                                            ACTION_PAGE_DOWN, ACTION_TAB,   ACTION_ENTER, ACTION_HOME, ACTION_END,
                                            ACTION_ESC,       ACTION_SPACE, ACTION_PLUS,  ACTION_MINUS};
        constexpr int32_t STEPS = 3000;
        // A linear congruential generator on a 32-bit seed that wraps by itself. Its low bits
        // repeat after short cycles, the lowest just alternating, so 8 are shifted out before the
        // remainders are taken. The same seed gives the same sequence of input, which helps to
        // repeat a failing step.
        auto next = [&seed]() {
            seed = seed * 1103515245u + 12345u;
            return seed >> 8;
        };
        // Lives across the steps: a press made in one pointer step holds through the key steps
        // after it until a later sample changes it, so drags and keys during a press are covered.
        POINTER_SAMPLE sample;
        for (int32_t step = 0; step < STEPS; ++step) {
            if (next() % 2 == 0) {
                DispatchKeyAction(GetEventContext(), KEYS[next() % std::size(KEYS)]);
            } else {
                sample.X = static_cast<int32_t>(next() % GALLERY_WIDTH);
                sample.Y = static_cast<int32_t>(next() % GALLERY_HEIGHT);
                sample.Primary = next() % 3 == 0;
                DeliverPointerSample(GetEventContext(), sample);
            }
            // Moves the time on by 50 ms a step without waiting, so animations can run and end
            // during the test; the 3000 steps cover about 150 seconds.
            GetAnimationManager().Tick(GetMilliseconds() + static_cast<uint64_t>(step) * 50);
            RunFrameWork(GetEventContext());
            CElement* focused = nullptr;
            m_dispatcher->Focus().FindFocusTarget(FOCUS_CURRENT, &focused);
            // ASSERT leaves only this helper, which ends the loop at the first lost focus; the
            // step number and the fixed seed lead back to it.
            ASSERT_NE(focused, nullptr) << "step " << step;
        }
    }

    static constexpr int32_t ROW_WIDTH = 560;

    // Built with the fixture before SetUp, which uses gBS at once, and, as the first member
    // declared here, destroyed after the others.
    CSimulatedFirmware m_firmware;
    std::unique_ptr<CPointerDispatcher> m_dispatcher;
    CRootWidget* m_root = nullptr;
    // Borrowed pointers: the widgets belong to the tree and go with m_root in TearDown.
    std::vector<CTextItem*> m_prompts;
    CButton* m_focusedButton = nullptr;
};

TEST_F(GalleryTest, EveryWidgetInEachState)
{
    BuildGallery();
    RunFrames();
    SavePicture(*GetCompositor().GetScreenBitmap(), "widget_gallery");
}

TEST_F(GalleryTest, ControlsInEachState)
{
    BuildControlsGallery();
    RunFrames();
    SavePicture(*GetCompositor().GetScreenBitmap(), "widget_gallery_controls");
}

TEST_F(GalleryTest, ReadingsAndPickersInEachState)
{
    BuildReadingsGallery();
    RunFrames();
    SavePicture(*GetCompositor().GetScreenBitmap(), "widget_gallery_readings");
}

TEST_F(GalleryTest, ContainersInEachState)
{
    BuildContainersGallery();
    RunFrames();
    SavePicture(*GetCompositor().GetScreenBitmap(), "widget_gallery_containers");
}

TEST_F(GalleryTest, RandomInputOnTheContainersKeepsTheFocus)
{
    BuildContainersGallery();
    // The frames are run first, so the random input meets a page that is laid out and has a focus.
    RunFrames();
    RunRandomInput(0x7AEEu);
}

TEST_F(GalleryTest, RandomInputKeepsTheFocus)
{
    BuildGallery();
    RunFrames();
    RunRandomInput(0x5EEDu);
}

TEST_F(GalleryTest, RandomInputOnTheReadingsKeepsTheFocus)
{
    BuildReadingsGallery();
    RunFrames();
    RunRandomInput(0xDA7Eu);
}

TEST_F(GalleryTest, RandomInputOnTheControlsKeepsTheFocus)
{
    BuildControlsGallery();
    RunFrames();
    RunRandomInput(0xC0FFEEu);
}

// The history graph shows its fill image under the line and its background above it; the fill
// and every frame of the animated image come from the resource image file.
TEST_F(GalleryTest, TheSampleGraphIsFilledOnlyUnderItsLine)
{
    // Non-null is not enough: a missing image can come back as the cache's placeholder, so each
    // index must give a picture of its own. The range is closed, its last index being tested too.
    for (uint16_t index = CSampleGraph::FILL_IMAGE; index <= CAnimatedImage::LONG_CYCLE_LAST; ++index) {
        const CBitmap* image = GetImageCache().LoadImageById(RESOURCE_IMAGE_FILE_GUID, index);
        ASSERT_NE(image, nullptr) << index;
        EXPECT_NE(image, GetImageCache().Placeholder()) << index;
    }
    // Has the colour expected above the line, so a pixel the fill does not touch reads exactly
    // FIELD.
    CElement* backdrop = CElement::Create(m_root->GetPageElement());
    backdrop->SetWidth(GALLERY_WIDTH);
    backdrop->SetHeight(GALLERY_HEIGHT);
    backdrop->SetBackgroundColour(FIELD);
    CSampleGraph* graph = CSampleGraph::Create(backdrop);
    graph->GetElement()->SetX(10);
    graph->GetElement()->SetY(10);
    graph->GetElement()->SetWidth(100);
    graph->GetElement()->SetHeight(50);
    uint8_t settings[CSampleGraph::SETTINGS_SIZE] = {};
    settings[CSampleGraph::SCALE_AT] = 100;
    graph->SetSettings(settings);
    // The left half reaches 80 % of the height, the right half 20 %.
    std::vector<uint16_t> samples(100, 80);
    // With 100 samples on 100 columns, sample n is column n, and the drop falls in the middle.
    std::fill(samples.begin() + 50, samples.end(), 20);
    graph->SetSamples(samples);
    RunFrames();
    const CBitmap& screen = *GetCompositor().GetScreenBitmap();
    // Thirty down of 50 is 40 % above the bottom: under the line at 80 % in column 25, over the
    // line at 20 % in column 75. Five down is 90 % up, above the higher line. Adding 10 turns the
    // graph's coordinates into the screen's.
    EXPECT_NE(screen.PixelAt(10 + 25, 10 + 30), FIELD) << "no fill under the line";
    EXPECT_EQ(screen.PixelAt(10 + 75, 10 + 30), FIELD) << "fill above the line";
    EXPECT_EQ(screen.PixelAt(10 + 25, 10 + 5), FIELD) << "fill above the line";
}
