// The rule that separates blocks of a page or popup: a line two pixels thick across its width,
// centred vertically, in its text colour (white when it has none).
#pragma once

#include "gui/framework/overlays.h"
#include "gui/widgets/node_widget.h"

class CHorizontalRule : public CNodeWidget {
public:
    static constexpr int32_t LINE_THICKNESS = 2;
    static constexpr ARGB DEFAULT_COLOUR = 0xFFFFFFFF;

    static CHorizontalRule* Create(CElement* parent);

    void ApplyAttributes(const GUI_PROPERTY* list) override;
    CElement* GetContentElement() const override { return m_line != nullptr ? m_line->GetElement() : nullptr; }
    void OnXChanged() override;
    void OnYChanged() override;
    void OnWidthChanged() override;
    void OnHeightChanged() override;
    void SetState(uint32_t state) override;

private:
    explicit CHorizontalRule(CElement* parent);
    ~CHorizontalRule() override = default;

    CEdgeIndicator* m_line = nullptr;
};
