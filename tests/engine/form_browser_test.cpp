// The form browser on the simulated firmware: SendForm keeps only the handles that publish
// forms and hands them to the front end; BrowserCallback answers a driver inside its callback
// with, or changes, the engine's copy of that driver's variable.
#include "engine/browser/form_browser.h"

#include <string>
#include <vector>

#include "engine/core/entry.h"
#include "engine/forms/callback_state.h"
#include "engine/forms/formset_loading.h"
#include "engine/setup_data/setup_data.h"
#include "engine/variables/variable_cache.h"
#include "forms/sample_forms.h"
#include "post/boot/boot_flow.h"
#include "reference/forms/publish_board_forms.h"
#include "reference/sample_driver/sample_driver.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/forms_hii.h"
#include "vendor/post_services.h"

namespace {

// What the front end saw when SendForm started it.
struct FRONT_END_RUN {
    int Runs = 0;
    std::vector<EFI_HII_HANDLE> Handles;
    size_t FormsetsParsed = 0;
};
FRONT_END_RUN gFrontEnd;
constexpr EFI_STATUS kFrontEndStatus = EFI_ABORTED;

} // namespace

// The front end as the form browser calls it: here it parses what the handle list allows.
EFI_STATUS EnterGraphicalSetup()
{
    ++gFrontEnd.Runs;
    gFrontEnd.Handles.assign(gSetupData.SendFormHandles, gSetupData.SendFormHandles + gSetupData.SendFormHandleCount);
    if (ParseAllFormsets() == EFI_SUCCESS) {
        gFrontEnd.FormsetsParsed = GetFormsetEntries()->size();
    }
    return kFrontEndStatus;
}

namespace {

class FormBrowserTest : public CEngineTest {
protected:
    void SetUp() override
    {
        gFrontEnd = {};
        ASSERT_EQ(Load().entryStatus, EFI_SUCCESS);
        mForms = std::make_unique<CFormsHii>();
        ASSERT_EQ(StartSampleDriver(&mSample), EFI_SUCCESS);
        ASSERT_EQ(PublishBoardForms(nullptr, &mBoard), EFI_SUCCESS);
    }
    void TearDown() override
    {
        gSetupRunning = 0;
        StopSampleDriver();
    }

    UINT32 IndexOf(const std::u16string& name)
    {
        for (UINT32 i = 0; i < GetVariableCount(); ++i) {
            if (std::u16string(GetVariableRecord(i)->Name) == name) {
                return i;
            }
        }
        return UINT32(-1);
    }

    // A package list with strings only.
    EFI_HII_HANDLE PublishWithoutForms()
    {
        std::vector<UINT8> list(sizeof(EFI_GUID) + sizeof(UINT32) + 4, 0);
        list[0] = 0x5A;
        list[sizeof(EFI_GUID)] = UINT8(list.size());
        list[sizeof(EFI_GUID) + 4] = 4;    // END package: length 4
        list[sizeof(EFI_GUID) + 7] = 0xDF; // type END
        return mForms->Publish(list);
    }

    std::unique_ptr<CFormsHii> mForms;
    EFI_HII_HANDLE mSample = nullptr;
    EFI_HII_HANDLE mBoard = nullptr;
};

TEST_F(FormBrowserTest, SendFormHandsOnlyTheHandlesWithFormsToTheFrontEnd)
{
    EFI_HII_HANDLE handles[] = {PublishWithoutForms(), mSample};
    ASSERT_NE(handles[0], nullptr);
    EFI_BROWSER_ACTION_REQUEST request = 0x55;
    gEnterSetupRequested = 1;
    EXPECT_EQ(SendForm(&gFormBrowser, handles, 2, nullptr, 0, nullptr, &request), kFrontEndStatus);
    EXPECT_EQ(gFrontEnd.Runs, 1);
    EXPECT_EQ(gFrontEnd.Handles, std::vector<EFI_HII_HANDLE>{mSample});
    EXPECT_EQ(gFrontEnd.FormsetsParsed, 1u); // the board's forms stay out of a SendForm run
    EXPECT_EQ(request, EFI_BROWSER_ACTION_REQUEST_NONE);
    EXPECT_EQ(gEnterSetupRequested, 1);
    EXPECT_EQ(gSetupData.SendFormHandles, nullptr);
    EXPECT_EQ(gSetupData.SendFormHandleCount, 0u);
}

TEST_F(FormBrowserTest, SendFormReturnsAtTheCallersTpl)
{
    EFI_HII_HANDLE handles[] = {mSample};
    const EFI_TPL old = gBS->RaiseTPL(TPL_CALLBACK);
    EXPECT_EQ(SendForm(&gFormBrowser, handles, 1, nullptr, 0, nullptr, nullptr), kFrontEndStatus);
    EXPECT_EQ(gBS->RaiseTPL(TPL_HIGH_LEVEL), TPL_CALLBACK);
    gBS->RestoreTPL(TPL_CALLBACK);
    gBS->RestoreTPL(old);
}

TEST_F(FormBrowserTest, SendFormRefusesWithoutStartingTheFrontEnd)
{
    EFI_HII_HANDLE noForms[] = {PublishWithoutForms()};
    EXPECT_EQ(SendForm(&gFormBrowser, noForms, 1, nullptr, 0, nullptr, nullptr), EFI_NOT_FOUND);
    EXPECT_EQ(SendForm(&gFormBrowser, nullptr, 1, nullptr, 0, nullptr, nullptr), EFI_INVALID_PARAMETER);
    EXPECT_EQ(SendForm(&gFormBrowser, noForms, 0, nullptr, 0, nullptr, nullptr), EFI_INVALID_PARAMETER);
    // A nested call: the notice goes through the POST services, here a stand-in that keeps it.
    void* services = nullptr;
    ASSERT_EQ(gBS->HandleProtocol(gEngineHandle, &ZUL_POST_SERVICES_PROTOCOL_GUID, &services), EFI_SUCCESS);
    ASSERT_EQ(
        gBS->UninstallMultipleProtocolInterfaces(gEngineHandle, &ZUL_POST_SERVICES_PROTOCOL_GUID, services, nullptr),
        EFI_SUCCESS);
    static std::u16string title;
    ZUL_POST_SERVICES_PROTOCOL notices{};
    notices.ShowPostMessageBox = [](const CHAR16* heading, const CHAR16*, UINT8, UINT8*) EFIAPI -> EFI_STATUS {
        title = heading;
        return EFI_SUCCESS;
    };
    EFI_HANDLE handle = nullptr;
    ASSERT_EQ(gBS->InstallMultipleProtocolInterfaces(&handle, &ZUL_POST_SERVICES_PROTOCOL_GUID, &notices, nullptr),
              EFI_SUCCESS);
    gSetupRunning = 1;
    EFI_HII_HANDLE sample[] = {mSample};
    EXPECT_EQ(SendForm(&gFormBrowser, sample, 1, nullptr, 0, nullptr, nullptr), EFI_UNSUPPORTED);
    EXPECT_EQ(title, u"SendForm Unsupported");
    EXPECT_EQ(gFrontEnd.Runs, 0);
    EXPECT_EQ(gSetupData.SendFormHandles, nullptr);
}

class BrowserCallbackTest : public FormBrowserTest {
protected:
    void SetUp() override
    {
        FormBrowserTest::SetUp();
        ASSERT_EQ(ParseAllFormsets(), EFI_SUCCESS);
        mIndex = IndexOf(u"Sample");
        ASSERT_NE(mIndex, UINT32(-1));
        mGuid = GetVariableRecord(mIndex)->Guid;
    }

    std::u16string Retrieve(EFI_STATUS* status)
    {
        CCallbackRunningScope running;
        UINTN size = 0;
        *status = BrowserCallback(&gFormBrowser, &size, nullptr, TRUE, &mGuid, u"Sample");
        if (*status != EFI_BUFFER_TOO_SMALL) {
            return u"";
        }
        std::u16string text(size / sizeof(CHAR16), u'\0');
        *status = BrowserCallback(&gFormBrowser, &size, text.data(), TRUE, &mGuid, u"Sample");
        text.resize(text.size() - 1);
        return text;
    }

    UINT32 mIndex = 0;
    EFI_GUID mGuid{};
};

TEST_F(BrowserCallbackTest, AnswersOnlyInsideADriverCall)
{
    UINTN size = 0;
    EXPECT_EQ(BrowserCallback(&gFormBrowser, &size, nullptr, TRUE, &mGuid, u"Sample"), EFI_UNSUPPORTED);
    CCallbackRunningScope running;
    EXPECT_EQ(BrowserCallback(&gFormBrowser, nullptr, nullptr, TRUE, &mGuid, u"Sample"), EFI_INVALID_PARAMETER);
    size = 4;
    EXPECT_EQ(BrowserCallback(&gFormBrowser, &size, nullptr, TRUE, &mGuid, u"Sample"), EFI_INVALID_PARAMETER);
    size = 0;
    EXPECT_EQ(BrowserCallback(&gFormBrowser, &size, nullptr, TRUE, &mGuid, u"Nothing"), EFI_NOT_FOUND);
    // The board's Setup is an EFI variable store: the browser holds no config text for it.
    const VARIABLE_RECORD* setup = GetVariableRecord(VARIABLE_SETUP);
    const EFI_GUID setupGuid = setup->Guid;
    EXPECT_NE(BrowserCallback(&gFormBrowser, &size, nullptr, TRUE, &setupGuid, setup->Name), EFI_SUCCESS);
}

TEST_F(BrowserCallbackTest, RetrieveGivesTheWorkingValueAsConfigText)
{
    const UINT16 mode = 0x0203;
    ASSERT_EQ(WriteCacheValue(mIndex, offsetof(SAMPLE_SAMPLE_VARIABLE, Mode), sizeof(mode), &mode), EFI_SUCCESS);
    CCallbackRunningScope running;
    UINTN size = 2;
    CHAR16 small[1] = {};
    EXPECT_EQ(BrowserCallback(&gFormBrowser, &size, small, TRUE, &mGuid, u"Sample"), EFI_BUFFER_TOO_SMALL);
    EXPECT_GT(size, 2u);
    EFI_STATUS status = EFI_SUCCESS;
    const std::u16string text = Retrieve(&status);
    ASSERT_EQ(status, EFI_SUCCESS);
    EXPECT_EQ(text.rfind(u"OFFSET=0&WIDTH=", 0), 0u);
    std::vector<UINT8> bytes;
    EXPECT_EQ(ReadBlockValue(u"GUID=0&NAME=0&PATH=0&" + text, sizeof(SAMPLE_SAMPLE_VARIABLE), bytes), EFI_SUCCESS);
    ASSERT_EQ(bytes.size(), sizeof(SAMPLE_SAMPLE_VARIABLE));
    EXPECT_EQ(bytes[offsetof(SAMPLE_SAMPLE_VARIABLE, Mode)], 0x03);
    EXPECT_EQ(bytes[offsetof(SAMPLE_SAMPLE_VARIABLE, Mode) + 1], 0x02);
}

TEST_F(BrowserCallbackTest, StoreWritesTheValueIntoTheWorkingCache)
{
    UINT8 before[sizeof(SAMPLE_SAMPLE_VARIABLE)] = {};
    ASSERT_EQ(ReadCacheValue(mIndex, 0, sizeof(before), before, 0), EFI_SUCCESS);
    CCallbackRunningScope running;
    ASSERT_EQ(PushCallbackContext(mSample, mIndex), EFI_SUCCESS);
    CHAR16 store[] = u"OFFSET=0&WIDTH=2&VALUE=0102";
    UINTN size = sizeof(store);
    // Without a GUID the variable of the running callback is meant.
    EXPECT_EQ(BrowserCallback(&gFormBrowser, &size, store, FALSE, nullptr, nullptr), EFI_SUCCESS);
    PopCallbackContext();
    UINT8 after[sizeof(SAMPLE_SAMPLE_VARIABLE)] = {};
    ASSERT_EQ(ReadCacheValue(mIndex, 0, sizeof(after), after, 0), EFI_SUCCESS);
    EXPECT_EQ(after[0], 0x02);
    EXPECT_EQ(after[1], 0x01);
    EXPECT_TRUE(std::equal(after + 2, std::end(after), before + 2));

    CHAR16 damaged[] = u"OFFSET=0&WIDTH=2&VALUE=01zz";
    size = sizeof(damaged);
    EXPECT_EQ(BrowserCallback(&gFormBrowser, &size, damaged, FALSE, &mGuid, u"Sample"), EFI_INVALID_PARAMETER);
    CHAR16 noValue[] = u"OFFSET=0&WIDTH=2";
    size = sizeof(noValue);
    EXPECT_EQ(BrowserCallback(&gFormBrowser, &size, noValue, FALSE, &mGuid, u"Sample"), EFI_INVALID_PARAMETER);
    UINT8 kept[sizeof(SAMPLE_SAMPLE_VARIABLE)] = {};
    ASSERT_EQ(ReadCacheValue(mIndex, 0, sizeof(kept), kept, 0), EFI_SUCCESS);
    EXPECT_TRUE(std::equal(kept, std::end(kept), after));
}

TEST_F(BrowserCallbackTest, EachStoredBlockLandsAtItsOffsetAndABlockOutsideTheVariableIsRefused)
{
    CCallbackRunningScope running;
    auto store = [this](std::u16string text) {
        UINTN size = (text.size() + 1) * sizeof(CHAR16);
        return BrowserCallback(&gFormBrowser, &size, text.data(), FALSE, &mGuid, u"Sample");
    };
    auto bytes = [this] {
        std::vector<UINT8> value(sizeof(SAMPLE_SAMPLE_VARIABLE));
        EXPECT_EQ(ReadCacheValue(mIndex, 0, value.size(), value.data(), 0), EFI_SUCCESS);
        return value;
    };
    std::vector<UINT8> expected = bytes();
    ASSERT_EQ(store(u"OFFSET=4&WIDTH=2&VALUE=0102&OFFSET=0&WIDTH=1&VALUE=AA"), EFI_SUCCESS);
    expected[4] = 0x02;
    expected[5] = 0x01;
    expected[0] = 0xAA;
    EXPECT_EQ(bytes(), expected);

    static_assert(sizeof(SAMPLE_SAMPLE_VARIABLE) == 0x23);
    const std::u16string refused[] = {
        u"OFFSET=0&WIDTH=1&VALUE=55&OFFSET=FFFF&WIDTH=2&VALUE=0000", // a sound block first, one outside
        u"OFFSET=22&WIDTH=2&VALUE=0000",                             // one byte past the end
        u"OFFSET=0&VALUE=01&WIDTH=1",
    };
    for (const std::u16string& text : refused) {
        EXPECT_EQ(store(text), EFI_INVALID_PARAMETER) << std::string(text.begin(), text.end());
        EXPECT_EQ(bytes(), expected);
    }
}

TEST_F(BrowserCallbackTest, AVariableWithoutRecordOrCacheEntryIsNotFound)
{
    CCallbackRunningScope running;
    ASSERT_EQ(PushCallbackContext(mSample, GetVariableCount() + 3), EFI_SUCCESS);
    UINTN size = 0;
    EXPECT_EQ(BrowserCallback(&gFormBrowser, &size, nullptr, TRUE, nullptr, nullptr), EFI_NOT_FOUND);
    PopCallbackContext();
}

TEST(ConfigTextToBlock, TakesTheValueAtItsWidth)
{
    struct CASE {
        const char16_t* Text;
        EFI_STATUS Status;
        std::vector<UINT8> Bytes;
    } const cases[] = {
        {u"OFFSET=0&WIDTH=2&VALUE=0102", EFI_SUCCESS, {0x02, 0x01}},
        {u"OFFSET=0&WIDTH=4&VALUE=0102", EFI_SUCCESS, {0x02, 0x01, 0x00, 0x00}},
        {u"OFFSET=0&WIDTH=1&VALUE=0102", EFI_SUCCESS, {0x02}},
        {u"OFFSET=0&WIDTH=9&VALUE=01", EFI_SUCCESS, {0x01, 0, 0, 0, 0, 0, 0, 0}}, // cut at the buffer
        {u"OFFSET=0&WIDTH=2", EFI_INVALID_PARAMETER, {}},
        {u"OFFSET=0&VALUE=0102", EFI_INVALID_PARAMETER, {}},
        {u"OFFSET=0&WIDTH=2&VALUE=01zz", EFI_INVALID_PARAMETER, {}},
        {u"OFFSET=0&WIDTH=2&VALUE=", EFI_INVALID_PARAMETER, {}},
        {u"OFFSET=0&WIDTH=10000000000000000&VALUE=01", EFI_INVALID_PARAMETER, {}},
    };
    for (const CASE& c : cases) {
        UINT8 block[8] = {};
        UINTN size = sizeof(block);
        EXPECT_EQ(ConfigTextToBlock(block, &size, reinterpret_cast<const CHAR16*>(c.Text)), c.Status);
        EXPECT_EQ(std::vector<UINT8>(block, block + size), c.Bytes);
    }
}

} // namespace
