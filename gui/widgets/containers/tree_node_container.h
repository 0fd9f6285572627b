// One node of a collapsible tree, as the setup tree map and the favourites use it: a title in a bar
// and, below it, the child nodes indented past an expander column. Left and Right collapse and
// expand, the arrow keys walk the visible nodes of the whole tree, Page Up and Page Down move a page
// within the enclosing list, and Enter or the icon at the bar's right end fires the node's command.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "gui/framework/text_label.h"
#include "gui/widgets/containers/tree_layout.h"
#include "gui/widgets/node_widget.h"

// Notifications from a page that collapse or expand the node they reach.
constexpr uint32_t NOTIFY_TREE_COLLAPSE = 0x900E;
constexpr uint32_t NOTIFY_TREE_EXPAND = 0x900F;

class CTreeNodeContainer : public CNodeWidget, private ITreeLayoutOwner {
public:
    static constexpr int32_t BAR_HEIGHT = 23;
    static constexpr int32_t EXPANDER_COLUMN = 20;
    static constexpr int32_t DEFAULT_FONT_SIZE = 20;
    static constexpr ARGB TITLE_COLOUR = 0xFFFFFFFF;
    static constexpr ARGB FOCUS_BAR = 0x55FFFFFF;
    static constexpr ARGB HOVER_BAR = 0x33FFFFFF;

    static constexpr uint32_t ATTRIBUTE_TITLE_HORIZONTAL_ALIGN = 312;
    static constexpr uint32_t ATTRIBUTE_TITLE_VERTICAL_ALIGN = 328;
    static constexpr uint32_t ATTRIBUTE_TITLE_X = 333;
    static constexpr uint32_t ATTRIBUTE_EXPANDABLE = 348;
    static constexpr uint32_t ATTRIBUTE_EXPANDED_IMAGE = 599;
    static constexpr uint32_t ATTRIBUTE_COLLAPSED_IMAGE = 600;
    static constexpr uint32_t ATTRIBUTE_ICON_IMAGE = 602;
    static constexpr uint32_t ATTRIBUTE_ICON_OVER_IMAGE = 603;

    static CTreeNodeContainer* Create(CElement* parent);

    void Draw(CCanvas& canvas) override;
    void ApplyAttributes(const GUI_PROPERTY* list) override;
    CElement* GetContentElement() const override { return m_children; }
    void SetItems(std::span<const uint8_t> value) override;
    void SetValueKind(uint32_t kind) override { m_valueKind = kind; }
    void SetState(uint32_t state) override;

    void OnClick(int32_t x, int32_t y, uint32_t buttons, CElement* target) override;
    void OnPointerAux(int32_t, int32_t, uint32_t, CElement*) override {}
    void OnPointerEnter(int32_t x, int32_t y, uint32_t buttons, CElement* target) override;
    void OnPointerLeave(int32_t x, int32_t y, uint32_t buttons, CElement* target) override;
    bool OnNavigate(uint32_t action) override;
    void OnFocus() override;
    void OnBlur() override;
    void OnWidthChanged() override;
    void OnHeightChanged() override;
    void OnNotify(uint32_t code) override;

    void Collapse();
    void Expand();
    bool IsExpanded() const { return m_expanded; }
    bool IsExpandable() const { return m_expandable; }
    bool IsHiddenByState() const { return m_hiddenByState; }
    const std::u16string& GetTitleText() const { return m_titleText; }
    // The visible node before or after this one in the whole tree; NULL at the ends.
    CTreeNodeContainer* PreviousVisible() const;
    CTreeNodeContainer* NextVisible() const;

    // The tree node behind an element, or NULL for any other element.
    static CTreeNodeContainer* FromElement(const CElement* element);

private:
    explicit CTreeNodeContainer(CElement* parent);
    ~CTreeNodeContainer() override;

    void OnTreeLaidOut() override;
    void ShowChildren(bool shown);
    void Fire();
    void MoveFocus(CTreeNodeContainer* node);
    void Page(bool down);
    CTreeNodeContainer* ParentNode() const;
    CTreeNodeContainer* LastVisibleInside() const;
    static CTreeNodeContainer* FirstQualifyingFrom(CElement* element);
    static bool Qualifies(const CTreeNodeContainer* node);
    bool FitsHeight() const;
    bool InIconHotArea(int32_t x, int32_t y) const;
    void DrawImage(CCanvas& canvas, uint16_t index, float x, float centreY) const;

    CElement* m_children = nullptr;
    CTextLabel* m_title = nullptr;
    CTreeLayout* m_layout = nullptr;
    std::u16string m_titleText;
    uint32_t m_valueKind = 0;
    bool m_expandable = false;
    bool m_expanded = false;
    bool m_hiddenByState = false;
    bool m_overIcon = false;
    uint16_t m_collapsedImage = 0;
    uint16_t m_expandedImage = 0;
    uint16_t m_iconImage = 0;
    uint16_t m_iconOverImage = 0;
    int32_t m_lastExtent = -1;
    bool m_fitsHeight = false;
};
