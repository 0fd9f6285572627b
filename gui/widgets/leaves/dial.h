// A round gauge for a number from 0 to 900: a face with tick marks and number labels on a circle, two
// needles turned to the value's angle, and the value as text near the centre.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "gui/framework/text_label.h"
#include "gui/widgets/node_widget.h"

class CDial : public CNodeWidget {
public:
    static constexpr float SCALE_MAXIMUM = 900.0F;
    static constexpr float MAJOR_STEP = 30.0F;
    static constexpr float MINOR_STEP = 6.0F;
    static constexpr float MAJOR_WIDTH = 3.0F;
    static constexpr float MAJOR_LENGTH = 8.0F;
    static constexpr ARGB MAJOR_COLOUR = 0xFFD06515;
    static constexpr float MINOR_WIDTH = 2.0F;
    static constexpr float MINOR_LENGTH = 5.0F;
    static constexpr ARGB MINOR_COLOUR = 0xFF404040;
    static constexpr float LABEL_SIZE = 10.0F;
    static constexpr ARGB LABEL_COLOUR = 0xFF404040;
    static constexpr float RING = 0.8F;
    static constexpr int32_t NEEDLE_PIVOT = 100;
    static constexpr float LABEL_PLACE = 0.57F;

    static constexpr uint32_t ATTRIBUTE_FACE = 514;
    static constexpr uint32_t ATTRIBUTE_NEEDLE = 515;
    static constexpr uint32_t ATTRIBUTE_SECOND_NEEDLE = 516;
    static constexpr uint32_t ATTRIBUTE_START_ANGLE = 517;
    static constexpr uint32_t ATTRIBUTE_END_ANGLE = 518;
    // The face's and the second needle's image-file GUIDs: the dial keeps no such files and only
    // switches its own element's image display on.
    static constexpr uint32_t ATTRIBUTE_FACE_FILE = 559;
    static constexpr uint32_t ATTRIBUTE_SECOND_NEEDLE_FILE = 562;

    static CDial* Create(CElement* parent);

    void Draw(CCanvas& canvas) override;
    void ApplyAttributes(const GUI_PROPERTY* list) override;
    CElement* GetContentElement() const override { return GetElement(); }
    void SetItems(std::span<const uint8_t> value) override;
    void SetValueKind(uint32_t kind) override { m_valueKind = kind; }
    void SetEditLimits(const EDIT_LIMITS& limits) override;
    void SetState(uint32_t state) override;
    void OnWidthChanged() override;
    void OnHeightChanged() override;

    // The needles' angle for a value: start + 90 + (end - start) x value / 900 degrees.
    int32_t NeedleAngle(uint32_t value) const;
    // The labels of the major ticks, in order; the first (0) shows no digits.
    std::u16string TickLabel(int32_t index) const;
    bool ShowsTickLabel(float angle) const;
    CElement* GetNeedle() const { return m_needle; }
    const std::u16string& GetValueText() const { return m_valueText; }

private:
    explicit CDial(CElement* parent);
    ~CDial() override = default;

    CElement* m_needle = nullptr;
    CElement* m_secondNeedle = nullptr;
    CTextLabel* m_label = nullptr;
    std::u16string m_valueText = u"0";
    uint32_t m_valueKind = 0;
    uint8_t m_displayFlag = 0;
    int32_t m_startAngle = 0;
    int32_t m_endAngle = 0;
};
