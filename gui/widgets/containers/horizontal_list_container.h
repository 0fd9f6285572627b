// A row of children that scrolls sideways, such as a strip of tabs or buttons. Left and Right move
// the focus along the row and bring the focused child into view, wrapping at the ends unless told
// not to; a row of tabs can activate the child that takes the focus.
#pragma once

#include <cstdint>

#include "gui/widgets/containers/list_scroller.h"
#include "gui/widgets/containers/stack_layout.h"
#include "gui/widgets/node_widget.h"

class CHorizontalListContainer : public CNodeWidget {
public:
    static constexpr uint32_t ATTRIBUTE_ACTIVATE_ON_MOVE = 388;
    static constexpr uint32_t ATTRIBUTE_NO_WRAP = 400;

    static CHorizontalListContainer* Create(CElement* parent);

    void ApplyAttributes(const GUI_PROPERTY* list) override;
    CElement* GetContentElement() const override { return m_content; }
    bool OnNavigate(uint32_t action) override;
    void OnNotify(uint32_t code) override;
    void OnWidthChanged() override;
    void OnHeightChanged() override;

    CStackLayout* GetLayout() const { return m_layout; }

private:
    explicit CHorizontalListContainer(CElement* parent);
    ~CHorizontalListContainer() override = default;

    bool Step(bool forward);
    bool JumpToEnd(bool end);
    void FocusTarget(CElement* target);
    void RememberFocus();
    bool LiesInContent(const CElement* element) const;

    CListScroller* m_scroller = nullptr;
    CElement* m_content = nullptr;
    CStackLayout* m_layout = nullptr;
    int32_t m_spacing = 0;
    bool m_activateOnMove = false;
    bool m_noWrap = false;
};
