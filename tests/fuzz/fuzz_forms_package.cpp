// Arbitrary bytes as a forms package: a package that passes the check is walked opcode by
// opcode, and every condition in it is evaluated, as the parse and the page code do.
#include <cstddef>
#include <cstdint>

#include "engine/expressions/evaluator.h"
#include "engine/forms/ifr_package.h"
#include "fuzz_environment.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const UINT8> package(data, size);
    if (EFI_ERROR(ValidateFormsPackage(package))) {
        return 0;
    }
    const size_t length = (size_t(data[0]) | size_t(data[1]) << 8 | size_t(data[2]) << 16);
    CFuzzEnvironment environment(package.first(length));
    CExpressionEvaluator evaluator(environment);
    for (const UINT8* op = data + IFR_PACKAGE_HEADER_SIZE; op < data + length; op = IfrNext(op)) {
        if (IsConditionOpcode(IfrOpcode(op)) || IfrOpcode(op) == IFR_VALUE) {
            EXPRESSION_OPERAND result;
            UINT64 scope = 0;
            (void)evaluator.Evaluate(package.subspan(size_t(op - data), length - size_t(op - data)), result, scope);
        }
        if (IfrOpensScope(op)) {
            (void)IfrSkipScope(op);
        }
        (void)IfrReadGuid(op, 2);
        (void)IfrReadU64(op, 14);
    }
    return 0;
}
