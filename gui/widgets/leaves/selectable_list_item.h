// A list item that stands on a page by itself: it takes the keyboard focus, draws the widget box,
// and Enter or a click reports it to its handler.
#pragma once

#include "gui/widgets/leaves/list_item.h"

class CSelectableListItem : public CListItem {
public:
    // As wide as the parent element.
    static CSelectableListItem* Create(CElement* parent);

    void Draw(CCanvas& canvas) override { CElementWidget::Draw(canvas); }
    bool OnNavigate(uint32_t action) override;
    void OnFocus() override;

private:
    // Reports the item's activation to its handler.
    class CReporter : public IListItemListener {
    public:
        explicit CReporter(CSelectableListItem* owner) : m_owner(owner) {}
        void AddRef() override { ++m_referenceCount; }
        void Release() override
        {
            if (--m_referenceCount == 0) {
                delete this;
            }
        }
        void Activate(uint32_t index) override;
        CSelectableListItem* m_owner;

    private:
        virtual ~CReporter() = default;
        int32_t m_referenceCount = 1;
    };

    CSelectableListItem(CElement* parent, int32_t width) : CListItem(parent, width) {}
    ~CSelectableListItem() override;

    CReporter* m_reporter = nullptr;
};
