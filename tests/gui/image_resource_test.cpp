// The board's resource image file: its images decode, damaged files give nothing, and the
// protocol hands out pool copies.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "efi_globals.h"
#include "gui/canvas/image_decoder.h"
#include "reference/gui/image_resource.h"
#include "tests/simulator/simulated_firmware.h"

namespace {

std::vector<UINT8> Header(UINT16 count)
{
    std::vector<UINT8> bytes = {'V', 'X', 'R', 'I', 1, 0, static_cast<UINT8>(count), 0};
    return bytes;
}

void AddEntry(std::vector<UINT8>& bytes, UINT16 index, UINT32 offset, UINT32 size)
{
    const UINT8 entry[12] = {static_cast<UINT8>(index),
                             static_cast<UINT8>(index >> 8),
                             0,
                             0,
                             static_cast<UINT8>(offset),
                             static_cast<UINT8>(offset >> 8),
                             static_cast<UINT8>(offset >> 16),
                             static_cast<UINT8>(offset >> 24),
                             static_cast<UINT8>(size),
                             static_cast<UINT8>(size >> 8),
                             static_cast<UINT8>(size >> 16),
                             static_cast<UINT8>(size >> 24)};
    bytes.insert(bytes.end(), entry, entry + sizeof(entry));
}

} // namespace

TEST(ResourceImages, TheCursorsDecodeAtTheirSize)
{
    const std::span<const UINT8> file(gBoardResourceImages, gBoardResourceImagesSize);
    for (UINT16 index : {UINT16{2560}, UINT16{2561}}) {
        const auto image = DecodeImage(FindResourceImage(file, index));
        ASSERT_NE(image, nullptr) << index;
        EXPECT_EQ(image->Width(), 32);
        EXPECT_EQ(image->Height(), 32);
    }
    EXPECT_TRUE(FindResourceImage(file, 7).empty());
}

TEST(ResourceImages, DamagedFilesGiveNoImage)
{
    std::vector<UINT8> good = Header(1);
    AddEntry(good, 5, 20, 2);
    good.push_back(0xAB);
    good.push_back(0xCD);
    EXPECT_EQ(FindResourceImage(good, 5).size(), 2U);

    std::vector<UINT8> pastTheEnd = Header(1);
    AddEntry(pastTheEnd, 5, 20, 0xFFFFFFF0);
    std::vector<UINT8> shortTable = Header(3);
    AddEntry(shortTable, 4, 20, 1);
    std::vector<UINT8> wrongMagic = good;
    wrongMagic[0] = 'W';
    std::vector<UINT8> wrongVersion = good;
    wrongVersion[4] = 2;
    for (const auto& bad : {pastTheEnd, shortTable, wrongMagic, wrongVersion, std::vector<UINT8>{}}) {
        EXPECT_TRUE(FindResourceImage(bad, 5).empty());
    }
}

TEST(ResourceImages, ProtocolCopiesImagesOfTheFrontEndsFileOnly)
{
    CSimulatedFirmware firmware;
    ASSERT_EQ(InstallImageResource(), EFI_SUCCESS);
    IMAGE_RESOURCE_PROTOCOL* protocol = BoardImageResource();
    ASSERT_NE(protocol, nullptr);
    ASSERT_EQ(protocol->OpenFile(protocol, &IMAGE_RESOURCE_FILE_GUID), EFI_SUCCESS);
    VOID* buffer = nullptr;
    UINTN size = 0;
    ASSERT_EQ(protocol->GetImage(protocol, &IMAGE_RESOURCE_FILE_GUID, 2560, &buffer, &size), EFI_SUCCESS);
    EXPECT_NE(DecodeImage({static_cast<const uint8_t*>(buffer), size}), nullptr);
    EXPECT_EQ(gBS->FreePool(buffer), EFI_SUCCESS);
    const EFI_GUID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(protocol->GetImage(protocol, &other, 2560, &buffer, &size), EFI_NOT_FOUND);
    EXPECT_EQ(protocol->GetImage(protocol, &IMAGE_RESOURCE_FILE_GUID, 2500, &buffer, &size), EFI_NOT_FOUND);
    EXPECT_EQ(protocol->CloseFile(protocol, &IMAGE_RESOURCE_FILE_GUID), EFI_SUCCESS);
    EXPECT_EQ(protocol->CloseFile(protocol, &IMAGE_RESOURCE_FILE_GUID), EFI_NOT_FOUND);
}
