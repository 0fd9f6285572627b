// The advanced mode's frame: header, tab strip, page area, help and monitor panels and bottom bar,
// as a layout table and a style table for the template build.
#pragma once

#include "gui/pages/page_builder.h"

constexpr uint32_t ADVANCED_ROOT_TAG = 0x7000;
constexpr uint32_t ADVANCED_LOGO_TAG = 0x7004;
constexpr uint32_t ADVANCED_TAB_STRIP_ID = 0x7818;
constexpr uint32_t ADVANCED_PAGE_LIST_ID = 0x781B;
constexpr uint32_t ADVANCED_HELP_ID = 0x7821;

extern GUI_NODE* gAdvancedRootNode;

// The root's template; its record table is the page's own copy, edited by the build.
PAGE_TEMPLATE AdvancedRootTemplate();
// The root's style table, which the panels built under it take too.
const STYLE_PROPERTY* AdvancedRootStyles();
