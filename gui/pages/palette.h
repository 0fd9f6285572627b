// The front end's palette and the helpers that write style tables with it.
#pragma once

#include <cstdint>

#include "gui/framework/page_tree/page_tree.h"

constexpr uint32_t PALETTE_BACKDROP = 0xFF0D1116;
constexpr uint32_t PALETTE_PANEL = 0xFF161B21;
constexpr uint32_t PALETTE_CONTROL = 0xFF20272F;
constexpr uint32_t PALETTE_RULE = 0xFF2F3842;
constexpr uint32_t PALETTE_TEXT = 0xFFF2F5F7;
constexpr uint32_t PALETTE_SECONDARY_TEXT = 0xFF9FA0A0;
constexpr uint32_t PALETTE_UNAVAILABLE_TEXT = 0xFF5D6670;
constexpr uint32_t PALETTE_ACCENT = 0xFF1CECFE;
constexpr uint32_t PALETTE_WARNING = 0xFFF08040;
constexpr uint32_t PALETTE_DANGER = 0xFFFF0037;
constexpr uint32_t PALETTE_GOOD = 0xFF6CE55A;

// One style entry holding a 32-bit value, little-endian as the property lists read it.
constexpr STYLE_PROPERTY Style(uint32_t nodeId, uint32_t attribute, uint32_t value)
{
    STYLE_PROPERTY entry{nodeId, attribute, {}};
    for (int i = 0; i < 4; ++i) {
        entry.Value[i] = static_cast<uint8_t>(value >> (8 * i));
    }
    return entry;
}

// The entry that ends one node's run.
constexpr STYLE_PROPERTY EndRun(uint32_t nodeId)
{
    return STYLE_PROPERTY{nodeId, 0, {}};
}
