// The READ and WRITE expressions of questions on standard FORM_MAP forms: a small postfix
// machine over constants, the question's own value, GET and SET on the forms' varstores,
// comparisons, logic, arithmetic, CONDITIONAL and MAP. A READ that yields a value becomes the
// question's value; a WRITE is run for its SET operations.
#pragma once

#include "engine/forms/conditions.h"

// Runs the storage expressions in the question's scope (READ, WRITE, and the VALUE of a
// DEFAULT). A failing expression changes nothing.
void RunStorageExpressions(const CFormTables& tables, CQuestionValueSource& source, const CONTROL_RECORD& control);

// Evaluates the expression inside the scope that opens at the given READ, WRITE or VALUE
// opcode; the result is undefined when the expression fails or leaves no value.
EXPRESSION_OPERAND EvaluateStorageExpression(const CFormTables& tables, CQuestionValueSource& source,
                                             const CONTROL_RECORD& control, const UINT8* scope);
