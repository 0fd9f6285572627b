// parse_growth_10x: the time to parse a formset of 4,000 questions and evaluate each one's
// condition, over the same for 400. Each question sits in a condition that tests the question
// before it, so every evaluation looks a question up by id.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "engine/forms/conditions.h"
#include "engine/forms/form_parse.h"

namespace {

constexpr UINT16 kQuestionsPerForm = 100;
constexpr UINT16 kVarStoreId = 1;
constexpr int kRepeats = 5;
constexpr EFI_GUID kFormset = {0x1D7C29E4, 0x53B0, 0x4A61, {0x9E, 0x2C, 0x71, 0x0B, 0x4F, 0xD8, 0x36, 0xA5}};
constexpr EFI_GUID kStore = {0x6E2F90A1, 0x3C8D, 0x4B57, {0xA4, 0x19, 0xD2, 0x5E, 0x07, 0xB3, 0xC6, 0x48}};
constexpr EFI_GUID kPlatformSetup = IFR_PLATFORM_SETUP_FORMSET_GUID;

void Put(std::vector<UINT8>& out, std::initializer_list<UINT8> bytes)
{
    out.insert(out.end(), bytes);
}
// IFR fields are little-endian and packed, so values go in low byte first.
void Put16(std::vector<UINT8>& out, UINT16 v)
{
    Put(out, {UINT8(v), UINT8(v >> 8)});
}
void PutGuid(std::vector<UINT8>& out, const EFI_GUID& g)
{
    const UINT8* b = reinterpret_cast<const UINT8*>(&g);
    out.insert(out.end(), b, b + sizeof(g));
}

// Builds a forms package by hand: a header, a formset with one variable store, then a form for
// each 100 questions. Each scope opened with the scope flag needs its own IFR_END, so the order of
// the closing opcodes matters.
std::vector<UINT8> BuildPackage(UINT16 questions)
{
    // The first three bytes are the package length, filled in at the end; the fourth is the
    // package type.
    std::vector<UINT8> p = {0, 0, 0, 0x02};
    Put(p, {IFR_FORM_SET, UINT8(sizeof(IFR_FORM_SET_OP) + sizeof(EFI_GUID)) | IFR_SCOPE_FLAG});
    PutGuid(p, kFormset);
    Put16(p, 1);
    Put16(p, 2);
    Put(p, {1});
    PutGuid(p, kPlatformSetup);
    Put(p, {IFR_VARSTORE, UINT8(sizeof(IFR_VARSTORE_OP) + 2)});
    PutGuid(p, kStore);
    Put16(p, kVarStoreId);
    // The store has one byte for each question, and question q lives at offset q.
    Put16(p, UINT16(questions));
    Put(p, {'B', 0});
    for (UINT16 q = 0; q < questions; ++q) {
        if (q % kQuestionsPerForm == 0) {
            if (q != 0) {
                // Closes the previous form before the next one opens; the last form is closed
                // after the loop.
                Put(p, {IFR_END, 2});
            }
            Put(p, {IFR_FORM, 6 | IFR_SCOPE_FLAG});
            Put16(p, UINT16(q / kQuestionsPerForm + 1));
            Put16(p, 3);
        }
        const UINT16 id = UINT16(0x1000 + q);
        Put(p, {IFR_SUPPRESS_IF, 2 | IFR_SCOPE_FLAG, IFR_EQ_ID_VAL, 6});
        // The condition names the question before this one. The first tests 0x0FFF, an id that no
        // question here declares.
        Put16(p, UINT16(id - 1));
        Put16(p, 1);
        Put(p, {IFR_CHECKBOX, sizeof(IFR_CHECKBOX_OP) | IFR_SCOPE_FLAG});
        Put16(p, 4);
        Put16(p, 5);
        Put16(p, id);
        Put16(p, kVarStoreId);
        Put16(p, q);
        // Two zero flag bytes finish the checkbox; the first IFR_END closes its scope and the
        // second that of the condition around it.
        Put(p, {0, 0, IFR_END, 2, IFR_END, 2});
    }
    Put(p, {IFR_END, 2, IFR_END, 2});
    p[0] = UINT8(p.size());
    p[1] = UINT8(p.size() >> 8);
    // The third byte is needed: a question takes 26 bytes, so 4000 of them exceed 65535.
    p[2] = UINT8(p.size() >> 16);
    return p;
}

class CBenchSource : public CQuestionValueSource, public CFormParseHost {
public:
    EFI_STATUS ReadValue(UINT32, UINTN offset, UINTN size, void* buffer) override
    {
        // Odd offsets read as ones and even ones as zeros. Question 2 is therefore suppressed,
        // because question 1 reads 1, while question 3 stays visible, so both outcomes are
        // exercised.
        std::fill_n(static_cast<UINT8*>(buffer), size, UINT8(offset & 1));
        return EFI_SUCCESS;
    }
    bool GetString(UINT64, EFI_STRING_ID, std::u16string& text) override
    {
        text = u"x";
        return true;
    }
};

// Seconds for one parse and one evaluation of every control's condition; the best of a few.
double TimeParseAndEvaluate(UINT16 questions)
{
    // Built outside the timed loop, so only parsing and evaluation are measured.
    const std::vector<UINT8> package = BuildPackage(questions);
    double best = 1e9;
    size_t visible = 0;
    for (int run = 0; run < kRepeats; ++run) {
        const auto start = std::chrono::steady_clock::now();
        // New tables for each run, so that each one parses from scratch.
        CFormTables tables;
        CBenchSource source;
        FORMSET_PARSE_INPUT input;
        input.Package = package;
        input.HiiHandle = 1;
        if (EFI_ERROR(ParseFormControls(tables, source, input))) {
            std::fprintf(stderr, "parse_growth: the generated formset was refused\n");
            return 0;
        }
        CConditionEvaluator evaluator(tables, source);
        for (UINT16 page = 1; page < tables.PageCount(); ++page) {
            for (UINT32 offset : tables.Page(page)->Controls) {
                visible += evaluator.EvaluateControlCondition(offset) == CONTROL_STATE_VISIBLE;
            }
        }
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // No visible control at all means that the evaluation went wrong; zero makes main fail instead
    // of printing a ratio.
    return visible == 0 ? 0 : best;
}

} // namespace

int main()
{
    const double small = TimeParseAndEvaluate(400);
    const double large = TimeParseAndEvaluate(4000);
    if (small <= 0 || large <= 0) {
        return 1;
    }
    // Linear work gives a ratio near 10; a scan of all questions at each lookup would push it
    // towards 100.
    std::printf("parse_growth_10x %.2f\n", large / small);
    return 0;
}
