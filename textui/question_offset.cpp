#include "textui/question_offset.h"

#include "engine/forms/ifr.h"
#include "engine/setup_data/records.h"
#include "engine/setup_data/setup_data.h"

#include <cstring>

UINT16 QuestionVariableOffset(const CONTROL_RECORD& control)
{
    const auto* opcode = reinterpret_cast<const UINT8*>(control.Opcode);
    constexpr size_t OFFSET_AT = offsetof(IFR_QUESTION_OP, Question.VarStoreInfo);
    if (!opcode || (opcode[1] & IFR_LENGTH_MASK) < OFFSET_AT + sizeof(UINT16) || !IsQuestionOpcode(opcode[0])) {
        return 0;
    }
    const VARIABLE_RECORD* variable = GetVariableRecord(control.VariableIndex);
    if (variable && (variable->Flags & VARIABLE_FLAG_NAME_VALUE) != 0) {
        return 0;
    }
    UINT16 offset;
    std::memcpy(&offset, opcode + OFFSET_AT, sizeof offset);
    return offset;
}
