#include "gui/framework/font_table.h"

#include <cstring>

bool CFontTable::Add(const uint8_t (&key)[FONT_KEY_SIZE], std::span<const uint8_t> bytes)
{
    FONT_ENTRY entry;
    entry.Typeface = CTypeface::CreateFromMemory(bytes);
    if (entry.Typeface == nullptr) {
        return false;
    }
    std::memcpy(entry.Key, key, FONT_KEY_SIZE);
    m_entries.push_back(std::move(entry));
    return true;
}

const CTypeface* CFontTable::Select(const uint8_t* key) const
{
    if (m_entries.empty()) {
        return nullptr;
    }
    if (key != nullptr) {
        for (const FONT_ENTRY& entry : m_entries) {
            if (std::memcmp(entry.Key, key, FONT_KEY_SIZE) == 0) {
                return entry.Typeface.get();
            }
        }
    }
    return m_entries.front().Typeface.get();
}

CFontTable& GetFontTable()
{
    static CFontTable table;
    return table;
}
