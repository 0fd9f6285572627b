// Arbitrary bytes as a forms package: a package that passes the check is parsed into tables,
// and every control's state is evaluated, which runs the READ and WRITE expressions of
// questions on standard FORM_MAP forms over a small store.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/forms/conditions.h"
#include "engine/forms/form_parse.h"
#include "engine/forms/ifr_package.h"

namespace {

class CFuzzStore : public CQuestionValueSource, public CFormParseHost {
public:
    std::vector<UINT8> Bytes = std::vector<UINT8>(64, 0);

    EFI_STATUS ReadValue(UINT32, UINTN offset, UINTN size, void* buffer) override
    {
        std::memset(buffer, 0, size);
        for (UINTN i = 0; i < size && offset + i < Bytes.size(); ++i) {
            static_cast<UINT8*>(buffer)[i] = Bytes[offset + i];
        }
        return EFI_SUCCESS;
    }
    EFI_STATUS WriteValue(UINT32, UINTN offset, UINTN size, const void* buffer) override
    {
        if (offset > Bytes.size() || size > Bytes.size() - offset) {
            return EFI_INVALID_PARAMETER;
        }
        std::memcpy(Bytes.data() + offset, buffer, size);
        return EFI_SUCCESS;
    }
    bool GetString(UINT64, EFI_STRING_ID, std::u16string&) override { return false; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const UINT8> package(data, size);
    if (EFI_ERROR(ValidateFormsPackage(package))) {
        return 0;
    }
    const size_t length = (size_t(data[0]) | size_t(data[1]) << 8 | size_t(data[2]) << 16);
    CFormTables tables;
    CFuzzStore store;
    FORMSET_PARSE_INPUT input;
    input.Package = package.first(length);
    input.HiiHandle = 1;
    if (EFI_ERROR(ParseFormControls(tables, store, input))) {
        return 0;
    }
    CConditionEvaluator conditions(tables, store);
    for (UINT16 page = 0; page < tables.PageCount(); ++page) {
        for (UINT32 offset : tables.Page(page)->Controls) {
            (void)conditions.EvaluateControlCondition(offset);
        }
    }
    return 0;
}
