// The fonts of a front-end run: each loaded font file by the 16-byte key of its name, with the
// typeface made from its bytes. Labels pick a font by key; a key that is not here, or none, gives the
// first entry, and an empty table leaves text to the default typeface.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "gui/canvas/typeface.h"

constexpr size_t FONT_KEY_SIZE = 16;

struct FONT_ENTRY {
    uint8_t Key[FONT_KEY_SIZE] = {};
    std::unique_ptr<CTypeface> Typeface;
};

class CFontTable {
public:
    // Makes a typeface of the bytes (copied); false when they are not a font.
    bool Add(const uint8_t (&key)[FONT_KEY_SIZE], std::span<const uint8_t> bytes);
    // The typeface with this key, else the first one, else NULL.
    const CTypeface* Select(const uint8_t* key) const;
    size_t Count() const { return m_entries.size(); }
    void Clear() { m_entries.clear(); }

private:
    std::vector<FONT_ENTRY> m_entries;
};

CFontTable& GetFontTable();
