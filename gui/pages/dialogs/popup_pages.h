// What the popup pages share: a page built from a fresh copy of its layout records and taken down
// again, a node found by its tag, a list filled with one button per entry, and the style runs of
// the screen-wide root, the dimmed backdrop behind a popup and the band that it stands on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "gui/framework/page_tree/page_tree.h"
#include "gui/pages/page_builder.h"
#include "gui/pages/palette.h"
#include "gui/widgets/leaves/button.h"

inline constexpr uint32_t POPUP_WHITE = 0xFFFFFFFF;
inline constexpr uint32_t POPUP_BLACK = 0xFF000000;
inline constexpr uint32_t POPUP_BAND = 0xFF2B2C2D;
inline constexpr uint32_t POPUP_BACKDROP_ALPHA = 70;

// The root's place: the whole 1024 x 768 screen (the run is left open for the root's own styles).
#define POPUP_SCREEN_STYLE(id)                                                                                         \
    Style(id, ATTRIBUTE_X, 0), Style(id, ATTRIBUTE_Y, 0), Style(id, ATTRIBUTE_WIDTH, 1024),                            \
        Style(id, ATTRIBUTE_HEIGHT, 768)
// The backdrop: the screen, dimmed.
#define POPUP_BACKDROP_STYLE(id)                                                                                       \
    POPUP_SCREEN_STYLE(id), Style(id, ATTRIBUTE_BACKGROUND, POPUP_BLACK),                                              \
        Style(id, ATTRIBUTE_ALPHA, POPUP_BACKDROP_ALPHA), EndRun(id)
// The band across the screen that holds the popup, y and height in design pixels.
#define POPUP_BAND_STYLE(id, y, height)                                                                                \
    Style(id, ATTRIBUTE_X, 0), Style(id, ATTRIBUTE_Y, y), Style(id, ATTRIBUTE_WIDTH, 1024),                            \
        Style(id, ATTRIBUTE_HEIGHT, height), Style(id, ATTRIBUTE_BACKGROUND, POPUP_BAND), EndRun(id)
// A button of a popup's button row, at x, width x height.
#define POPUP_BUTTON_STYLE(id, x, width, height)                                                                       \
    Style(id, ATTRIBUTE_X, x), Style(id, ATTRIBUTE_Y, 0), Style(id, ATTRIBUTE_WIDTH, width),                           \
        Style(id, CButton::ATTRIBUTE_BUTTON_WIDTH, width), Style(id, ATTRIBUTE_HEIGHT, height),                        \
        Style(id, ATTRIBUTE_FONT_SIZE, 16), Style(id, ATTRIBUTE_TEXT_COLOUR, POPUP_WHITE),                             \
        Style(id, ATTRIBUTE_BACKGROUND, PALETTE_CONTROL), Style(id, ATTRIBUTE_BACKGROUND_FOCUSED, PALETTE_ACCENT),     \
        Style(id, ATTRIBUTE_TEXT_FOCUSED, PALETTE_BACKDROP), EndRun(id)

// Copies the page's records over the working ones (the build writes into them) and builds the page
// with its root's handler; NULL when it could not be built.
GUI_NODE* BuildPopupPage(std::span<LAYOUT_RECORD> records, std::span<const LAYOUT_RECORD> source,
                         std::span<const SPECIAL_TAG> kinds, uint32_t rootKind, const STYLE_PROPERTY* styles);

// Takes the page's widgets and nodes down; the page is NULL afterwards.
void ReleasePopupPage(GUI_NODE*& page);

// One button of the id, row kind and style under the list for each of count entries; the button's
// command is choose, and its extra word the entry's index. False when memory ran out.
bool AppendEntryButtons(GUI_NODE* list, size_t count, NODE_HANDLER choose, uint32_t rowKind, uint32_t id,
                        const STYLE_PROPERTY* style);
