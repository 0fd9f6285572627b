// The special actions that setup items bound to the special-action variable run: the flash utility
// and the exit form's questions.
#pragma once

#include <cstdint>

// Runs the action of that id, the first row of the table that has it; an unknown id does nothing.
// False when no row has it.
bool RunSpecialAction(uint32_t id);
