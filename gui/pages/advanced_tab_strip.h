// The tab strip of the advanced mode: the tabs stand side by side, Left and Right move between them
// from the tab of the form shown, and a bar in the accent colour marks that tab. Down leaves the
// strip for the form's first row.
#pragma once

#include "gui/widgets/containers/stack_layout.h"
#include "gui/widgets/node_widget.h"

class CAdvancedTabStrip : public CNodeWidget {
public:
    static constexpr int32_t MARK_HEIGHT = 3;
    static constexpr int32_t MARK_INSET = 20;

    static CAdvancedTabStrip* Create(CElement* parent);

    void ApplyAttributes(const GUI_PROPERTY* list) override;
    CElement* GetContentElement() const override { return m_content; }
    bool OnNavigate(uint32_t action) override;
    void OnNotify(uint32_t code) override;
    void OnWidthChanged() override;
    void OnHeightChanged() override;

    CElement* GetChosenTab() const { return m_content != nullptr ? m_content->GetFocusedChild() : nullptr; }
    // Marks the tab as the one whose form is shown, without giving it the focus.
    void ChooseTab(CElement* tab);

private:
    explicit CAdvancedTabStrip(CElement* parent);
    ~CAdvancedTabStrip() override = default;

    bool Step(bool forward);
    void PlaceMark();

    // Owned by the element tree.
    CElement* m_content = nullptr;
    CElement* m_mark = nullptr;
    CStackLayout* m_layout = nullptr;
};
