#include "gui/framework/front_end/blank_page.h"

#include <new>

namespace {

constexpr uint32_t BLANK_PAGE_ID = 0x1100;
// The page is taller than the design screen, as every full-screen page is.
constexpr uint32_t BLANK_PAGE_WIDTH = 1024;
constexpr uint32_t BLANK_PAGE_HEIGHT = 786;
constexpr uint32_t OPAQUE_BLACK = 0xFF000000;

enum BLANK_PAGE_ATTRIBUTE : uint32_t {
    ATTRIBUTE_X = 301,
    ATTRIBUTE_Y = 302,
    ATTRIBUTE_WIDTH = 303,
    ATTRIBUTE_HEIGHT = 304,
    ATTRIBUTE_BACKGROUND = 306,
};

constexpr STYLE_PROPERTY StyleEntry(uint32_t attribute, uint32_t value)
{
    return {BLANK_PAGE_ID,
            attribute,
            {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
             static_cast<uint8_t>(value >> 24)}};
}

constexpr STYLE_PROPERTY BLANK_PAGE_STYLE[] = {
    StyleEntry(ATTRIBUTE_X, 0),
    StyleEntry(ATTRIBUTE_Y, 0),
    StyleEntry(ATTRIBUTE_WIDTH, BLANK_PAGE_WIDTH),
    StyleEntry(ATTRIBUTE_HEIGHT, BLANK_PAGE_HEIGHT),
    StyleEntry(ATTRIBUTE_BACKGROUND, OPAQUE_BLACK),
    {BLANK_PAGE_ID, 0, {}},
    {0, 0, {}},
};

GUI_NODE MakeBlankPageNode()
{
    GUI_NODE node;
    node.Type = NODE_PAGE;
    node.Id = BLANK_PAGE_ID;
    node.UpdateLevel = UPDATE_RELOAD;
    return node;
}

} // namespace

GUI_NODE gBlankPage = MakeBlankPageNode();

bool PrepareBlankPage()
{
    ReleaseBlankPage();
    gBlankPage.Data = new (std::nothrow) GUI_NODE_DATA{};
    if (gBlankPage.Data == nullptr) {
        return false;
    }
    gBlankPage.Data->Class = NODE_CLASS_TEMPLATE_ROW;
    ApplyStyleTable(&gBlankPage, BLANK_PAGE_STYLE);
    return true;
}

void ReleaseBlankPage()
{
    DestroyNodeWidgets(&gBlankPage);
    FreePropertyList(&gBlankPage.Properties);
    delete gBlankPage.Data;
    gBlankPage.Data = nullptr;
}
