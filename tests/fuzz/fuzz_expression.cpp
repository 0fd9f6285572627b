// Arbitrary bytes as one condition: the evaluator must end with a status and stay inside them.
#include <cstddef>
#include <cstdint>

#include "engine/expressions/evaluator.h"
#include "fuzz_environment.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const UINT8> bytes(data, size);
    CFuzzEnvironment environment(bytes);
    CExpressionEvaluator evaluator(environment);
    EXPRESSION_OPERAND result;
    UINT64 length = 0;
    (void)evaluator.Evaluate(bytes, result, length); // any status will do; the sanitizers judge
    (void)GetConditionScopeLength(bytes);
    return 0;
}
