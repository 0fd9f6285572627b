#include "engine/defaults/defaults_cache.h"

#include <vector>

#include "engine/setup_data/setup_data.h"
#include "nvar_image.h"
#include "tests/engine/engine_fixture.h"

namespace {

constexpr EFI_GUID kSetupGuid = {0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};
constexpr EFI_GUID kEngineGuid = {0xC811FA38, 0x42C8, 0x4579, {0xA9, 0xBB, 0x60, 0xE9, 0x4E, 0xDD, 0xFB, 0x34}};
constexpr UINT32 kNvAccess = 7;

class DefaultsCacheTest : public CEngineTest {
protected:
    void Store(const CHAR16* name, const EFI_GUID& guid, const std::vector<UINT8>& data)
    {
        ASSERT_EQ(gRT->SetVariable(name, &guid, kNvAccess, data.size(), data.data()), EFI_SUCCESS);
    }

    void StartWithImage(const std::vector<UINT8>& image)
    {
        std::vector<UINT8> setup(459, 0);
        setup[13] = 1;
        Store(u"Setup", kSetupGuid, setup);
        Store(u"ZULVEYSetup", kEngineGuid, std::vector<UINT8>(81, 'A'));
        if (!image.empty()) {
            Store(u"StdDefaults", DEFAULTS_IMAGE_GUID, image);
        }
        ASSERT_EQ(Load().entryStatus, EFI_SUCCESS);
        ASSERT_EQ(LoadDefaultCaches(), EFI_SUCCESS);
    }

    UINT8 StdByte(UINT32 index, UINTN offset)
    {
        UINT8 byte = 0xEE;
        EXPECT_EQ(AccessVariableCache(false, gStdDefaultsCache, gStdDefaultsCacheCount, index, offset, 1, &byte),
                  EFI_SUCCESS);
        return byte;
    }
};

TEST_F(DefaultsCacheTest, ImageValuesOverlayStorageAndNeverThePasswords)
{
    CNvarImage image;
    image.Add(u"Setup", kSetupGuid, {9, 9, 9, 9}, {});
    image.Add(u"ZULVEYSetup", kEngineGuid, std::vector<UINT8>(81, 'X'), {});
    StartWithImage(image.Image());
    EXPECT_EQ(StdByte(VARIABLE_SETUP, 0), 9);
    EXPECT_EQ(StdByte(VARIABLE_SETUP, 3), 9);
    EXPECT_EQ(StdByte(VARIABLE_SETUP, 13), 1); // beyond the image's 4 bytes: the stored value
    EXPECT_EQ(gStdDefaultsCache[VARIABLE_SETUP].Size, 459u);
    EXPECT_EQ(StdByte(VARIABLE_ENGINE_SETTINGS, 0), 'A');
    EXPECT_EQ(StdByte(VARIABLE_ENGINE_SETTINGS, 79), 'A');
    EXPECT_EQ(StdByte(VARIABLE_ENGINE_SETTINGS, 80), 'X');
}

TEST_F(DefaultsCacheTest, ACorruptImageLeavesTheStoredValues)
{
    CNvarImage image;
    image.Add(u"Setup", kSetupGuid, {9, 9, 9, 9}, {});
    image.Records()[4] = 0xF0; // a size past the image
    StartWithImage(image.Records());
    EXPECT_EQ(StdByte(VARIABLE_SETUP, 0), 0);
    EXPECT_EQ(StdByte(VARIABLE_SETUP, 13), 1);
    EXPECT_EQ(StdByte(VARIABLE_ENGINE_SETTINGS, 80), 'A');
}

} // namespace
