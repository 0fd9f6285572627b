// The level bar: a white box with an orange bar inside whose length shows a value as a share of a
// maximum, such as the progress of a flash or a reading against its range.
#pragma once

#include <cstdint>
#include <span>

#include "gui/widgets/node_widget.h"

class CLevelBar : public CNodeWidget {
public:
    static constexpr ARGB BOX_COLOUR = 0xFFFFFFFF;
    static constexpr ARGB LEVEL_COLOUR = 0xFFF08040;
    // Without a maximum the value is a percentage.
    static constexpr int64_t DEFAULT_MAXIMUM = 100;
    static constexpr int32_t BAR_INSET = 1;

    static CLevelBar* Create(CElement* parent);

    void ApplyAttributes(const GUI_PROPERTY* list) override;
    // The level bar's own element: children go into the box itself.
    CElement* GetContentElement() const override { return GetElement(); }
    void SetValueKind(uint32_t kind) override { m_valueKind = kind; }
    // Reads the value's first signed 32-bit number; the caller keeps the value, which may be a live
    // cell that the bar must not own.
    void SetItems(std::span<const uint8_t> value, uint32_t maximum);
    // A value bound from a page: a percentage.
    void SetItems(std::span<const uint8_t> value) override { SetItems(value, 0); }
    void SetState(uint32_t state) override;
    void OnWidthChanged() override;
    void OnHeightChanged() override;

    CElement* GetBar() const { return m_bar; }

private:
    explicit CLevelBar(CElement* parent);
    ~CLevelBar() override = default;

    CElement* m_bar = nullptr;
    uint32_t m_valueKind = 0;
};
