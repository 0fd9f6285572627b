#include "engine/hooks/drive_settings.h"
#include "engine/hooks/hooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> gCalls;

EFI_STATUS First()
{
    gCalls.push_back("first");
    return EFI_SUCCESS;
}
EFI_STATUS Second()
{
    gCalls.push_back("second");
    return EFI_DEVICE_ERROR; // a failing handler does not stop the next
}
EFI_STATUS Fallback()
{
    gCalls.push_back("default");
    return EFI_SUCCESS;
}
EFI_STATUS PairRecorder(UINTN a, UINTN b)
{
    gCalls.push_back("pair " + std::to_string(a) + " " + std::to_string(b));
    return EFI_SUCCESS;
}
UINT64 ObjectOne(void*)
{
    return 1;
}
UINT64 ObjectTwo(void* object)
{
    return *static_cast<UINT64*>(object);
}
EFI_STATUS PasswordLow()
{
    return 0x01;
}
EFI_STATUS PasswordHigh()
{
    return 0x100;
}
EFI_STATUS PasswordFallback()
{
    return 0x202;
}

// The first handler changes its copy; the second must still see the caller's record.
UINT32 ChangingKeyHandler(VENDOR_KEY_RECORD key)
{
    key.Key.Key.UnicodeChar = u'x';
    return key.Key.Key.UnicodeChar == u'x' ? 77 : 0;
}
UINT32 SeeingKeyHandler(VENDOR_KEY_RECORD key)
{
    return key.Key.Key.UnicodeChar == u'\r' ? 88 : 99;
}

UINT64 FillColours(UINT8* const colours[HOOK_CONTROL_COLOR_COUNT])
{
    *colours[0] = 0x1F;
    return 5;
}

constexpr HOOK_PLAIN_HANDLER TWO[] = {First, Second};
constexpr HOOK_PLAIN_HANDLER SIX[] = {First, EmptyMethod, EmptyMethod, Second, EmptyMethod, First};
constexpr HOOK_PAIR_HANDLER PAIR[] = {PairRecorder, PairRecorder};
constexpr HOOK_OBJECT_HANDLER OBJECTS[] = {ObjectOne, ObjectTwo};
constexpr HOOK_PLAIN_HANDLER PASSWORDS[] = {PasswordLow, PasswordHigh};
constexpr HOOK_KEY_HANDLER KEYS[] = {ChangingKeyHandler, SeeingKeyHandler};

constexpr HOOK_ENTRY TABLE[] = {
    {.Id = HOOK_CHECK_POST_PASSWORD, .Plain = PASSWORDS},
    {.Id = HOOK_BEGIN_BOOT, .Plain = TWO},
    {.Id = HOOK_KEY_TO_ACTION, .Key = KEYS},
    {.Id = HOOK_POLL_HOT_KEYS, .Pair = PAIR},
    {.Id = HOOK_SPARE_10, .Object = OBJECTS},
    {.Id = HOOK_GET_CONTROL_COLORS},
    {.Id = HOOK_BEFORE_SYSTEM_RESET, .Plain = SIX},
    {.Id = HOOK_SPARE_27},
};

class HookTest : public ::testing::Test {
protected:
    void SetUp() override { gCalls.clear(); }
};

TEST_F(HookTest, APresentHookRunsItsHandlersInOrderAndNotTheDefault)
{
    RunHookIn(TABLE, HOOK_BEFORE_SYSTEM_RESET, Fallback);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"first", "second", "first"}));
}

TEST_F(HookTest, AnAbsentHookRunsItsDefaultOnce)
{
    RunHookIn(TABLE, 0xFFFF0028, Fallback);
    RunHookIn(TABLE, HOOK_VALUE_CHANGED, Fallback);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"default", "default"}));
}

TEST_F(HookTest, APresentHookWithoutHandlersRunsNothing)
{
    RunHookIn(TABLE, HOOK_SPARE_27, Fallback);
    EXPECT_TRUE(gCalls.empty());
    UINT8 colour = 0;
    UINT8* colours[HOOK_CONTROL_COLOR_COUNT] = {};
    for (UINT8*& c : colours) {
        c = &colour;
    }
    EXPECT_EQ(GetControlColorsIn(TABLE, colours, FillColours), 0u);
    EXPECT_EQ(colour, 0) << "the colours hook never fills colours itself";
    constexpr HOOK_ENTRY NONE[] = {{.Id = HOOK_SPARE_27}};
    EXPECT_EQ(GetControlColorsIn(NONE, colours, FillColours), 5u);
    EXPECT_EQ(colour, 0x1F);
}

TEST_F(HookTest, PairHandlersGetBothArguments)
{
    RunHookWithArgsIn(TABLE, HOOK_POLL_HOT_KEYS, EmptyPairMethod, 3, 4);
    RunHookWithArgsIn(TABLE, HOOK_SPARE_24, PairRecorder, 5, 6);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"pair 3 4", "pair 3 4", "pair 5 6"}));
}

TEST_F(HookTest, ObjectHooksAnswerTheLastHandlersResult)
{
    UINT64 object = 42;
    EXPECT_EQ(RunHookWithObjectIn(TABLE, HOOK_SPARE_10, ReturnSuccess, &object), 42u);
    EXPECT_EQ(RunHookWithObjectIn(TABLE, HOOK_SPARE_11, ObjectTwo, &object), 42u);
    EXPECT_EQ(RunHookWithObjectIn(TABLE, HOOK_SPARE_27, ObjectTwo, &object), 0u);
}

TEST_F(HookTest, ThePasswordCheckOrsTheLowBytesOfItsHandlers)
{
    EXPECT_EQ(RunPostPasswordHookIn(TABLE, PasswordFallback), 0x01);
    constexpr HOOK_ENTRY NONE[] = {{.Id = HOOK_SPARE_27}};
    EXPECT_EQ(RunPostPasswordHookIn(NONE, PasswordFallback), 0x02);
}

TEST_F(HookTest, EveryKeyHandlerGetsItsOwnCopyOfTheRecord)
{
    VENDOR_KEY_RECORD enter{};
    enter.Key.Key.UnicodeChar = u'\r';
    EXPECT_EQ(MapKeyToActionIn(TABLE, enter), 88u);
    EXPECT_EQ(enter.Key.Key.UnicodeChar, u'\r');
    constexpr HOOK_ENTRY NONE[] = {{.Id = HOOK_SPARE_27}};
    EXPECT_EQ(MapKeyToActionIn(NONE, enter), UINT32(ACTION_ENTER)) << "absent: the default mapping";
}

TEST(HookTableTest, ListsEveryHookOnceInAscendingOrder)
{
    ASSERT_EQ(gHookTable.size(), size_t(HOOK_SPARE_27 - HOOK_DRAW_POST_SCREEN + 1));
    UINT32 expected = HOOK_DRAW_POST_SCREEN;
    for (const HOOK_ENTRY& entry : gHookTable) {
        EXPECT_EQ(entry.Id, expected);
        ++expected;
    }
    const HOOK_ENTRY* reset = FindHookOverrides(gHookTable, HOOK_BEFORE_SYSTEM_RESET);
    ASSERT_NE(reset, nullptr);
    ASSERT_EQ(reset->Plain.size(), 4u) << "three empty handlers and the drive settings; the board's come later";
    EXPECT_EQ(reset->Plain[3], DisableDriveSettingsPreservation);
    EXPECT_TRUE(FindHookOverrides(gHookTable, HOOK_SPARE_27)->Plain.empty());
    EXPECT_EQ(FindHookOverrides(gHookTable, 0xFFFF0028), nullptr);
}

TEST(HookTableTest, KeysAndPointerEventsMapThroughTheTable)
{
    VENDOR_KEY_RECORD escape{};
    escape.Key.Key.ScanCode = SCAN_ESC;
    EXPECT_EQ(MapKeyToAction(escape), UINT32(ACTION_ESC));
    const POINTER_EVENT_RECORD select = {0, 0, POINTER_EVENT_SELECT};
    EXPECT_EQ(MapMouseToAction(&select), UINT32(ACTION_ENTER));
}

} // namespace
