// How a widget reports to its page: the page's handler gets the node's data record, an event code
// that it may change to answer the widget, and the event's argument or result (NULL for none).
#pragma once

#include <cstdint>

using GUI_COMMAND_HANDLER = void (*)(void* data, uint32_t* code, void* argument);
