#include "gui/widgets/looks/state_looks.h"

#include <algorithm>
#include <cstring>

namespace {

void CopyFile(std::array<uint8_t, PROPERTY_VALUE_MAX>& file, const GUI_PROPERTY& p)
{
    file.fill(0);
    std::memcpy(file.data(), p.Value, std::min<size_t>(p.Size, file.size()));
}

bool IsIn(const uint32_t (&ids)[LOOK_COUNT], uint32_t id, WIDGET_LOOK& look)
{
    for (uint32_t i = 0; i < LOOK_COUNT; ++i) {
        if (ids[i] != 0 && ids[i] == id) {
            look = static_cast<WIDGET_LOOK>(i);
            return true;
        }
    }
    return false;
}

} // namespace

void LOOK_IMAGE::LoadInto(CElement* element) const
{
    element->SetDrawImage(true);
    element->LoadImage(File.data(), Index);
}

WIDGET_LOOK ChooseLook(const CContainer& widget, bool remembered)
{
    if (widget.GetState() == STATE_INACTIVE) {
        return LOOK_INACTIVE;
    }
    if (widget.IsHovered() && !widget.IsFocused()) {
        return LOOK_HOVER;
    }
    if (widget.IsHovered()) {
        return LOOK_HOVER_FOCUSED;
    }
    if (widget.IsFocused() || remembered) {
        return LOOK_FOCUSED;
    }
    return LOOK_NORMAL;
}

CStateLooks::CStateLooks()
{
    for (auto* images : {&m_backgrounds, &m_icons}) {
        for (LOOK_IMAGE& image : *images) {
            std::memcpy(image.File.data(), RESOURCE_IMAGE_FILE_GUID, sizeof(RESOURCE_IMAGE_FILE_GUID));
        }
    }
}

void CStateLooks::Take(const GUI_PROPERTY* list)
{
    for (const GUI_PROPERTY* p = list; p != nullptr; p = p->Next) {
        WIDGET_LOOK look = LOOK_NORMAL;
        if (p->Id == FONT_KEY) {
            CopyFile(m_fontKey, *p);
            m_fontGiven = true;
        } else if (IsIn(BACKGROUND_FILE, p->Id, look)) {
            // A file named alone is the file's own image.
            CopyFile(m_backgrounds[look].File, *p);
            m_backgrounds[look].FileGiven = true;
            m_backgrounds[look].Index = 0;
        } else if (IsIn(BACKGROUND_INDEXED_FILE, p->Id, look)) {
            CopyFile(m_backgrounds[look].File, *p);
        } else if (IsIn(BACKGROUND_INDEX, p->Id, look)) {
            m_backgrounds[look].Index = p->ReadUint16();
        } else if (IsIn(ICON_FILE, p->Id, look)) {
            CopyFile(m_icons[look].File, *p);
        } else if (IsIn(ICON_INDEX, p->Id, look)) {
            m_icons[look].Index = p->ReadUint16();
        }
    }
}

bool CStateLooks::HasAnyIcon() const
{
    return std::any_of(m_icons.begin(), m_icons.end(), [](const LOOK_IMAGE& icon) { return icon.Index != 0; });
}
