#include "gui/pages/dialogs/faq_panel.h"

#include <cstring>
#include <iterator>

#include "gui/framework/engine_pages/engine_pages.h"
#include "gui/framework/front_end/graphical_setup.h"
#include "gui/framework/widget.h"
#include "gui/pages/advanced_pages.h"
#include "gui/pages/advanced_root.h"
#include "gui/pages/page_builder.h"
#include "gui/pages/palette.h"
#include "gui/widgets/node_widget.h"

GUI_NODE* gAdvancedFaqPanel = nullptr;

namespace {

constexpr uint32_t FAQ_NOTE_TEXT = 530;
constexpr uint32_t ROOT_TAG = 0x702F;
constexpr uint32_t ROW_KIND_POPUP_ROOT = 0x10100;
constexpr uint16_t HOVER_BEGINS = 0;
constexpr uint16_t HOVER_ENDS = 1;

// clang-format off
const LAYOUT_RECORD FAQ_RECORDS[] = {
    //  handler  text           kind  node type            parent    tag       node id
    {0,          0,             0,    NODE_ANIMATED_PAGE,  0,        ROOT_TAG, 0x7836},
    {0,          0,             0,    NODE_PAGE,           ROOT_TAG, 0x7030,   0x7837},
    {0,          0,             0,    NODE_PAGE,           ROOT_TAG, 0x7031,   0x7838},
    {0,          FAQ_NOTE_TEXT, 0,    NODE_TEXT_ITEM,      0x7031,   0x7033,   0x783A},
    {},
};
// clang-format on

// A note of 400 x 56 over the bottom bar's right end, above the button that shows it.
STYLE_PROPERTY gFaqStyles[] = {
    Style(0x7836, ATTRIBUTE_X, 600),
    Style(0x7836, ATTRIBUTE_Y, 660),
    Style(0x7836, ATTRIBUTE_WIDTH, 400),
    Style(0x7836, ATTRIBUTE_HEIGHT, 56),
    EndRun(0x7836),
    Style(0x7837, ATTRIBUTE_X, 0),
    Style(0x7837, ATTRIBUTE_Y, 0),
    Style(0x7837, ATTRIBUTE_WIDTH, 400),
    Style(0x7837, ATTRIBUTE_HEIGHT, 56),
    Style(0x7837, ATTRIBUTE_BACKGROUND, PALETTE_RULE),
    EndRun(0x7837),
    Style(0x7838, ATTRIBUTE_X, 2),
    Style(0x7838, ATTRIBUTE_Y, 2),
    Style(0x7838, ATTRIBUTE_WIDTH, 396),
    Style(0x7838, ATTRIBUTE_HEIGHT, 52),
    Style(0x7838, ATTRIBUTE_BACKGROUND, PALETTE_PANEL),
    EndRun(0x7838),
    Style(0x783A, ATTRIBUTE_X, 16),
    Style(0x783A, ATTRIBUTE_Y, 0),
    Style(0x783A, ATTRIBUTE_WIDTH, 364),
    Style(0x783A, ATTRIBUTE_HEIGHT, 52),
    Style(0x783A, ATTRIBUTE_FONT_SIZE, 15),
    Style(0x783A, ATTRIBUTE_TEXT_COLOUR, PALETTE_TEXT),
    Style(0x783A, ATTRIBUTE_TEXT_VERTICAL_ALIGN, 1),
    EndRun(0x783A),
    {},
};

constexpr SPECIAL_TAG FAQ_KINDS[] = {{0x7033, ROW_KIND_STATIC_TEXT}};

CFaqNote gAdvancedNote(FAQ_RECORDS, FAQ_KINDS, gFaqStyles, gAdvancedFaqPanel);

} // namespace

bool CFaqNote::Build()
{
    if (m_panel != nullptr) {
        return true;
    }
    m_records.assign(m_template.begin(), m_template.end());
    PAGE_TEMPLATE page;
    page.Records = m_records.data();
    page.RecordCount = static_cast<uint32_t>(m_records.size());
    page.SpecialTags = m_kinds;
    page.RootKind = ROW_KIND_POPUP_ROOT;
    page.Styles = m_styles;
    page.RootHasHandler = true;
    m_panel = BuildPageFromLayout(page, false);
    return m_panel != nullptr;
}

CElement* CFaqNote::Element() const
{
    return m_panel != nullptr && m_panel->Widget != nullptr ? m_panel->Widget->GetElement() : nullptr;
}

// The panel's widgets exist, with their text, whether or not the panel was shown before.
CElement* CFaqNote::Prepared()
{
    if (!Build()) {
        return nullptr;
    }
    if (m_panel->Widget == nullptr) {
        CreateNodeWidgets(m_panel);
        BindNodeTree(m_panel, 1);
        FillTemplateTexts(m_panel);
    }
    RefreshNodeItems(m_panel);
    UpdateNodeTree(m_panel);
    return Element();
}

void CFaqNote::OnButton(GUI_NODE* page, GUI_NODE_DATA* data, void* event)
{
    CElement* panel = Prepared();
    if (panel == nullptr) {
        return;
    }
    if (event != nullptr) {
        uint16_t hover = HOVER_ENDS;
        std::memcpy(&hover, event, sizeof(hover));
        if (hover == HOVER_BEGINS) {
            panel->BringToFront();
        } else {
            panel->SendToBack();
        }
        panel->Invalidate();
        return;
    }
    // The note goes on top of the page, which keeps the input with the button focused.
    ShowPage(m_panel, nullptr);
    FillTemplateTexts(m_panel);
    ShowPage(page, data);
    if (CElement* shown = Element()) {
        shown->BringToFront();
        shown->Invalidate();
    }
}

void CFaqNote::Release()
{
    if (m_panel != nullptr) {
        DestroyNodeWidgets(m_panel);
        FreeTemplatePage(m_panel);
        m_panel = nullptr;
    }
    m_records.clear();
}

void OnAdvancedFaqButton(GUI_NODE_DATA* data, void* event)
{
    gAdvancedNote.OnButton(gAdvancedRootNode, data, event);
}

void ReleaseAdvancedFaqPanel()
{
    gAdvancedNote.Release();
}
