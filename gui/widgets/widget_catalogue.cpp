#include "gui/widgets/widget_catalogue.h"

#include "gui/framework/page_tree/page_tree.h"
#include "gui/widgets/containers/animated_list_container.h"
#include "gui/widgets/containers/animated_page_container.h"
#include "gui/widgets/containers/fan_curve_chart.h"
#include "gui/widgets/containers/horizontal_list_container.h"
#include "gui/widgets/containers/item_group_container.h"
#include "gui/widgets/containers/page_container.h"
#include "gui/widgets/containers/scroll_container.h"
#include "gui/widgets/containers/setting_row_container.h"
#include "gui/widgets/containers/setup_page_container.h"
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

namespace {

template <typename WIDGET>
CContainer* Make(CElement* parent)
{
    return WIDGET::Create(parent);
}

struct CATALOGUE_ENTRY {
    uint32_t NodeType;
    WIDGET_CONSTRUCTOR Constructor;
};

constexpr CATALOGUE_ENTRY CATALOGUE[] = {
    {NODE_TEXT_ITEM, Make<CTextItem>},
    {NODE_BUTTON, Make<CButton>},
    {NODE_TOGGLE_SWITCH, Make<CToggleSwitch>},
    {NODE_LIST_BOX, Make<CListBox>},
    {NODE_COMBO_BOX, Make<CComboBox>},
    {NODE_EDIT_BOX, Make<CEditBox>},
    {NODE_DATE_PICKER, Make<CDatePicker>},
    {NODE_TIME_PICKER, Make<CTimePicker>},
    {NODE_DIVIDER, Make<CLevelBar>},
    {NODE_CALENDAR, Make<CClock>},
    {NODE_SLIDER, Make<CDial>},
    {NODE_DUAL_PANE_ITEM, Make<CDualPaneItem>},
    {NODE_LABELLED_DUAL_PANE_ITEM, Make<CLabelledDualPaneItem>},
    {NODE_ICON_TEXT_ITEM, Make<CIconItem>},
    {NODE_IMAGE_VIEW, Make<CImageView>},
    {NODE_IMAGE_BUTTON, Make<CImageButton>},
    {NODE_SAMPLE_GRAPH, Make<CSampleGraph>},
    {NODE_ANIMATED_IMAGE, Make<CAnimatedImage>},
    {NODE_GLOW_PANEL, Make<CHorizontalRule>},
    {NODE_SELECTABLE_LIST_ITEM, Make<CSelectableListItem>},
    {NODE_PAGE, Make<CPageContainer>},
    {NODE_VERTICAL_LIST, Make<CVerticalListContainer>},
    {NODE_HORIZONTAL_LIST, Make<CHorizontalListContainer>},
    {NODE_ANIMATED_LIST, Make<CAnimatedListContainer>},
    {NODE_TREE, Make<CTreeNodeContainer>},
    {NODE_SCROLL, Make<CScrollContainer>},
    {NODE_ITEM_GROUP, Make<CItemGroupContainer>},
    {NODE_FAN_CURVE_CHART, Make<CFanCurveChart>},
    {NODE_SETTING_ROW, Make<CSettingRowContainer>},
    {NODE_ANIMATED_PAGE, Make<CAnimatedPageContainer>},
    {NODE_SETUP_PAGE, Make<CVexaSetupPageContainer>},
};

} // namespace

void RegisterWidgetClasses()
{
    for (const CATALOGUE_ENTRY& entry : CATALOGUE) {
        RegisterNodeWidget(entry.NodeType, entry.Constructor);
    }
}
