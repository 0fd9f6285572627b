// The row that holds one setting on a page: the prompt and the control that edits the value, laid
// out in a flow, under a highlight bar that shows focus and hover. The row moves the focus between
// its own controls when its layout mode asks for it, and tells its handler when it gains or loses
// the focus (the page shows the setting's help meanwhile).
#pragma once

#include "gui/framework/animation.h"
#include "gui/widgets/containers/flow_layout.h"
#include "gui/widgets/looks/state_looks.h"
#include "gui/widgets/node_widget.h"

enum ROW_LAYOUT_MODE : uint32_t {
    ROW_PASSES_KEYS = 0,
    ROW_TABS_BETWEEN_CONTROLS = 1,
    ROW_FROM_THE_RIGHT = 3,
};

class CSettingRowContainer : public CNodeWidget {
public:
    // The bar leaves this much of the row above and below it.
    static constexpr int32_t HIGHLIGHT_INSET = 3;
    static constexpr int32_t SMALLEST_HIGHLIGHTED_HEIGHT = 6;

    static CSettingRowContainer* Create(CElement* parent);

    void ApplyAttributes(const GUI_PROPERTY* list) override;
    CElement* GetContentElement() const override { return m_content; }
    bool OnNavigate(uint32_t) override { return false; }
    void OnNotify(uint32_t code) override;
    void OnYChanged() override;
    void OnWidthChanged() override;
    void OnHeightChanged() override;
    void SetState(uint32_t state) override;

    CElement* GetHighlight() const { return m_highlight; }
    CFlowLayout* GetLayout() const { return m_layout; }

private:
    class CFitWatch : public CRepaintCallback {
    public:
        explicit CFitWatch(CSettingRowContainer* owner) : m_owner(owner) {}
        void OnRepaint() override
        {
            if (m_owner != nullptr) {
                m_owner->OnHeightChanged();
            }
        }
        CSettingRowContainer* m_owner;
    };

    explicit CSettingRowContainer(CElement* parent);
    ~CSettingRowContainer() override;

    bool ContentFitsHeight() const;
    void MoveFocus(bool forward);
    // The focus image when the node gives one, else the colour on the highlight (0 keeps it).
    void ShowHighlight(ARGB colour);
    void HideHighlight();
    void RelayoutParent();

    // Owned by the element tree.
    CElement* m_highlight = nullptr;
    CElement* m_content = nullptr;
    CFlowLayout* m_layout = nullptr;
    CFitWatch* m_fitWatch = nullptr;
    int32_t m_lastContentHeight = -1;
    uint32_t m_layoutMode = ROW_PASSES_KEYS;
    CStateLooks m_looks;
    bool m_rowHovered = false;
    bool m_rowFocused = false;
};
