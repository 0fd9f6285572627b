// The simulated runtime services: the variable store's rules, the clock and the reset.
#include "tests/simulator/simulated_firmware.h"

#include "efi_globals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr EFI_GUID VENDOR = {0xAABBCCDD, 0x1122, 0x3344, {0x55, 0x66, 0x77, 0x88, 0x99, 0x00, 0xAA, 0xBB}};
constexpr EFI_GUID OTHER_VENDOR = {0xAABBCCDD, 0x1122, 0x3344, {0x55, 0x66, 0x77, 0x88, 0x99, 0x00, 0xAA, 0xBC}};

class RuntimeServices : public ::testing::Test {
protected:
    EFI_STATUS Set(const char16_t* name, UINT32 attributes, std::vector<uint8_t> data, const EFI_GUID& vendor = VENDOR)
    {
        return gRT->SetVariable(name, &vendor, attributes, data.size(), data.data());
    }

    CSimulatedFirmware fw;
};

TEST_F(RuntimeServices, SetVariableRefusesBadAttributeSets)
{
    struct CASE {
        UINT32 attributes;
        EFI_STATUS expected;
    };
    const CASE cases[] = {
        {EFI_VARIABLE_RUNTIME_ACCESS, EFI_INVALID_PARAMETER},
        {EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_RUNTIME_ACCESS, EFI_INVALID_PARAMETER},
        {EFI_VARIABLE_NV_BS | EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS, EFI_UNSUPPORTED},
        {EFI_VARIABLE_NV_BS | 0x100, EFI_INVALID_PARAMETER},
        {EFI_VARIABLE_NV_BS_RT, EFI_SUCCESS},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(Set(u"Probe", c.attributes, {1}), c.expected) << c.attributes;
    }
    // The attributes of an existing variable cannot change, not even by a delete.
    EXPECT_EQ(Set(u"Probe", EFI_VARIABLE_NV_BS, {2}), EFI_INVALID_PARAMETER);
    EXPECT_EQ(gRT->SetVariable(u"Probe", &VENDOR, EFI_VARIABLE_NV_BS, 0, nullptr), EFI_INVALID_PARAMETER);
    EXPECT_EQ(gRT->SetVariable(u"Probe", &VENDOR, EFI_VARIABLE_NV_BS_RT, 0, nullptr), EFI_SUCCESS);
    EXPECT_EQ(fw.Variables().Find(u"Probe", VENDOR), nullptr);
    EXPECT_EQ(gRT->SetVariable(u"Probe", &VENDOR, 0, 0, nullptr), EFI_NOT_FOUND);
}

TEST_F(RuntimeServices, GetVariableReportsSizeAndAttributes)
{
    ASSERT_EQ(Set(u"Setup", EFI_VARIABLE_NV_BS_RT, {1, 2, 3}), EFI_SUCCESS);
    UINT32 attributes = 0;
    UINTN size = 1;
    uint8_t small = 0;
    EXPECT_EQ(gRT->GetVariable(u"Setup", &VENDOR, &attributes, &size, &small), EFI_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(attributes, EFI_VARIABLE_NV_BS_RT);
    uint8_t data[3] = {};
    EXPECT_EQ(gRT->GetVariable(u"Setup", &VENDOR, nullptr, &size, data), EFI_SUCCESS);
    EXPECT_EQ(data[2], 3);
    EXPECT_EQ(gRT->GetVariable(u"Setup", &OTHER_VENDOR, nullptr, &size, data), EFI_NOT_FOUND);

    ASSERT_EQ(Set(u"Setup", EFI_VARIABLE_NV_BS_RT | EFI_VARIABLE_APPEND_WRITE, {4}), EFI_SUCCESS);
    EXPECT_EQ(fw.Variables().Data(u"Setup", VENDOR), (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST_F(RuntimeServices, SizeLimitsOfOneVariableAndOfTheStore)
{
    const size_t nameBytes = sizeof(u"Big");
    std::vector<uint8_t> largest(SIM_MAX_VARIABLE_SIZE - nameBytes, 0x5A);
    EXPECT_EQ(Set(u"Big", EFI_VARIABLE_NV_BS, largest), EFI_SUCCESS);
    largest.push_back(0);
    EXPECT_EQ(Set(u"Big", EFI_VARIABLE_NV_BS, largest), EFI_INVALID_PARAMETER);

    UINT64 maximum = 0;
    UINT64 remaining = 0;
    UINT64 largestVariable = 0;
    ASSERT_EQ(gRT->QueryVariableInfo(EFI_VARIABLE_NV_BS, &maximum, &remaining, &largestVariable), EFI_SUCCESS);
    EXPECT_EQ(maximum, SIM_NV_STORE_SIZE);
    EXPECT_EQ(largestVariable, SIM_MAX_VARIABLE_SIZE);
    EXPECT_LT(remaining, maximum - (SIM_MAX_VARIABLE_SIZE - 1));

    std::vector<uint8_t> chunk(30'000, 1);
    EFI_STATUS status = EFI_SUCCESS;
    int written = 0;
    for (char16_t n = u'A'; n <= u'Z' && status == EFI_SUCCESS; ++n) {
        const char16_t name[] = {u'V', n, 0};
        status = Set(name, EFI_VARIABLE_NV_BS, chunk);
        written += status == EFI_SUCCESS ? 1 : 0;
    }
    EXPECT_EQ(status, EFI_OUT_OF_RESOURCES);
    EXPECT_EQ(written, 7); // 256 KiB holds the big one and seven more
    EXPECT_EQ(gRT->QueryVariableInfo(EFI_VARIABLE_RUNTIME_ACCESS, &maximum, &remaining, &largestVariable),
              EFI_INVALID_PARAMETER);
}

TEST_F(RuntimeServices, GetNextVariableNameWalksTheStore)
{
    ASSERT_EQ(Set(u"A", EFI_VARIABLE_NV_BS, {1}), EFI_SUCCESS);
    ASSERT_EQ(Set(u"LongerName", EFI_VARIABLE_BOOTSERVICE_ACCESS, {1}, OTHER_VENDOR), EFI_SUCCESS);

    CHAR16 name[4] = {0};
    EFI_GUID vendor{};
    UINTN size = sizeof(name);
    ASSERT_EQ(gRT->GetNextVariableName(&size, name, &vendor), EFI_SUCCESS);
    EXPECT_EQ(std::u16string(name), u"A");
    EXPECT_EQ(size, sizeof(u"A"));
    EXPECT_EQ(vendor, VENDOR);

    size = sizeof(name);
    EXPECT_EQ(gRT->GetNextVariableName(&size, name, &vendor), EFI_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, sizeof(u"LongerName"));
    EXPECT_EQ(std::u16string(name), u"A"); // untouched, so the caller can grow and retry

    std::vector<CHAR16> big(size / sizeof(CHAR16));
    big[0] = u'A';
    EXPECT_EQ(gRT->GetNextVariableName(&size, big.data(), &vendor), EFI_SUCCESS);
    EXPECT_EQ(std::u16string(big.data()), u"LongerName");
    EXPECT_EQ(vendor, OTHER_VENDOR);
    EXPECT_EQ(gRT->GetNextVariableName(&size, big.data(), &vendor), EFI_NOT_FOUND);

    const CHAR16 unknown[] = u"Nope";
    std::vector<CHAR16> copy(unknown, unknown + 5);
    size = copy.size() * sizeof(CHAR16);
    EXPECT_EQ(gRT->GetNextVariableName(&size, copy.data(), &vendor), EFI_INVALID_PARAMETER);

    CHAR16 unterminated[2] = {u'A', u'B'};
    size = sizeof(unterminated);
    CExpectViolation expect("not terminated");
    EXPECT_EQ(gRT->GetNextVariableName(&size, unterminated, &vendor), EFI_INVALID_PARAMETER);
}

TEST_F(RuntimeServices, LockedVariablesAndWriteFaults)
{
    fw.Variables().Put(u"PlatformLangCodes", VENDOR, EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS,
                       {'e', 'n', 0});
    fw.Variables().Lock(u"PlatformLangCodes", VENDOR);
    EXPECT_EQ(Set(u"PlatformLangCodes", EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS, {'f', 0}),
              EFI_WRITE_PROTECTED);

    fw.Faults().FailWhen(FAULT_KIND::VariableWrite, [](const FAULT_SITE& site) { return site.name == u"Setup"; });
    EXPECT_EQ(Set(u"Setup", EFI_VARIABLE_NV_BS, {9}), EFI_DEVICE_ERROR);
    EXPECT_EQ(fw.Variables().Find(u"Setup", VENDOR), nullptr);
    EXPECT_EQ(Set(u"Other", EFI_VARIABLE_NV_BS, {9}), EFI_SUCCESS);
    EXPECT_EQ(fw.Faults().Injected(FAULT_KIND::VariableWrite), 1u);
}

TEST_F(RuntimeServices, VariableServicesAboveCallbackAreRefused)
{
    EFI_TPL old = gBS->RaiseTPL(TPL_NOTIFY);
    {
        CExpectViolation expect("SetVariable called at TPL 16");
        EXPECT_TRUE(EFI_ERROR(Set(u"Late", EFI_VARIABLE_NV_BS, {1})));
    }
    gBS->RestoreTPL(old);
}

TEST_F(RuntimeServices, ClockRunsWithVirtualTimeAndChecksSetTime)
{
    EFI_TIME now{};
    ASSERT_EQ(gRT->GetTime(&now, nullptr), EFI_SUCCESS);
    EXPECT_EQ(now.Year, 2026);
    EXPECT_EQ(now.Minute, 30);
    fw.Advance(90 * TICKS_PER_SECOND);
    ASSERT_EQ(gRT->GetTime(&now, nullptr), EFI_SUCCESS);
    EXPECT_EQ(now.Minute, 31);
    EXPECT_EQ(now.Second, 30);

    EFI_TIME leap = {2024, 2, 29, 23, 59, 59, 0, 0, 0x7FF, 0, 0};
    ASSERT_EQ(gRT->SetTime(&leap), EFI_SUCCESS);
    fw.Advance(TICKS_PER_SECOND);
    ASSERT_EQ(gRT->GetTime(&now, nullptr), EFI_SUCCESS);
    EXPECT_EQ(now.Month, 3);
    EXPECT_EQ(now.Day, 1);
    EXPECT_EQ(now.Hour, 0);

    EFI_TIME bad = {2023, 2, 29, 0, 0, 0, 0, 0, 0x7FF, 0, 0};
    EXPECT_EQ(gRT->SetTime(&bad), EFI_INVALID_PARAMETER);
    bad = {2024, 13, 1, 0, 0, 0, 0, 0, 0x7FF, 0, 0};
    EXPECT_EQ(gRT->SetTime(&bad), EFI_INVALID_PARAMETER);

    BOOLEAN enabled = TRUE;
    BOOLEAN pending = TRUE;
    ASSERT_EQ(gRT->SetWakeupTime(TRUE, &leap), EFI_SUCCESS);
    ASSERT_EQ(gRT->GetWakeupTime(&enabled, &pending, &now), EFI_SUCCESS);
    EXPECT_EQ(enabled, TRUE);
    EXPECT_EQ(now.Day, 29);
}

TEST(RuntimeReset, ResetEndsTheRunAndKeepsTheNonVolatileStore)
{
    std::shared_ptr<CVariableStore> store;
    {
        CSimulatedFirmware fw;
        store = fw.SharedVariables();
        std::vector<uint8_t> value = {7};
        ASSERT_EQ(gRT->SetVariable(u"Kept", &VENDOR, EFI_VARIABLE_NV_BS, 1, value.data()), EFI_SUCCESS);
        ASSERT_EQ(gRT->SetVariable(u"Lost", &VENDOR, EFI_VARIABLE_BOOTSERVICE_ACCESS, 1, value.data()), EFI_SUCCESS);
        try {
            gRT->ResetSystem(EfiResetWarm, EFI_SUCCESS, 0, nullptr);
            ADD_FAILURE() << "ResetSystem returned";
        } catch (const SIM_RESET& reset) {
            EXPECT_EQ(reset.type, EfiResetWarm);
        }
    }
    CSimulatedFirmware again(store);
    EXPECT_EQ(again.Variables().Data(u"Kept", VENDOR), std::vector<uint8_t>{7});
    EXPECT_EQ(again.Variables().Find(u"Lost", VENDOR), nullptr);
}

TEST(RuntimeReset, WatchdogResetsWhenItsTimeComes)
{
    CSimulatedFirmware fw;
    constexpr UINT64 APPLICATION_CODE = 0x10000;
    ASSERT_EQ(gBS->SetWatchdogTimer(5, APPLICATION_CODE, 0, nullptr), EFI_SUCCESS);
    EXPECT_EQ(gBS->SetWatchdogTimer(5, 0, 0, nullptr), EFI_INVALID_PARAMETER);
    EXPECT_EQ(gBS->Stall(4'000'000), EFI_SUCCESS);
    EXPECT_THROW((void)gBS->Stall(2'000'000), SIM_RESET);
}

} // namespace
