#include "engine/forms/ifr_package.h"

#include <functional>
#include <gtest/gtest.h>
#include <vector>

#include "forms/sample_forms.h"
#include "ifr_test_support.h"

namespace {

std::vector<UINT8> SamplePackage()
{
    return std::vector<UINT8>(std::begin(SAMPLE_FORMS_PACKAGE), std::end(SAMPLE_FORMS_PACKAGE));
}

TEST(IfrPackage, CompiledPackagePasses)
{
    const std::vector<UINT8> package = SamplePackage();
    EXPECT_EQ(ValidateFormsPackage(package), EFI_SUCCESS);
}

struct DAMAGE_CASE {
    const char* Name;
    std::function<void(std::vector<UINT8>&)> Damage;
    EFI_STATUS Expected;
};

TEST(IfrPackage, DamagedPackagesAreRefused)
{
    const DAMAGE_CASE cases[] = {
        {"zero-length opcode", [](auto& p) { p[FindOpcodeOffset(p, IFR_SUBTITLE) + 1] = IFR_SCOPE_FLAG; },
         EFI_INVALID_PARAMETER},
        {"opcode past the package end", [](auto& p) { p[p.size() - 1] = 0x05; }, EFI_INVALID_PARAMETER},
        {"declared length beyond the buffer", [](auto& p) { SetPackageLength(p, p.size() + 1); },
         EFI_INVALID_PARAMETER},
        {"declared length under the header", [](auto& p) { SetPackageLength(p, 3); }, EFI_INVALID_PARAMETER},
        {"END missing",
         [](auto& p) {
             p.pop_back();
             p.pop_back();
             SetPackageLength(p, p.size());
         },
         EFI_INVALID_PARAMETER},
        {"END without scope",
         [](auto& p) {
             p.push_back(IFR_END);
             p.push_back(2);
             SetPackageLength(p, p.size());
         },
         EFI_INVALID_PARAMETER},
        {"list count past the opcode",
         [](auto& p) {
             p[FindOpcodeOffset(p, IFR_EQ_ID_VAL) + 0] = IFR_EQ_ID_VAL_LIST;
             p[FindOpcodeOffset(p, IFR_EQ_ID_VAL_LIST) + 4] = 9;
         },
         EFI_INVALID_PARAMETER},
        {"varstore name without terminator",
         [](auto& p) {
             const size_t at = FindOpcodeOffset(p, IFR_VARSTORE);
             p[at + (p[at + 1] & IFR_LENGTH_MASK) - 1] = 'x';
         },
         EFI_INVALID_PARAMETER},
        {"class GUID count past the opcode", [](auto& p) { p[FindOpcodeOffset(p, IFR_FORM_SET) + 22] = 3; },
         EFI_INVALID_PARAMETER},
        {"question shorter than its header",
         [](auto& p) { p[FindOpcodeOffset(p, IFR_CHECKBOX) + 1] = IFR_SCOPE_FLAG | 12; }, EFI_INVALID_PARAMETER},
        {"not a forms package", [](auto& p) { p[3] = 0x04; }, EFI_UNSUPPORTED},
        {"first opcode not FORM_SET", [](auto& p) { p[4] = IFR_GUID; }, EFI_UNSUPPORTED},
    };
    for (const DAMAGE_CASE& c : cases) {
        std::vector<UINT8> package = SamplePackage();
        c.Damage(package);
        EXPECT_EQ(ValidateFormsPackage(package), c.Expected) << c.Name;
    }
}

TEST(IfrPackage, FieldsBeyondAnOpcodeReadAsZero)
{
    // A 13-byte REF holds no form id; a short ACTION no config string.
    const UINT8 ref5[IFR_REF5_SIZE] = {IFR_REF, IFR_REF5_SIZE, 1, 0, 2, 0, 0x34, 0x12, 0, 0, 0, 0, 0};
    EXPECT_EQ(IfrReadU16(ref5, offsetof(IFR_QUESTION_OP, Question.QuestionId)), 0x1234);
    EXPECT_EQ(IfrReadU16(ref5, offsetof(IFR_REF4_OP, FormId)), 0);
    EXPECT_EQ(IfrReadGuid(ref5, offsetof(IFR_REF4_OP, FormSetId)), EFI_GUID{});
    EXPECT_EQ(IfrReadU16(nullptr, 0), 0);
}

TEST(IfrPackage, SkipScopeLandsBehindTheClosingEnd)
{
    const std::vector<UINT8> package = SamplePackage();
    const size_t form = FindOpcodeOffset(package, IFR_FORM, 1);
    const UINT8* behind = IfrSkipScope(package.data() + form);
    EXPECT_EQ(IfrOpcode(behind - 2), IFR_END);
    EXPECT_EQ(IfrOpcode(behind), IFR_END); // the FORM_SET's own END follows the last form
    EXPECT_EQ(size_t(behind + 2 - package.data()), package.size());
}

// An END longer than its header still closes the scope where it starts: a walk that stepped back
// from what follows it would land inside the END's bytes and could loop on a zero length there.
TEST(IfrPackage, ALongEndClosesTheScopeWhereItStarts)
{
    constexpr UINT8 SCOPE = 0x80;
    const std::vector<UINT8> ops = {
        IFR_SUBTITLE,
        UINT8(7 | SCOPE),
        0,
        0,
        0,
        0,
        0, // a subtitle that opens a scope
        IFR_END,
        4,
        0,
        0, // its END, two bytes longer than the header
        IFR_END,
        2,
    };
    const UINT8* subtitle = ops.data();
    EXPECT_EQ(IfrScopeEnd(subtitle), ops.data() + 7);
    EXPECT_EQ(IfrSkipScope(subtitle), ops.data() + 11);
    EXPECT_EQ(IfrScopeEnd(ops.data() + 11), ops.data() + 11) << "an opcode without a scope is its own end";
}

} // namespace
