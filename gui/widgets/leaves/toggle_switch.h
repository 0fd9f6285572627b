// The switch of a boolean setting: an image chosen by state and value, with optional side labels on
// its halves. Enter, or a click on the half that is not the current side, reports the opposite value;
// the switch shows it when the page gives the value back.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "gui/framework/text_label.h"
#include "gui/widgets/node_widget.h"

enum SWITCH_LABELS : uint32_t {
    SWITCH_NO_LABELS = 0,
    SWITCH_ON_OFF = 1,
    SWITCH_PWM_DC = 2,
};

// The image slots, in the order of the image-source attributes: each state has an image for on and
// one for off.
enum SWITCH_IMAGE : uint32_t {
    SWITCH_NORMAL_ON = 0,
    SWITCH_NORMAL_OFF = 1,
    SWITCH_INACTIVE_ON = 2,
    SWITCH_INACTIVE_OFF = 3,
    SWITCH_HOVER_ON = 4,
    SWITCH_HOVER_OFF = 5,
    SWITCH_FOCUSED_ON = 6,
    SWITCH_FOCUSED_OFF = 7,
    SWITCH_HOVER_FOCUSED_ON = 8,
    SWITCH_HOVER_FOCUSED_OFF = 9,
    SWITCH_IMAGES = 10,
};

// The event record of a switch's report: code 9, 0, then the new value.
struct SWITCH_EVENT {
    uint32_t Code;
    uint32_t Reserved;
    uint32_t Value;
};

class CToggleSwitch : public CNodeWidget {
public:
    static constexpr int32_t LABEL_FONT_SIZE = 14;
    static constexpr ARGB LABEL_COLOUR = 0xFFF2B700;
    static constexpr uint32_t ATTRIBUTE_LABELS = 398;
    static constexpr uint32_t ATTRIBUTE_FIRST_SOURCE = 501;
    static constexpr uint32_t ATTRIBUTE_FIRST_FILE = 539;
    static constexpr uint32_t ATTRIBUTE_FIRST_INDEX = 549;

    static CToggleSwitch* Create(CElement* parent);

    void ApplyAttributes(const GUI_PROPERTY* list) override;
    CElement* GetContentElement() const override { return m_track; }
    void Activate() override;
    void SetItems(std::span<const uint8_t> value) override;
    void SetState(uint32_t state) override;
    bool IsOn() const { return m_on; }

    void OnClick(int32_t x, int32_t y, uint32_t buttons, CElement* target) override;
    void OnPointerEnter(int32_t x, int32_t y, uint32_t buttons, CElement* target) override;
    void OnPointerLeave(int32_t x, int32_t y, uint32_t buttons, CElement* target) override;
    bool OnNavigate(uint32_t action) override;
    void OnFocus() override;
    void OnBlur() override;
    void OnXChanged() override;
    void OnYChanged() override;
    void OnWidthChanged() override;
    void OnHeightChanged() override;

    CTextLabel* GetSideLabel(bool right) const { return right ? m_right : m_left; }
    // The slot of the image the switch shows now, or SWITCH_IMAGES when no image applies.
    uint32_t ChooseImage() const;

private:
    explicit CToggleSwitch(CElement* parent);
    ~CToggleSwitch() override = default;

    struct IMAGE_SOURCE {
        bool Path = false;
        std::array<uint8_t, 16> File{};
        uint16_t Index = 0;
    };

    bool HasPath(uint32_t slot) const { return m_images[slot].Path; }
    bool HasImage(uint32_t slot) const { return m_images[slot].Path || m_images[slot].Index != 0; }
    void MakeSideTexts(bool upperCase);
    void ApplySwitchLooks();
    void ReportHover(uint32_t code, uint32_t argument);

    CElement* m_track = nullptr;
    CTextLabel* m_left = nullptr;
    CTextLabel* m_right = nullptr;
    std::u16string m_leftText;
    std::u16string m_rightText;
    uint32_t m_labels = SWITCH_ON_OFF;
    std::array<IMAGE_SOURCE, SWITCH_IMAGES> m_images{};
    bool m_on = false;
};
