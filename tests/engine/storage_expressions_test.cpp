#include "engine/forms/storage_expressions.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

#include "engine/forms/form_parse.h"

namespace {

constexpr UINT64 kHandle = 0x31;
constexpr EFI_QUESTION_ID kQuestion = 1;
constexpr UINT8 kStore = 1;
constexpr UINT8 kQuestionAt = 0; // the question's byte in the store
constexpr UINT8 kSourceAt = 2;   // what READ reads
constexpr UINT8 kTargetAt = 3;   // what WRITE sets

void Append(std::vector<UINT8>& out, std::initializer_list<UINT8> bytes)
{
    out.insert(out.end(), bytes);
}
void AppendGuid(std::vector<UINT8>& out, const EFI_GUID& guid)
{
    const UINT8* g = reinterpret_cast<const UINT8*>(&guid);
    out.insert(out.end(), g, g + sizeof(guid));
}

// A formset with one standard FORM_MAP form whose one-byte NUMERIC carries the given READ
// and WRITE bodies (opcodes without their own READ, WRITE and END).
std::vector<UINT8> MapFormset(std::initializer_list<UINT8> read, std::initializer_list<UINT8> write)
{
    std::vector<UINT8> p = {0, 0, 0, 0x02, IFR_FORM_SET, (23 + 16) | IFR_SCOPE_FLAG};
    p.resize(p.size() + 16, 0x5A);
    const EFI_GUID setupClass = IFR_PLATFORM_SETUP_FORMSET_GUID;
    Append(p, {1, 0, 2, 0, 1});
    AppendGuid(p, setupClass);
    Append(p, {IFR_VARSTORE, 26,   0x11, 0x22, 0x33, 0x44,   0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB,
               0xCC,         0xDD, 0xEE, 0xFF, 0x01, kStore, 0,    8,    0,    'M',  'a',  'p',  0});
    Append(p, {IFR_FORM_MAP, 22 | IFR_SCOPE_FLAG, 1, 0, 3, 0});
    AppendGuid(p, IFR_STANDARD_FORM_GUID);
    Append(p, {IFR_NUMERIC, 17 | IFR_SCOPE_FLAG, 4, 0, 5, 0, kQuestion, 0, kStore, 0, kQuestionAt, 0, 0, 0, 0, 255, 1});
    Append(p, {IFR_READ, 2 | IFR_SCOPE_FLAG});
    p.insert(p.end(), read);
    Append(p, {IFR_END, 2, IFR_WRITE, 2 | IFR_SCOPE_FLAG});
    p.insert(p.end(), write);
    Append(p, {IFR_END, 2, IFR_END, 2, IFR_END, 2, IFR_END, 2});
    p[0] = UINT8(p.size());
    return p;
}

class CStoreSource : public CQuestionValueSource, public CFormParseHost {
public:
    std::vector<UINT8> Bytes = std::vector<UINT8>(8, 0);
    bool Written = false;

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
        if (offset + size > Bytes.size()) {
            return EFI_INVALID_PARAMETER;
        }
        std::memcpy(Bytes.data() + offset, buffer, size);
        Written = true;
        return EFI_SUCCESS;
    }
    bool GetString(UINT64, EFI_STRING_ID, std::u16string&) override { return false; }
};

struct STORAGE_CASE {
    const char* Name;
    std::vector<UINT8> Package;
    UINT8 Source;
    UINT8 QuestionAfter;
    UINT8 TargetAfter;
};

TEST(StorageExpressions, ReadSetsTheQuestionAndWriteRunsItsSets)
{
    // READ: GET(source) + 10.  WRITE: SET(target, MAP(THIS) {11 -> 0x55, 12 -> 0x66}).
    const std::initializer_list<UINT8> getPlusTen = {IFR_GET,   7, kStore, 0,       kSourceAt, 0, IFR_TYPE_NUM_SIZE_8,
                                                     IFR_UINT8, 3, 10,     IFR_ADD, 2};
    const std::initializer_list<UINT8> mapThis = {IFR_THIS,
                                                  2,
                                                  IFR_MAP,
                                                  2 | IFR_SCOPE_FLAG,
                                                  IFR_UINT8,
                                                  3,
                                                  11,
                                                  IFR_UINT8,
                                                  3,
                                                  0x55,
                                                  IFR_UINT8,
                                                  3,
                                                  12,
                                                  IFR_UINT8,
                                                  3,
                                                  0x66,
                                                  IFR_END,
                                                  2,
                                                  IFR_SET,
                                                  7,
                                                  kStore,
                                                  0,
                                                  kTargetAt,
                                                  0,
                                                  IFR_TYPE_NUM_SIZE_8};
    const STORAGE_CASE cases[] = {
        {"read then mapped write", MapFormset(getPlusTen, mapThis), 1, 11, 0x55},
        {"second map pair", MapFormset(getPlusTen, mapThis), 2, 12, 0x66},
        {"no map pair matches: nothing set", MapFormset(getPlusTen, mapThis), 7, 17, 0},
        // An undefined READ leaves the question as it was; a zero divisor fails the WRITE.
        {"undefined read", MapFormset({IFR_UNDEFINED, 2}, mapThis), 1, 9, 0},
        {"zero divisor",
         MapFormset(getPlusTen, {IFR_UINT8, 3, 4, IFR_UINT8, 3, 0, IFR_DIVIDE, 2, IFR_SET, 7, kStore, 0, kTargetAt, 0,
                                 IFR_TYPE_NUM_SIZE_8}),
         1, 11, 0},
        // CONDITIONAL gives its third operand when the first is true.
        {"conditional",
         MapFormset(getPlusTen, {IFR_THIS, 2,      IFR_UINT8, 3,         11,   IFR_EQUAL,          2, IFR_UINT8,
                                 3,        0x20,   IFR_UINT8, 3,         0x30, IFR_CONDITIONAL,    2, IFR_SET,
                                 7,        kStore, 0,         kTargetAt, 0,    IFR_TYPE_NUM_SIZE_8}),
         1, 11, 0x30},
        // A GET of a store the formset does not declare fails the READ.
        {"unknown store", MapFormset({IFR_GET, 7, 9, 0, kSourceAt, 0, IFR_TYPE_NUM_SIZE_8}, {IFR_UINT8, 3, 1}), 1, 9,
         0},
    };
    for (const STORAGE_CASE& c : cases) {
        SCOPED_TRACE(c.Name);
        CFormTables tables;
        CStoreSource source;
        FORMSET_PARSE_INPUT input;
        input.Package = c.Package;
        input.HiiHandle = kHandle;
        ASSERT_EQ(ParseFormControls(tables, source, input), EFI_SUCCESS);
        const CONTROL_RECORD* question = tables.FindQuestion(kHandle, kQuestion, 1);
        ASSERT_NE(question, nullptr);
        ASSERT_NE(question->Flags & CONTROL_FLAG_STORAGE_EXPRESSION, 0u);
        source.Bytes[kQuestionAt] = 9;
        source.Bytes[kSourceAt] = c.Source;

        CConditionEvaluator conditions(tables, source);
        EXPECT_EQ(conditions.EvaluateControlCondition(tables.OffsetOf(question)), CONTROL_STATE_VISIBLE);
        EXPECT_EQ(source.Bytes[kQuestionAt], c.QuestionAfter);
        EXPECT_EQ(source.Bytes[kTargetAt], c.TargetAfter);
        EXPECT_EQ(source.Bytes[kSourceAt], c.Source);

        // Evaluated again at the next redraw, the expressions find their values stored already.
        source.Written = false;
        (void)conditions.EvaluateControlCondition(tables.OffsetOf(question));
        EXPECT_FALSE(source.Written);
    }
}

} // namespace
