// The reference board's forms go through the loader's check and parse, with the form ids and
// "Setup" offsets that the pages and board code rely on.
#include <gtest/gtest.h>
#include <set>

#include "engine/forms/form_parse.h"
#include "forms/board_forms.h"

namespace {

class CBoardHost : public CFormParseHost {
public:
    bool GetString(UINT64, EFI_STRING_ID id, std::u16string& text) override
    {
        if (id == 0 || id >= std::size(BOARD_STRINGS)) {
            return false;
        }
        text = BOARD_STRINGS[id];
        return true;
    }
};

TEST(BoardForms, EveryPromotedFormIsAPageOfTheMainFormset)
{
    CFormTables tables;
    CBoardHost host;
    FORMSET_PARSE_INPUT input;
    input.Package = std::span<const UINT8>(BOARD_FORMS_PACKAGE);
    input.HiiHandle = 1;
    ASSERT_EQ(ParseFormControls(tables, host, input), EFI_SUCCESS);
    std::set<UINT16> forms;
    for (UINT16 page = 1; page < tables.PageCount(); ++page) {
        forms.insert(tables.Page(page)->Header.FormId);
    }
    for (UINT16 form : {0x2713, 0x2714, 0x2719, 0x271A, 0x271D, 0x271F, 0x2721, 0x2722}) {
        EXPECT_TRUE(forms.count(form)) << std::hex << form;
    }
    // The formset opens on its root form, whose forms are the tabs: the favourites' form first, then
    // Main.
    EXPECT_EQ(tables.Page(1)->Header.FormId, BOARD_FORM_ROOT);
    EXPECT_EQ(tables.Page(2)->Header.FormId, BOARD_FORM_FAVOURITES);
    EXPECT_EQ(tables.Page(3)->Header.FormId, BOARD_FORM_MAIN);
    EXPECT_EQ(tables.FormsetEntries()[0].Class, 0x01);
}

TEST(BoardForms, SetupLayoutKeepsTheOffsetsOthersRead)
{
    static_assert(sizeof(BOARD_SETUP_VARIABLE) == 459);
    static_assert(offsetof(BOARD_SETUP_VARIABLE, FlashNotice) == 13);
    static_assert(offsetof(BOARD_SETUP_VARIABLE, CpuVoltageMode) == 15);
    static_assert(offsetof(BOARD_SETUP_VARIABLE, ChassisFanMode) == 18);
    static_assert(offsetof(BOARD_SETUP_VARIABLE, TpmDevice) == 42);
    static_assert(offsetof(BOARD_SETUP_VARIABLE, StoragePortsHidden) == 252);
    static_assert(offsetof(BOARD_SETUP_VARIABLE, CsmSelection) == 441);
    static_assert(offsetof(BOARD_SETUP_VARIABLE, CsmState) == 442);
    static_assert(offsetof(BOARD_SETUP_VARIABLE, CsmNetworkPolicy) == 448);
    static_assert(offsetof(BOARD_SETUP_VARIABLE, TuningPreset) == 456);
    static_assert(offsetof(BOARD_SETUP_VARIABLE, PageSlideOff) == 457);
    SUCCEED();
}

} // namespace
