// The options of a one-of as a scrolling column of rows. The list keeps two positions: the
// highlighted row, which the keys move, and the committed row, the setting's current option. Enter
// or a click on a row reports that row; Esc, or a click outside when asked, reports a cancel. It is
// the drop-down of the combo box and the list of the popup list.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "gui/widgets/containers/list_scroller.h"
#include "gui/widgets/containers/stack_layout.h"
#include "gui/widgets/leaves/list_item.h"
#include "gui/widgets/node_widget.h"

class CListBox : public CNodeWidget {
public:
    static constexpr int32_t PAGE_ROWS = 10;
    static constexpr int32_t LABEL_X = 10;
    static constexpr int32_t HEIGHT_EXTRA = 8;
    static constexpr int32_t BOX_INSET = 3;
    static constexpr ARGB BOX_FILL = 0xFF000000;
    static constexpr ARGB BOX_FRAME = 0xFFFFFFFF;

    static constexpr uint32_t ATTRIBUTE_CONTENT_FITS = 390;
    static constexpr uint32_t ATTRIBUTE_CANCEL_OUTSIDE = 408;
    // The list's own text and background colours: normal, focused, hovered.
    static constexpr uint32_t ATTRIBUTE_OWN_COLOURS = 1010;
    static constexpr uint32_t OWN_COLOURS = 6;
    // The rows' colours: text and background for normal, focused, hovered, hovered and focused.
    static constexpr uint32_t ATTRIBUTE_ROW_COLOURS = 1016;
    static constexpr uint32_t ROW_COLOURS = 8;

    static CListBox* Create(CElement* parent);

    void ApplyAttributes(const GUI_PROPERTY* list) override;
    CElement* GetContentElement() const override { return m_content; }
    // The committed row is the value's first 16-bit number.
    void SetItems(std::span<const uint8_t> value) override;
    void SetValueKind(uint32_t kind) override { m_valueKind = kind; }
    void SetEditKind(uint32_t kind) override { m_editKind = kind; }
    // Builds the rows: existing rows are reused in order and surplus ones removed.
    void SetOptionList(const WIDGET_OPTION_LIST& options) override;

    void OnClick(int32_t, int32_t, uint32_t, CElement*) override {}
    void OnPointerUpOutside(int32_t x, int32_t y, uint32_t buttons, CElement* target) override;
    bool OnNavigate(uint32_t action) override;
    void OnFocus() override;
    void OnBlur() override;
    void OnXChanged() override;
    void OnYChanged() override;
    void OnWidthChanged() override;
    void OnHeightChanged() override;

    int32_t GetCommitted() const { return m_committed; }
    int32_t GetHighlighted() const { return m_highlighted; }
    int32_t GetPageRows() const { return m_pageRows; }
    size_t GetRowCount() const { return m_rows.size(); }
    CListItem* GetRow(size_t index) const { return index < m_rows.size() ? m_rows[index] : nullptr; }
    // Whether the options end in a status marker that is not a row.
    bool IsMarkerCase() const { return m_markerCase; }
    // The highlight goes back to the committed row.
    void HighlightCommitted();
    // Whether the list gives its rows a focused text colour of its own.
    bool HasFocusedTextColour() const;
    void SetFontKey(const uint8_t* key);
    void SetFontSize(int32_t size) { m_fontSize = size; }
    void SetInactiveTextColour(ARGB colour) { m_inactiveText = colour; }
    void SetOwnColour(uint32_t slot, ARGB colour);
    void SetRowColour(uint32_t slot, ARGB colour);

private:
    // Reports the rows' activations; the rows hold it, and it forgets the list when the list dies.
    class CRowListener : public IListItemListener {
    public:
        explicit CRowListener(CListBox* owner) : m_owner(owner) {}
        void AddRef() override { ++m_referenceCount; }
        void Release() override
        {
            if (--m_referenceCount == 0) {
                delete this;
            }
        }
        void Activate(uint32_t index) override
        {
            if (m_owner != nullptr) {
                m_owner->OnRowActivated(index);
            }
        }
        CListBox* m_owner;

    private:
        virtual ~CRowListener() = default;
        int32_t m_referenceCount = 1;
    };

    explicit CListBox(CElement* parent);
    ~CListBox() override;

    CListItem* MakeRow(uint32_t index);
    void StyleRow(CListItem* row);
    void ShowRowText(CListItem* row, const OPTION_ENTRY& option);
    void RemoveSurplusRows(size_t count);
    void FitHeight();
    void PlaceScroller();
    void OnRowActivated(uint32_t index);
    void MoveHighlight(int32_t to);
    void BringIntoView(int32_t index, bool atEnd);
    void PageUp();
    void PageDown();
    void StepCommitted(bool forward);
    void SendCancel();
    int32_t LastRow() const { return static_cast<int32_t>(m_rows.size()) - 1; }
    ARGB OwnOrListColour(uint32_t rowSlot) const;

    CListScroller* m_scroller = nullptr;
    CElement* m_content = nullptr;
    CStackLayout* m_layout = nullptr;
    CRowListener* m_listener = nullptr;
    // Borrowed: each row lives in the content element.
    std::vector<CListItem*> m_rows;
    WIDGET_OPTION_LIST m_options;
    int32_t m_committed = 0;
    int32_t m_highlighted = 0;
    int32_t m_pageRows = PAGE_ROWS;
    uint32_t m_valueKind = 0;
    uint32_t m_editKind = 0;
    bool m_markerCase = false;
    bool m_cancelOnOutside = false;
    std::array<ARGB, OWN_COLOURS> m_ownColours{};
    std::array<ARGB, ROW_COLOURS> m_rowColours{};
    ARGB m_inactiveText = 0;
    int32_t m_fontSize = 0;
    std::array<uint8_t, PROPERTY_VALUE_MAX> m_fontKey{};
    bool m_fontGiven = false;
};
