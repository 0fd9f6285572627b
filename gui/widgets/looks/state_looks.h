// The looks that widgets share: which of the five states a widget shows now, the background image and
// the icon that a node's attributes give each state, and the font the node chooses for its text.
#pragma once

#include <array>
#include <cstdint>

#include "gui/framework/page_tree/page_tree.h"
#include "gui/framework/widget.h"

enum WIDGET_LOOK : uint32_t {
    LOOK_NORMAL = 0,
    LOOK_FOCUSED = 1,
    LOOK_HOVER = 2,
    LOOK_HOVER_FOCUSED = 3,
    LOOK_INACTIVE = 4,
    LOOK_COUNT = 5,
};

// An image of the resource files: a file GUID and an index, index 0 naming the file's own image.
struct LOOK_IMAGE {
    std::array<uint8_t, PROPERTY_VALUE_MAX> File{};
    uint16_t Index = 0;
    bool FileGiven = false;

    // A source was named: a file alone (index 0) or an index into a file.
    bool IsSet() const { return FileGiven || Index != 0; }
    void LoadInto(CElement* element) const;
};

// The first look that applies: inactive, hover, hover and focused, focused (or remembered), normal.
WIDGET_LOOK ChooseLook(const CContainer& widget, bool remembered);

class CStateLooks {
public:
    // Images named by index alone come from the front end's resource image file.
    CStateLooks();

    // Attribute ids of the looks, by WIDGET_LOOK; 0 where a look has none.
    static constexpr uint32_t BACKGROUND_FILE[LOOK_COUNT] = {313, 324, 326, 327, 0};
    static constexpr uint32_t BACKGROUND_INDEXED_FILE[LOOK_COUNT] = {367, 368, 370, 371, 0};
    static constexpr uint32_t BACKGROUND_INDEX[LOOK_COUNT] = {372, 373, 375, 376, 0};
    static constexpr uint32_t ICON_FILE[LOOK_COUNT] = {377, 378, 379, 380, 381};
    static constexpr uint32_t ICON_INDEX[LOOK_COUNT] = {382, 383, 384, 385, 386};
    static constexpr uint32_t TEXT_COLOUR[LOOK_COUNT] = {305, 314, 316, 317, 315};
    static constexpr uint32_t BACKGROUND_COLOUR[LOOK_COUNT] = {306, 336, 337, 338, 339};
    static constexpr uint32_t FONT_KEY = 309;

    // Takes the image and font attributes of a list; others are left to the widget.
    void Take(const GUI_PROPERTY* list);

    const LOOK_IMAGE& Background(WIDGET_LOOK look) const { return m_backgrounds[look]; }
    const LOOK_IMAGE& Icon(WIDGET_LOOK look) const { return m_icons[look]; }
    bool HasAnyIcon() const;
    void SetBackground(WIDGET_LOOK look, const LOOK_IMAGE& image) { m_backgrounds[look] = image; }
    // The node's font, or NULL for the default; the label keeps this pointer.
    const uint8_t* FontKey() const { return m_fontGiven ? m_fontKey.data() : nullptr; }

private:
    std::array<LOOK_IMAGE, LOOK_COUNT> m_backgrounds{};
    std::array<LOOK_IMAGE, LOOK_COUNT> m_icons{};
    std::array<uint8_t, PROPERTY_VALUE_MAX> m_fontKey{};
    bool m_fontGiven = false;
};
