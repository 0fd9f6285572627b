// Where a question of the engine's tables keeps its value in its variable.
#pragma once

#include "uefi.h"

struct CONTROL_RECORD;

// The question's offset: from its opcode in a buffer store, 0 in a name/value store or for a
// record without a question opcode.
UINT16 QuestionVariableOffset(const CONTROL_RECORD& control);
