// Setup entered again and again in one boot, as a user who checks a setting now and then: neither
// the driver's own strings nor the pool it holds may grow with each visit, nor with each switch
// between the modes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/entry.h"
#include "post/boot/boot_options.h"
#include "post/boot/load_option.h"
#include "tests/bench/front_end_host.h"

namespace {

constexpr EFI_GUID GLOBAL_VARIABLE = {0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}};
constexpr UINT32 NV_BS_RT = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
constexpr int VISITS = 4;
constexpr int MODE_SWITCHES = 3;

// An active boot option with a one-letter description and a small device path.
std::vector<uint8_t> BootOption(char16_t name)
{
    std::vector<uint8_t> option(sizeof(UINT32));
    const UINT32 attributes = LOAD_OPTION_ACTIVE;
    std::memcpy(option.data(), &attributes, sizeof(attributes));
    const std::vector<uint8_t> path = {0x04, 0x04, 0x08, 0x00, 'X', 0, 0, 0, 0x7F, 0xFF, 0x04, 0x00};
    option.push_back(static_cast<uint8_t>(path.size()));
    option.push_back(0);
    option.insert(option.end(), {static_cast<uint8_t>(name), 0, 0, 0});
    option.insert(option.end(), path.begin(), path.end());
    return option;
}

// The driver's own English strings in the HII database, counted over every id a string can have.
size_t EngineStrings(CSimulatedFirmware& firmware)
{
    size_t count = 0;
    for (UINT32 id = 1; id <= UINT16_MAX; ++id) {
        count += firmware.Hii().StringOf(gEngineHiiHandle, "en-US", static_cast<EFI_STRING_ID>(id)).has_value();
    }
    return count;
}

} // namespace

TEST(Visits, NeitherAVisitNorAModeSwitchAddsStringsOrPool)
{
    bench::CFrontEndHost host;
    CVariableStore& store = host.Firmware().Variables();
    store.Put(u"Boot0001", GLOBAL_VARIABLE, NV_BS_RT, BootOption(u'A'));
    store.Put(u"Boot0002", GLOBAL_VARIABLE, NV_BS_RT, BootOption(u'B'));
    store.Put(u"BootOrder", GLOBAL_VARIABLE, NV_BS_RT, {1, 0, 2, 0});
    ASSERT_TRUE(host.Start());
    // What the POST flow reads before setup is entered.
    ASSERT_EQ(BuildBootOptionList(false), EFI_SUCCESS);
    std::vector<size_t> held;
    std::vector<std::pair<size_t, size_t>> pool; // live blocks and bytes after each visit
    for (int visit = 0; visit < VISITS; ++visit) {
        ASSERT_TRUE(host.Enter());
        for (int a = 0; a < MODE_SWITCHES; ++a) {
            host.Press(SCAN_F7);
            host.Press(SCAN_F7);
        }
        ASSERT_TRUE(host.Leave());
        held.push_back(EngineStrings(host.Firmware()));
        const CMemoryService& memory = host.Firmware().Memory();
        pool.emplace_back(memory.LiveBlockCount(), memory.LiveBytes());
    }
    // The first visit may add the strings and pool blocks it keeps for the driver's life.
    for (int visit = 2; visit < VISITS; ++visit) {
        EXPECT_EQ(held[visit], held[1]) << "visit " << visit + 1;
        EXPECT_EQ(pool[visit], pool[1]) << "visit " << visit + 1;
    }
}
