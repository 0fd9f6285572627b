#include "engine/forms/opcode_access.h"

#include <gtest/gtest.h>
#include <vector>

#include "engine/forms/form_parse.h"

namespace {

using BYTES = std::vector<UINT8>;

class CNoValues : public CQuestionValueSource {
public:
    EFI_STATUS ReadValue(UINT32, UINTN, UINTN size, void* buffer) override
    {
        std::fill_n(static_cast<UINT8*>(buffer), size, 0);
        return EFI_SUCCESS;
    }
    bool GetString(UINT64, EFI_STRING_ID, std::u16string&) override { return false; }
};

TEST(OpcodeAccess, LimitsInTheWidthOfTheSizeFlags)
{
    // NUMERIC, 4 bytes: minimum 10, maximum 1000, step 5.
    const BYTES numeric = {IFR_NUMERIC, 26, 1, 0, 2, 0,    0,    0, 0, 0, 0, 0, 0,
                           2,           10, 0, 0, 0, 0xE8, 0x03, 0, 0, 5, 0, 0, 0};
    EXPECT_EQ(GetNumericMin(numeric.data()), 10u);
    EXPECT_EQ(GetNumericMax(numeric.data()), 1000u);
    EXPECT_EQ(GetNumericStep(numeric.data()), 5u);
    EXPECT_EQ(GetQuestionWidth(numeric.data()), 4);
    const BYTES text = {IFR_TEXT, 8, 7, 0, 9, 0, 0, 0};
    EXPECT_EQ(GetQuestionPrompt(text.data()), 0);
    EXPECT_EQ(GetQuestionHelp(text.data()), 9);
    // A NUMERIC too short for its limits reads them as 0.
    BYTES shortNumeric(numeric.begin(), numeric.begin() + 16);
    shortNumeric[1] = 16;
    EXPECT_EQ(GetNumericMax(shortNumeric.data()), 0u);
}

TEST(OpcodeAccess, HiddenOptionsLeaveTheList)
{
    // ONE_OF with options 1 (shown), 2 under SUPPRESS_IF TRUE, 3 under DISABLE_IF TRUE, 4 under
    // SUPPRESS_IF FALSE.
    BYTES p = {0, 0, 0, 0x02, IFR_FORM_SET, (23 + 16) | IFR_SCOPE_FLAG};
    const EFI_GUID setupClass = IFR_PLATFORM_SETUP_FORMSET_GUID;
    p.resize(p.size() + 16 + 2 + 2, 0);
    p.push_back(1);
    const UINT8* c = reinterpret_cast<const UINT8*>(&setupClass);
    p.insert(p.end(), c, c + 16);
    const BYTES body = {IFR_FORM,
                        6 | IFR_SCOPE_FLAG,
                        1,
                        0,
                        0,
                        0,
                        IFR_ONE_OF,
                        17 | IFR_SCOPE_FLAG,
                        0,
                        0,
                        0,
                        0,
                        1,
                        0,
                        0,
                        0,
                        0,
                        0,
                        0,
                        0,
                        0,
                        9,
                        1,
                        IFR_ONE_OF_OPTION,
                        7,
                        11,
                        0,
                        0,
                        0,
                        1,
                        IFR_SUPPRESS_IF,
                        2 | IFR_SCOPE_FLAG,
                        IFR_TRUE,
                        2,
                        IFR_ONE_OF_OPTION,
                        7,
                        12,
                        0,
                        0,
                        0,
                        2,
                        IFR_END,
                        2,
                        IFR_DISABLE_IF,
                        2 | IFR_SCOPE_FLAG,
                        IFR_TRUE,
                        2,
                        IFR_ONE_OF_OPTION,
                        7,
                        13,
                        0,
                        0,
                        0,
                        3,
                        IFR_END,
                        2,
                        IFR_SUPPRESS_IF,
                        2 | IFR_SCOPE_FLAG,
                        IFR_FALSE,
                        2,
                        IFR_ONE_OF_OPTION,
                        7,
                        14,
                        0,
                        0,
                        0,
                        4,
                        IFR_END,
                        2,
                        IFR_END,
                        2,
                        IFR_END,
                        2,
                        IFR_END,
                        2};
    p.insert(p.end(), body.begin(), body.end());
    p[0] = UINT8(p.size());
    CFormTables tables;
    class CHost : public CFormParseHost {
    public:
        bool GetString(UINT64, EFI_STRING_ID, std::u16string&) override { return false; }
    } host;
    FORMSET_PARSE_INPUT input;
    input.Package = p;
    input.HiiHandle = 1;
    ASSERT_EQ(ParseFormControls(tables, host, input), EFI_SUCCESS);
    const CONTROL_RECORD* oneOf = tables.FindQuestion(1, 1, 1);
    ASSERT_NE(oneOf, nullptr);
    CNoValues values;
    CConditionEvaluator conditions(tables, values);
    OPTION_LIST options;
    ASSERT_EQ(GetOneOfOptions(conditions, *oneOf, options), EFI_SUCCESS);
    EXPECT_EQ(options.Values, (std::vector<UINT64>{1, 4}));
    EXPECT_EQ(options.Strings, (std::vector<EFI_STRING_ID>{11, 14}));
}

} // namespace
