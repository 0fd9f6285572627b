// The whole flash step on the reference board: the board's verifier and update key, the flash
// driver that the capsule carries, and the flash part it writes, with capsules signed by the
// build's development key.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "efi_globals.h"
#include "reference/board_guid.h"
#include "reference/flash/flash_part.h"
#include "reference/flash_driver/flash_driver.h"
#include "reference/update/image_verifier.h"
#include "tests/simulator/simulated_firmware.h"
#include "update/flash/flash_update.h"

namespace {

using BYTES = std::vector<uint8_t>;
constexpr size_t ROM_OFFSET = 32;
const BYTES DRIVER_CODE = {'M', 'Z', ' ', 'r', 'e', 'f', 'e', 'r', 'e', 'n', 'c', 'e', ' ',
                           'f', 'l', 'a', 's', 'h', ' ', 'd', 'r', 'i', 'v', 'e', 'r'};

BYTES ReadCapsule(const char* name)
{
    std::ifstream file(std::string(VEXA_TEST_CAPSULES) + "/" + name, std::ios::binary);
    return BYTES(std::istreambuf_iterator<char>(file), {});
}

class CFlashChainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(InstallFlashPart(), EFI_SUCCESS);
        ASSERT_EQ(InstallImageVerifier(), EFI_SUCCESS);
        SIM_FAKE_IMAGE image;
        image.contents = DRIVER_CODE;
        image.entry = [this](EFI_HANDLE handle, EFI_SYSTEM_TABLE*) {
            ++m_driverStarts;
            return StartFlashDriver(handle);
        };
        m_firmware.Images().RegisterImage(image);
    }

    EFI_STATUS LoadAndValidate(const BYTES& capsule)
    {
        EFI_STATUS status = LoadFlashDriverFromCapsule(capsule.data(), capsule.size());
        if (!EFI_ERROR(status)) {
            status = ValidateCapsuleImage(capsule.data(), LoadedFlashDriver().Protocol);
        }
        return status;
    }

    bool PartErased()
    {
        const UINT8* part = FlashPartContents();
        return std::all_of(part, part + FLASH_PART_SIZE, [](UINT8 b) { return b == 0xFF; });
    }

    CSimulatedFirmware m_firmware;
    int m_driverStarts = 0;
};

} // namespace

TEST_F(CFlashChainTest, ASignedCapsuleLeavesExactlyItsRomInTheFlashPart)
{
    const BYTES capsule = ReadCapsule("good.cap");
    ASSERT_GT(capsule.size(), ROM_OFFSET + FLASH_PART_SIZE);
    ASSERT_EQ(LoadAndValidate(capsule), EFI_SUCCESS);
    CHAR16 message[256] = {};
    ASSERT_EQ(FlashCapsuleImage(capsule.data(), message, 256), EFI_SUCCESS);
    EXPECT_TRUE(
        std::equal(capsule.begin() + ROM_OFFSET, capsule.begin() + ROM_OFFSET + FLASH_PART_SIZE, FlashPartContents()));
}

TEST_F(CFlashChainTest, UnsignedOrAlteredCapsulesAreRefusedAndWriteNothing)
{
    BYTES altered = ReadCapsule("good.cap");
    altered[ROM_OFFSET + 5000] ^= 0x01; // inside the ROM, outside the driver: only the ROM check sees it
    BYTES alteredDriver = ReadCapsule("good.cap");
    const auto at = std::search(alteredDriver.begin(), alteredDriver.end(), DRIVER_CODE.begin(), DRIVER_CODE.end());
    ASSERT_NE(at, alteredDriver.end());
    at[3] ^= 0x20;
    const struct {
        const char* name;
        BYTES capsule;
        bool driverRuns;
    } cases[] = {
        {"unsigned driver", ReadCapsule("unsigned_driver.cap"), false},
        {"altered driver", alteredDriver, false},
        {"unsigned ROM", ReadCapsule("unsigned_rom.cap"), true},
        {"altered ROM", altered, true},
    };
    for (const auto& c : cases) {
        m_driverStarts = 0;
        EXPECT_TRUE(EFI_ERROR(LoadAndValidate(c.capsule))) << c.name;
        EXPECT_EQ(m_driverStarts > 0, c.driverRuns) << c.name;
        // The driver's own Flash checks again, whoever calls it.
        if (LoadedFlashDriver().Protocol != nullptr) {
            EXPECT_NE(LoadedFlashDriver().Protocol->Flash(c.capsule.data(), nullptr, 16), 0u) << c.name;
        }
        EXPECT_TRUE(PartErased()) << c.name;
    }
}

TEST_F(CFlashChainTest, WithoutTheKeySettingEveryImageIsRefused)
{
    ASSERT_EQ(gRT->SetVariable(UPDATE_KEY_VARIABLE, &REFERENCE_BOARD_VARIABLE_GUID, 0, 0, nullptr), EFI_SUCCESS);
    EXPECT_EQ(LoadAndValidate(ReadCapsule("good.cap")), EFI_SECURITY_VIOLATION);
    EXPECT_EQ(m_driverStarts, 0);
}

TEST_F(CFlashChainTest, ABootDiskThatRefusesTheRomFailsTheFlashAndKeepsTheOldOne)
{
    CMemoryVolume& disk = m_firmware.Files().AddVolume({.label = FLASH_PART_DISK_LABEL});
    const BYTES capsule = ReadCapsule("good.cap");
    ASSERT_EQ(LoadAndValidate(capsule), EFI_SUCCESS);
    m_firmware.Faults().FailWhen(FAULT_KIND::FileWrite,
                                 [](const FAULT_SITE& site) { return site.name == u"FLASH.ROM"; });
    CHAR16 message[256] = {};
    EXPECT_TRUE(EFI_ERROR(FlashCapsuleImage(capsule.data(), message, 256)));
    EXPECT_NE(message[0], 0) << "the user is told why";
    std::optional<BYTES> kept = disk.ReadFile(u"\\FLASH.ROM");
    EXPECT_TRUE(!kept.has_value() || kept->size() != FLASH_PART_SIZE) << "no half-kept image claims to be whole";

    // Once the disk takes it, the same capsule is kept whole.
    m_firmware.Faults().ClearAll();
    ASSERT_EQ(LoadAndValidate(capsule), EFI_SUCCESS);
    ASSERT_EQ(FlashCapsuleImage(capsule.data(), message, 256), EFI_SUCCESS);
    kept = disk.ReadFile(u"\\FLASH.ROM");
    ASSERT_TRUE(kept.has_value());
    ASSERT_EQ(kept->size(), FLASH_PART_SIZE);
    EXPECT_TRUE(
        std::equal(capsule.begin() + ROM_OFFSET, capsule.begin() + ROM_OFFSET + FLASH_PART_SIZE, kept->begin()));
}

namespace {

// A machine of the power-cut test: the firmware, the board's boot disk with what a run before left
// on it, the flash part and its verifier, and the flash driver that the capsule carries.
struct FLASH_BOOT {
    explicit FLASH_BOOT(const std::optional<BYTES>& kept)
        : disk(firmware.Files().AddVolume({.label = FLASH_PART_DISK_LABEL}))
    {
        if (kept.has_value()) {
            disk.WriteFile(u"\\FLASH.ROM", *kept);
        }
        EXPECT_EQ(InstallFlashPart(), EFI_SUCCESS);
        EXPECT_EQ(InstallImageVerifier(), EFI_SUCCESS);
        SIM_FAKE_IMAGE image;
        image.contents = DRIVER_CODE;
        image.entry = [](EFI_HANDLE handle, EFI_SYSTEM_TABLE*) { return StartFlashDriver(handle); };
        firmware.Images().RegisterImage(image);
        void* interface = nullptr;
        EXPECT_EQ(gBS->LocateProtocol(&VEXA_FLASH_PART_PROTOCOL_GUID, nullptr, &interface), EFI_SUCCESS);
        part = static_cast<VEXA_FLASH_PART_PROTOCOL*>(interface);
    }

    EFI_STATUS Flash(const BYTES& capsule)
    {
        EFI_STATUS status = LoadFlashDriverFromCapsule(capsule.data(), capsule.size());
        if (!EFI_ERROR(status)) {
            status = ValidateCapsuleImage(capsule.data(), LoadedFlashDriver().Protocol);
        }
        CHAR16 message[256] = {};
        return EFI_ERROR(status) ? status : FlashCapsuleImage(capsule.data(), message, 256);
    }

    // What the part holds, read as the board reads it.
    BYTES Contents()
    {
        BYTES contents(FLASH_PART_SIZE);
        EXPECT_EQ(part->Read(part, 0, contents.data(), contents.size()), EFI_SUCCESS);
        return contents;
    }

    CSimulatedFirmware firmware;
    CMemoryVolume& disk;
    VEXA_FLASH_PART_PROTOCOL* part = nullptr;
};

// The power goes after this many blocks have gone into the part.
size_t gBlocksBeforeCut = 0;
decltype(VEXA_FLASH_PART_PROTOCOL::Write) gPartWrite = nullptr;

EFI_STATUS EFIAPI WriteUntilTheCut(VEXA_FLASH_PART_PROTOCOL* self, UINT64 offset, const void* data, UINTN size)
{
    if (gBlocksBeforeCut == 0) {
        throw SIM_RESET{};
    }
    --gBlocksBeforeCut;
    return gPartWrite(self, offset, data, size);
}

} // namespace

// The power cut while a capsule is written, after any number of its blocks and in the middle of
// keeping the image on the boot disk: the next start finds the image that was there before, whole,
// and the same capsule then flashes and is kept.
TEST(FlashPowerCut, TheNextStartHasTheOldImageWholeAndTheNextFlashWorks)
{
    const BYTES capsule = ReadCapsule("good.cap");
    const BYTES rom(capsule.begin() + ROM_OFFSET, capsule.begin() + ROM_OFFSET + FLASH_PART_SIZE);
    const BYTES old(FLASH_PART_SIZE, 0xA5);
    constexpr size_t BLOCKS = FLASH_PART_SIZE / FLASH_BLOCK_SIZE;
    for (const size_t cut : {size_t{0}, size_t{1}, BLOCKS / 2, BLOCKS - 1}) {
        SCOPED_TRACE("power cut after block " + std::to_string(cut) + " of " + std::to_string(BLOCKS));
        std::optional<BYTES> kept;
        {
            FLASH_BOOT boot(old);
            gBlocksBeforeCut = cut;
            gPartWrite = std::exchange(boot.part->Write, WriteUntilTheCut);
            EXPECT_THROW((void)boot.Flash(capsule), SIM_RESET);
            boot.part->Write = gPartWrite;
            kept = boot.disk.ReadFile(u"\\FLASH.ROM");
        }
        FLASH_BOOT next(kept);
        EXPECT_TRUE(next.Contents() == old) << "the old image, whole";
        EXPECT_EQ(next.Flash(capsule), EFI_SUCCESS);
        EXPECT_TRUE(next.Contents() == rom);
        EXPECT_TRUE(next.disk.ReadFile(u"\\FLASH.ROM") == rom);
    }
    // The cut as the whole image goes onto the boot disk: the disk's write never happens.
    std::optional<BYTES> kept;
    {
        FLASH_BOOT boot(old);
        boot.firmware.Faults().FailWhen(FAULT_KIND::FileWrite, [](const FAULT_SITE& site) -> bool {
            if (site.name == u"FLASH.ROM") {
                throw SIM_RESET{};
            }
            return false;
        });
        EXPECT_THROW((void)boot.Flash(capsule), SIM_RESET);
        boot.firmware.Faults().ClearAll();
        kept = boot.disk.ReadFile(u"\\FLASH.ROM");
    }
    FLASH_BOOT next(kept);
    EXPECT_TRUE(next.Contents() == old);
    EXPECT_EQ(next.Flash(capsule), EFI_SUCCESS);
    EXPECT_TRUE(next.Contents() == rom);
}
