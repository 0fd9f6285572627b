// The scrolling column of the setup pages: rows stack from top to bottom in a content element that
// scrolls inside the widget; the keyboard moves from row to row, pages by the visible height and
// jumps to the ends, and the list keeps the focused row in view.
#pragma once

#include "gui/widgets/containers/list_scroller.h"
#include "gui/widgets/containers/stack_layout.h"
#include "gui/widgets/node_widget.h"

// Scrolls to the end like End, but leaves the focus where it is.
constexpr uint32_t ACTION_REMEMBER_LAST = 25;

class CVerticalListContainer : public CNodeWidget {
public:
    static CVerticalListContainer* Create(CElement* parent);

    void ApplyAttributes(const GUI_PROPERTY* list) override;
    CElement* GetContentElement() const override { return m_content; }
    bool OnNavigate(uint32_t action) override;
    void OnNotify(uint32_t code) override;
    void OnWidthChanged() override;
    void OnHeightChanged() override;

    CListScroller* GetScroller() const { return m_scroller; }
    CStackLayout* GetLayout() const { return m_layout; }
    CElement* GetRememberedRow() const { return GetElement()->GetFocusedChild(); }

private:
    explicit CVerticalListContainer(CElement* parent);
    ~CVerticalListContainer() override = default;

    bool LiesInContent(const CElement* element) const;
    void ScrollToRow(CElement* row, int32_t margin, int32_t align);
    void FocusRow(CElement* row);
    void StepRow(bool down);
    void JumpToEnd(bool end, bool keepFocus);
    void PageDown();
    void PageUp();
    void FocusFirstInView();
    void ScrollFocusIntoView();
    void RememberFocus();
    void ReorderParent();

    // Owned by the element tree.
    CListScroller* m_scroller = nullptr;
    CElement* m_content = nullptr;
    CStackLayout* m_layout = nullptr;
    int32_t m_spacing = 0;
};
