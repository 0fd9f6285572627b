// Page trees: every graphical page is a tree of nodes that says what the page holds, apart from the
// widgets that show it. Page builders make nodes from static layout records and give them style runs
// from static style tables; the styles become attribute lists scaled to the screen; the widget
// factory turns each node into the widget of its type; ShowPage makes a tree the visible page.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gui/framework/command_handler.h"
#include "uefi.h"

class CContainer;
class CElement;

enum GUI_NODE_TYPE : uint32_t {
    NODE_TEXT_ITEM = 1001,
    NODE_BUTTON = 1002,
    NODE_TOGGLE_SWITCH = 1003,
    NODE_LIST_BOX = 1004,
    NODE_DUAL_PANE_ITEM = 1005,
    NODE_EDIT_BOX = 1006,
    NODE_ELEMENT = 1007,
    NODE_COMBO_BOX = 1008,
    NODE_SLIDER = 1009,
    NODE_DATE_PICKER = 1010,
    NODE_TIME_PICKER = 1011,
    NODE_DIVIDER = 1012,
    NODE_SELECTABLE_LIST_ITEM = 1013,
    NODE_NONE = 1014,
    NODE_CALENDAR = 1015,
    NODE_SAMPLE_GRAPH = 1016,
    NODE_LABELLED_DUAL_PANE_ITEM = 1017,
    NODE_GLOW_PANEL = 1018,
    NODE_ANIMATED_IMAGE = 1019,
    NODE_IMAGE_VIEW = 1020,
    NODE_ICON_TEXT_ITEM = 1021,
    NODE_IMAGE_BUTTON = 1022,
    NODE_PAGE = 2001,
    NODE_VERTICAL_LIST = 2002,
    NODE_HORIZONTAL_LIST = 2003,
    NODE_SETTING_ROW = 2004,
    NODE_ANIMATED_LIST = 2005,
    NODE_ITEM_GROUP = 2006,
    NODE_SCROLL = 2007,
    NODE_TREE = 2008,
    NODE_FAN_CURVE_CHART = 2009,
    NODE_ANIMATED_PAGE = 2010,
    NODE_SETUP_PAGE = 2011,
};

// What the next UpdateNodeTree does for a node; builders and refresh code raise it.
enum GUI_UPDATE_LEVEL : uint8_t {
    UPDATE_NONE = 0,
    UPDATE_STATE = 1,
    UPDATE_ITEMS = 2,
    UPDATE_RELOAD = 4,
    UPDATE_REBUILD = 8,
};

constexpr uint32_t NODE_CLASS_ENGINE_ROW = 0x1000;
constexpr uint32_t NODE_CLASS_TEMPLATE_ROW = 0x1001;
// A data record of this row kind belongs to its node and goes with it.
constexpr uint32_t ROW_KIND_OWNED_BY_NODE = 0x10010;

struct GUI_NODE_DATA {
    uint32_t Class = 0;
    uint32_t RowKind = 0;
    void* OptionVector = nullptr;
    void* Target = nullptr;
    uint8_t ViewState = 0;
    void* ValueBuffer = nullptr;
    uint32_t ValueLength = 0;
    uint8_t RefreshCountdown = 0;
    uint8_t RefreshPeriod = 0;
    void* RowCallback = nullptr;
};

constexpr size_t PROPERTY_VALUE_MAX = 16;

// One attribute of a node, in the order of its style run.
struct GUI_PROPERTY {
    uint32_t Id = 0;
    uint16_t Size = 0;
    GUI_PROPERTY* Next = nullptr;
    uint8_t Value[PROPERTY_VALUE_MAX] = {};

    // The first bytes of the value as a number, never more than the property holds.
    uint32_t ReadUint32() const;
    uint16_t ReadUint16() const;
    bool ReadBool() const { return Size > 0 && Value[0] != 0; }
};

struct GUI_NODE {
    GUI_NODE_DATA* Data = nullptr;
    uint32_t ValueKind = 0;
    uint32_t EditKind = 0;
    uint32_t Type = 0;
    CContainer* Widget = nullptr;
    // The plain element of a NODE_ELEMENT node.
    CElement* Element = nullptr;
    GUI_PROPERTY* Properties = nullptr;
    uint8_t UpdateLevel = UPDATE_NONE;
    bool HasHandler = false;
    uint32_t Id = 0;
    uint32_t Tag = 0;
    GUI_NODE* Parent = nullptr;
    GUI_NODE* FirstChild = nullptr;
    GUI_NODE* NextSibling = nullptr;
    GUI_NODE* PreviousSibling = nullptr;
};

// A static page template; arrays of them end with a record of tag 0.
struct LAYOUT_RECORD {
    uint64_t Handler;
    uint32_t Data;
    uint32_t ValueKind;
    uint32_t NodeType;
    uint32_t ParentTag;
    uint32_t Tag;
    uint32_t NodeId;
};
static_assert(sizeof(LAYOUT_RECORD) == 32);
static_assert(offsetof(LAYOUT_RECORD, NodeId) == 28);

// A static style entry; a run for one node id ends with attribute 0, the table with node id 0.
// Values are for the 1024 x 768 design screen.
struct STYLE_PROPERTY {
    uint32_t NodeId;
    uint32_t AttributeId;
    uint8_t Value[PROPERTY_VALUE_MAX];
};
static_assert(sizeof(STYLE_PROPERTY) == 24);

void AppendChildNode(GUI_NODE* parent, GUI_NODE* child);
// Puts the child in front of the sibling; at the end when the sibling is NULL.
void InsertChildNodeBefore(GUI_NODE* parent, GUI_NODE* child, GUI_NODE* sibling);
void RemoveChildNode(GUI_NODE* parent, GUI_NODE* child);
// Depth first below the root; the root itself does not count.
GUI_NODE* FindNodeById(GUI_NODE* root, uint32_t id);
// Depth first from the root, the root included.
GUI_NODE* FindNodeByData(const GUI_NODE_DATA* data, GUI_NODE* root);
[[nodiscard]] EFI_STATUS DeleteLayoutRecords(LAYOUT_RECORD* records, uint32_t* count, const uint32_t* tags,
                                             uint32_t tagCount);
// Frees the tree with its properties (during an event dispatch, when the dispatch returns); widgets
// must have been destroyed first.
void FreeNodeTreeAndProperties(GUI_NODE* node);

void ApplyStyleTable(GUI_NODE* node, const STYLE_PROPERTY* table);
void BuildPropertyList(GUI_PROPERTY** list, const STYLE_PROPERTY* first);
// false when the value is larger than a property holds or memory runs out.
bool AddProperty(GUI_PROPERTY** list, uint32_t id, uint16_t size, const void* value);
void FreePropertyList(GUI_PROPERTY** list);
// The stored size of an attribute (0 for attributes that are not kept) and whether it is a scaled
// horizontal or vertical measure.
uint16_t AttributeSize(uint32_t id);

// The widget library registers one constructor per node type: it makes the widget under the parent's
// content element, owned by its element.
using WIDGET_CONSTRUCTOR = CContainer* (*)(CElement* parentContent);
void RegisterNodeWidget(uint32_t nodeType, WIDGET_CONSTRUCTOR constructor);

// What the page events and node refresh layers do for the tree; any may be NULL.
struct PAGE_TREE_SERVICES {
    GUI_COMMAND_HANDLER CommandHandler = nullptr;
    void (*ReloadNode)(GUI_NODE* node) = nullptr;
    void (*ReloadNodeValue)(GUI_NODE* node) = nullptr;
    void (*RefreshNodeState)(GUI_NODE* node) = nullptr;
};
void SetPageTreeServices(const PAGE_TREE_SERVICES& services);

// The layer that holds every page: the root widget's page element. Set by the start-up.
void SetPageLayer(CElement* pageLayer);

CContainer* CreateWidgetForNode(GUI_NODE* node, CElement* parentContent);
void CreateNodeWidgets(GUI_NODE* node);
void BindNodeTree(GUI_NODE* node, int pass);
void UpdateNodeTree(GUI_NODE* node);
// Takes the tree's widgets off the screen; during an event dispatch they are freed when it returns.
void DestroyNodeWidgets(GUI_NODE* node);
void ShowPage(GUI_NODE* page, const GUI_NODE_DATA* focus);
GUI_NODE* GetLastShownPage();
// Forgets the pages of a front-end run that ended.
void ResetShownPage();
