// A short attribute list built in code: widgets that style their own child widgets (the rows of a
// list, the button of a combo box) pass their colours on through it.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "gui/framework/page_tree/page_tree.h"

class CPropertyList {
public:
    CPropertyList& Set(uint32_t id, uint32_t value)
    {
        GUI_PROPERTY entry;
        entry.Id = id;
        entry.Size = sizeof(value);
        std::memcpy(entry.Value, &value, sizeof(value));
        m_entries.push_back(entry);
        return *this;
    }
    CPropertyList& SetBytes(uint32_t id, const uint8_t* bytes, uint16_t size)
    {
        GUI_PROPERTY entry;
        entry.Id = id;
        entry.Size = size <= PROPERTY_VALUE_MAX ? size : PROPERTY_VALUE_MAX;
        std::memcpy(entry.Value, bytes, entry.Size);
        m_entries.push_back(entry);
        return *this;
    }
    // The entries linked in order; valid until the next Set.
    const GUI_PROPERTY* List()
    {
        for (size_t i = 0; i + 1 < m_entries.size(); ++i) {
            m_entries[i].Next = &m_entries[i + 1];
        }
        if (!m_entries.empty()) {
            m_entries.back().Next = nullptr;
        }
        return m_entries.empty() ? nullptr : m_entries.data();
    }
    bool Empty() const { return m_entries.empty(); }

private:
    std::vector<GUI_PROPERTY> m_entries;
};
