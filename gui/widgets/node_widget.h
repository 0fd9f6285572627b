// What every widget of a page node shares on top of the framework's container: the attribute list
// that styles it, the command handler that reports to its page, and the content element into which
// the widgets of the node's children are put.
#pragma once

#include <cstdint>
#include <span>

#include "gui/framework/page_tree/page_tree.h"
#include "gui/framework/widget.h"
#include "gui/widgets/values/edit_data.h"

// Event codes that widgets send to their page's handler.
enum GUI_EVENT_CODE : uint32_t {
    GUI_EVENT_ROW_FOCUS = 3,
    GUI_EVENT_ACTIVATE = 9,
    GUI_EVENT_CANCEL = 13,
    GUI_EVENT_TICK = 23,
    GUI_EVENT_FOCUS_GAINED = 26,
    GUI_EVENT_FOCUS_LOST = 27,
    GUI_EVENT_HOVER_BEGINS = 28,
    GUI_EVENT_HOVER_ENDS = 29,
    GUI_EVENT_CONTENT_FOCUS = 30,
    GUI_EVENT_EDIT_STARTED = 31,
    GUI_EVENT_TEXT_CLICK = 32,
};

// Notifications between widgets beyond the framework's navigation codes.
constexpr uint32_t NOTIFY_CHILDREN_CHANGED = 3;
constexpr uint32_t NOTIFY_RELAYOUT = 0x10009;

// Attribute ids that the containers read.
enum GUI_ATTRIBUTE : uint32_t {
    ATTRIBUTE_X = 301,
    ATTRIBUTE_Y = 302,
    ATTRIBUTE_WIDTH = 303,
    ATTRIBUTE_HEIGHT = 304,
    ATTRIBUTE_TEXT_COLOUR = 305,
    ATTRIBUTE_BACKGROUND = 306,
    ATTRIBUTE_FONT_SIZE = 310,
    ATTRIBUTE_TEXT_VERTICAL_ALIGN = 312,
    ATTRIBUTE_TEXT_FOCUSED = 314,
    ATTRIBUTE_TEXT_INACTIVE = 315,
    ATTRIBUTE_TEXT_HOVER = 316,
    ATTRIBUTE_TEXT_HOVER_FOCUSED = 317,
    ATTRIBUTE_HORIZONTAL_MARGIN = 322,
    ATTRIBUTE_VERTICAL_MARGIN = 323,
    ATTRIBUTE_TEXT_HORIZONTAL_ALIGN = 328,
    ATTRIBUTE_ALPHA = 329,
    ATTRIBUTE_FIT_HEIGHT = 330,
    ATTRIBUTE_FIT_WIDTH = 331,
    ATTRIBUTE_FIT_BOTH = 332,
    ATTRIBUTE_FOCUSABLE = 335,
    ATTRIBUTE_BACKGROUND_FOCUSED = 336,
    ATTRIBUTE_BACKGROUND_HOVER = 337,
    ATTRIBUTE_BACKGROUND_HOVER_FOCUSED = 338,
    ATTRIBUTE_BACKGROUND_INACTIVE = 339,
    ATTRIBUTE_LEFT_PADDING = 342,
    ATTRIBUTE_TOP_PADDING = 343,
    ATTRIBUTE_HORIZONTAL_GAP = 344,
    ATTRIBUTE_LINE_GAP = 345,
    ATTRIBUTE_MINIMUM_HEIGHT = 402,
    ATTRIBUTE_ROW_LAYOUT_MODE = 407,
    ATTRIBUTE_DRAW_FILL = 393,
    ATTRIBUTE_DRAW_FRAME = 394,
    ATTRIBUTE_DRAW_SHADOW = 395,
    ATTRIBUTE_FRAME_NORMAL = 1000,
    ATTRIBUTE_FILL_NORMAL = 1005,
    ATTRIBUTE_START_OFFSET = 346,
    ATTRIBUTE_SPACING = 347,
    ATTRIBUTE_NAVIGATION_MODE = 353,
    ATTRIBUTE_PAGE_TICKS = 354,
    ATTRIBUTE_CLIP = 405,
};

// The class records by which containers are recognised while walking the element tree.
extern const CLASS_INFO PAGE_CONTAINER_CLASS;
extern const CLASS_INFO VERTICAL_LIST_CONTAINER_CLASS;
extern const CLASS_INFO HORIZONTAL_LIST_CONTAINER_CLASS;
extern const CLASS_INFO TREE_NODE_CONTAINER_CLASS;
extern const CLASS_INFO SETUP_PAGE_CONTAINER_CLASS;

class CNodeWidget : public CContainer {
public:
    // Every class first passes the whole list to its base, then acts on its own ids.
    void ApplyAttributes(const GUI_PROPERTY* list) override;
    // The value of a base attribute that classes read after the walk (305, 306, and those the base
    // keeps for subclasses); 0 when unset.
    uint32_t GetAttribute(uint32_t id) const;
    // Where the widgets of the node's children go; NULL when the class takes no children. This
    // replaces the framework's inner element for the classes that put children elsewhere.
    virtual CElement* GetContentElement() const { return nullptr; }
    CElement* GetChildContentElement() const override { return GetContentElement(); }
    virtual void Activate() {}

    // What the page binds to the widget of a node: its state, its value with the value's kind, and
    // what edits it. Each class takes what it shows; the rest is ignored.
    virtual void SetState(uint32_t state) { CContainer::SetState(state); }
    virtual void SetItems(std::span<const uint8_t>) {}
    virtual void SetValueKind(uint32_t) {}
    virtual void SetEditKind(uint32_t) {}
    virtual void SetOptionList(const WIDGET_OPTION_LIST&) {}
    virtual void SetEditLimits(const EDIT_LIMITS&) {}
    // What a setting row edits, as the rows give it: a one-of's options go to SetOptionList, the
    // limits of a number or a text to SetEditLimits.
    void SetEditData(const NODE_EDIT_DATA& data) override;

protected:
    explicit CNodeWidget(CElement* parent) : CContainer(parent) {}
    ~CNodeWidget() override = default;

    // The framework's inner element, placed at the margins.
    CElement* GetInnerElement() const { return CElementWidget::GetContentElement(); }

private:
    uint32_t m_textColour = 0;
    uint32_t m_backgroundColour = 0;
};

// Attribute lookups over a list.
const GUI_PROPERTY* FindProperty(const GUI_PROPERTY* list, uint32_t id);

// Design measures for a 1024 x 768 screen, truncated to whole pixels.
int32_t ScaleHorizontal(int32_t measure);
int32_t ScaleVertical(int32_t measure);

// The focus manager's query over its list (directions of FOCUS_DIRECTION); NULL when none.
CElement* FindFocusTarget(uint32_t direction);
// The last or first focusable element inside one element (itself included), preferring the element's
// remembered child.
CElement* FindLastFocusableIn(CElement* element);
CElement* FindFirstFocusableIn(CElement* element);
// The nearest ancestor of the element (from its parent upwards) that has a delegate.
CElement* FindDelegateAncestor(const CElement* element);
