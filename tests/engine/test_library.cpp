#include "efi_globals.h"
#include "engine/library/device_path.h"
#include "engine/library/hex_text.h"
#include "engine/library/lookups.h"
#include "engine/library/nvram.h"
#include "engine/library/pool.h"
#include "engine/library/signal.h"
#include "engine/library/wide_string.h"
#include "tests/simulator/simulated_firmware.h"
#include "uefi/protocols/component_name.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr EFI_GUID VENDOR = {0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};

std::vector<UINT8> Bytes(const void* data, UINTN size)
{
    const auto* bytes = static_cast<const UINT8*>(data);
    return {bytes, bytes + size};
}

class LibraryTest : public ::testing::Test {
protected:
    CSimulatedFirmware mFirmware;
};

TEST_F(LibraryTest, FreeAndClearClearsTheOwnersPointer)
{
    void* nothing = nullptr;
    EXPECT_EQ(FreeAndClear(&nothing), EFI_SUCCESS);
    EXPECT_EQ(FreeAndClear<void>(nullptr), EFI_SUCCESS);
    auto* buffer = static_cast<UINT8*>(AllocZeroedPool(16));
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer[15], 0);
    EXPECT_EQ(FreeAndClear(&buffer), EFI_SUCCESS);
    EXPECT_EQ(buffer, nullptr);
}

TEST_F(LibraryTest, ReallocKeepsWhatFitsAndKeepsTheOldBufferOnFailure)
{
    auto* old = static_cast<UINT8*>(AllocPool(8));
    std::memcpy(old, "abcdefgh", 8);
    auto* smaller = static_cast<UINT8*>(ReallocPool(old, 8, 3));
    ASSERT_NE(smaller, nullptr);
    EXPECT_EQ(Bytes(smaller, 3), Bytes("abc", 3));
    mFirmware.Faults().FailNth(FAULT_KIND::Allocation, 1, EFI_OUT_OF_RESOURCES);
    EXPECT_EQ(ReallocPool(smaller, 3, 100), nullptr);
    EXPECT_EQ(smaller[0], 'a') << "still owned by the caller";
    (void)FreeAndClear(&smaller);
}

TEST_F(LibraryTest, MemCompareIsSignedBytes)
{
    EXPECT_EQ(MemCompare("abc", "abc", 3), 0);
    EXPECT_LT(MemCompare("\x80", "\x01", 1), 0);
    EXPECT_EQ(MemCompare("ab", "ac", 2), INTN('b') - INTN('c'));
}

TEST_F(LibraryTest, WideStrings)
{
    CHAR16 buffer[16] = u"Save";
    AppendWideString(buffer, u" & Exit");
    EXPECT_EQ(std::u16string(buffer), u"Save & Exit");
    EXPECT_EQ(FindWideSubstring(buffer, u"Exit"), buffer + 7);
    EXPECT_EQ(FindWideSubstring(buffer, u""), buffer);
    EXPECT_EQ(FindWideSubstring(buffer, u"Reset"), nullptr);
    EXPECT_EQ(CompareWideStringN(u"abcX", u"abcY", 3), 0);
    EXPECT_GT(CompareWideStringN(u"\xFFFF", u"a", 1), 0) << "characters compare unsigned";
}

TEST_F(LibraryTest, FilePathNodes)
{
    EFI_DEVICE_PATH_PROTOCOL* path = BuildFilePathDevicePath(nullptr, u"\\A");
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(DevicePathLength(path), 14u);
    EXPECT_EQ(DevicePathNodeLength(path), 10u);
    const auto* bytes = reinterpret_cast<const UINT8*>(path);
    EXPECT_EQ(bytes[0], MEDIA_DEVICE_PATH);
    EXPECT_EQ(bytes[1], MEDIA_FILEPATH_DP);
    EXPECT_EQ(Bytes(bytes + 10, 4), (std::vector<UINT8>{0x7F, 0xFF, 4, 0}));
    (void)FreeAndClear(&path);
}

TEST_F(LibraryTest, MalformedPathsEndAtTheBadNodeAndCopiesGetAnEndNode)
{
    const std::vector<UINT8> end = {0x7F, 0xFF, 4, 0};
    struct CASE {
        const char* what;
        std::vector<UINT8> bytes;
        UINTN nodes;
    };
    const CASE cases[] = {
        {"well formed", {0x01, 0x01, 6, 0, 0x02, 0x1F, 0x7F, 0xFF, 4, 0}, 6},
        {"node of length 2", {0x01, 0x01, 6, 0, 0x02, 0x1F, 0x04, 0x04, 2, 0, 0x7F, 0xFF, 4, 0}, 6},
        {"node of length 0", {0x04, 0x04, 0, 0}, 0},
        {"type 0", {0x00, 0x01, 8, 0, 0, 0, 0, 0}, 0},
        {"node past the bytes", {0x01, 0x01, 6, 0, 0x02, 0x1F, 0x04, 0x04, 40, 0}, 6},
        {"no end node", {0x01, 0x01, 6, 0, 0x02, 0x1F}, 6},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DevicePathNodesSize(c.bytes), c.nodes);
        EFI_DEVICE_PATH_PROTOCOL* copy = DuplicateDevicePathBytes(c.bytes);
        ASSERT_NE(copy, nullptr);
        const auto* bytes = reinterpret_cast<const UINT8*>(copy);
        EXPECT_EQ(Bytes(bytes + c.nodes, 4), end);
        EXPECT_EQ(DevicePathLength(copy), c.nodes + 4);
        (void)FreeAndClear(&copy);
    }
}

TEST_F(LibraryTest, AppendsKeepOneEndNode)
{
    const std::vector<UINT8> first = {0x01, 0x01, 6, 0, 0x02, 0x1F, 0x7F, 0xFF, 4, 0};
    const std::vector<UINT8> second = {0x03, 0x05, 6, 0, 0x01, 0x00, 0x7F, 0xFF, 4, 0};
    const auto* a = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(first.data());
    const auto* b = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(second.data());
    EFI_DEVICE_PATH_PROTOCOL* both = AppendDevicePath(a, b);
    ASSERT_EQ(DevicePathLength(both), 16u);
    EXPECT_EQ(Bytes(both, 16),
              (std::vector<UINT8>{0x01, 0x01, 6, 0, 0x02, 0x1F, 0x03, 0x05, 6, 0, 0x01, 0x00, 0x7F, 0xFF, 4, 0}));
    EFI_DEVICE_PATH_PROTOCOL* neither = AppendDevicePath(nullptr, nullptr);
    EXPECT_EQ(Bytes(neither, 4), (std::vector<UINT8>{0x7F, 0xFF, 4, 0}));
    EFI_DEVICE_PATH_PROTOCOL* withNode = AppendDevicePathNode(a, b);
    EXPECT_EQ(DevicePathLength(withNode), 16u);
    EFI_DEVICE_PATH_PROTOCOL* onlyFirst = AppendDevicePathNode(a, nullptr);
    EXPECT_EQ(Bytes(onlyFirst, 10), first);
    for (EFI_DEVICE_PATH_PROTOCOL* path : {both, neither, withNode, onlyFirst}) {
        (void)FreeAndClear(&path);
    }
}

TEST_F(LibraryTest, VariableReadsSizeTheirBuffer)
{
    const char value[] = {'f', 'r', '-', 'F', 'R'};
    ASSERT_EQ(gRT->SetVariable(u"Lang", &VENDOR, EFI_VARIABLE_NV_BS, sizeof(value), value), EFI_SUCCESS);
    UINTN size = 99;
    UINT32 attributes = 0;
    auto* read = static_cast<char*>(ReadVariableAlloc(u"Lang", &VENDOR, &attributes, &size));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(size, 5u);
    EXPECT_STREQ(read, "fr-FR") << "one zero byte past the value";
    EXPECT_EQ(attributes, EFI_VARIABLE_NV_BS);
    (void)FreeAndClear(&read);
    EXPECT_EQ(ReadVariableAlloc(u"Missing", &VENDOR, nullptr, &size), nullptr);
    EXPECT_EQ(size, 0u);

    void* buffer = AllocPool(1);
    size = 1;
    ASSERT_EQ(ReadVariableGrow(u"Lang", &VENDOR, nullptr, &size, &buffer), EFI_SUCCESS);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(Bytes(buffer, 5), Bytes(value, 5));
    (void)FreeAndClear(&buffer);
}

int gSignals = 0;
void EFIAPI CountSignal(EFI_EVENT, void*)
{
    ++gSignals;
}

TEST_F(LibraryTest, SignallingAGuidWakesItsListenersAndLeavesNothing)
{
    EFI_EVENT event = nullptr;
    void* registration = nullptr;
    ASSERT_EQ(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, CountSignal, nullptr, &event), EFI_SUCCESS);
    ASSERT_EQ(gBS->RegisterProtocolNotify(&VENDOR, event, &registration), EFI_SUCCESS);
    EXPECT_EQ(SignalGuidEvent(&VENDOR), EFI_SUCCESS);
    EXPECT_EQ(gSignals, 1);
    UINTN count = 0;
    EFI_HANDLE* handles = nullptr;
    EXPECT_EQ(gBS->LocateHandleBuffer(ByProtocol, &VENDOR, nullptr, &count, &handles), EFI_NOT_FOUND);
    (void)gBS->CloseEvent(event);
    UINT8 flag = 0;
    SetFlagCallback(nullptr, &flag);
    SetFlagCallback(nullptr, nullptr);
    EXPECT_EQ(flag, 1);
}

std::vector<UINT8> Hob(UINT16 type, UINT16 length)
{
    std::vector<UINT8> hob(length < 4 ? 4 : length, 0);
    std::memcpy(hob.data(), &type, 2);
    std::memcpy(hob.data() + 2, &length, 2);
    return hob;
}

TEST_F(LibraryTest, CapsuleHobsAreFoundAndABadLengthEndsTheWalk)
{
    std::vector<UINT8> list;
    for (const auto& hob : {Hob(0x0004, 24), Hob(HOB_TYPE_UEFI_CAPSULE, 16), Hob(0x0003, 8), Hob(0xFFFF, 8)}) {
        list.insert(list.end(), hob.begin(), hob.end());
    }
    const void* at = list.data();
    ASSERT_EQ(GetNextCapsuleHob(&at), EFI_SUCCESS);
    EXPECT_EQ(at, list.data() + 24);
    EXPECT_EQ(GetNextCapsuleHob(&at), EFI_NOT_FOUND) << "never the HOB it starts on";

    std::vector<UINT8> bad = Hob(0x0004, 4);
    std::vector<UINT8> tail = Hob(0xFFFF, 8);
    bad.insert(bad.end(), tail.begin(), tail.end());
    at = bad.data();
    EXPECT_EQ(GetNextCapsuleHob(&at), EFI_NOT_FOUND);
    EXPECT_EQ(GetNextCapsuleHob(nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(LibraryTest, ValuesBecomeHexText)
{
    CHAR16* text = nullptr;
    UINTN size = 0;
    const UINT8 number[] = {0x34, 0x12};
    ASSERT_EQ(ValueToHexText(&text, &size, number, sizeof(number)), EFI_SUCCESS);
    EXPECT_EQ(std::u16string(text), u"1234");
    EXPECT_EQ(size, 10u);
    (void)FreeAndClear(&text);
    const CHAR16 name[] = u"ABCDE";
    ASSERT_EQ(ValueToHexText(&text, &size, name, 10), EFI_SUCCESS);
    EXPECT_EQ(std::u16string(text), u"00410042004300440045");
    (void)FreeAndClear(&text);
}

} // namespace

namespace {

constexpr EFI_GUID BUS_PROTOCOL = {0x0BADF00D, 0x1234, 0x5678, {9, 9, 9, 9, 9, 9, 9, 9}};

EFI_STATUS EFIAPI NameInEnglishOnly(EFI_COMPONENT_NAME2_PROTOCOL*, EFI_HANDLE, EFI_HANDLE, const CHAR8* language,
                                    CHAR16** name)
{
    static CHAR16 text[] = u"Disk Controller";
    if (std::strcmp(language, "en") != 0) {
        return EFI_UNSUPPORTED;
    }
    *name = text;
    return EFI_SUCCESS;
}

TEST_F(LibraryTest, ControllersAreNamedByTheDriverThatOpenedThem)
{
    static EFI_COMPONENT_NAME2_PROTOCOL names = {nullptr, NameInEnglishOnly, const_cast<CHAR8*>("en")};
    static UINT8 busInterface = 0;
    EFI_HANDLE controller = mFirmware.Protocols().Add(nullptr, BUS_PROTOCOL, &busInterface);
    EFI_HANDLE driver = mFirmware.Protocols().Add(nullptr, EFI_COMPONENT_NAME2_PROTOCOL_GUID, &names);
    const CHAR16* name = nullptr;
    EXPECT_FALSE(GetControllerName(controller, nullptr, &name, nullptr)) << "nobody has opened it yet";
    void* opened = nullptr;
    ASSERT_EQ(gBS->OpenProtocol(controller, &BUS_PROTOCOL, &opened, driver, controller, EFI_OPEN_PROTOCOL_BY_DRIVER),
              EFI_SUCCESS);
    ASSERT_TRUE(GetControllerName(controller, nullptr, &name, nullptr));
    EXPECT_EQ(std::u16string(name), u"Disk Controller");
}

} // namespace
