#include "engine/defaults/nvar_store.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "nvar_image.h"

namespace {

constexpr EFI_GUID kSetupGuid = {0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};
constexpr EFI_GUID kOtherGuid = {0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};

std::vector<UINT8> Read(const std::vector<UINT8>& image, const CHAR16* name, const EFI_GUID& guid,
                        EFI_STATUS* status = nullptr)
{
    NVAR_STORE store;
    InitNvarStore(store, image, 0);
    size_t size = 0;
    EFI_STATUS s = GetNvarVariable(store, name, &guid, &size, nullptr);
    std::vector<UINT8> data(size);
    if (s == EFI_BUFFER_TOO_SMALL) {
        s = GetNvarVariable(store, name, &guid, &size, data.data());
    }
    if (status) {
        *status = s;
    }
    return s == EFI_SUCCESS ? data : std::vector<UINT8>{};
}

TEST(NvarStore, NewestVersionOfAChainIsRead)
{
    CNvarImage image;
    const size_t first = image.Add(u"Setup", kSetupGuid, {1, 1, 1}, {});
    const size_t second = image.Add(u"Setup", kSetupGuid, {2, 2, 2}, {});
    const size_t third = image.Add(u"", kSetupGuid, {3, 3, 3, 3}, {.DataOnly = true});
    image.Chain(first, second);
    image.Chain(second, third);
    EXPECT_EQ(Read(image.Image(), u"Setup", kSetupGuid), (std::vector<UINT8>{3, 3, 3, 3}));
}

TEST(NvarStore, ChainStopsAtAVersionWithABadChecksum)
{
    CNvarImage image;
    const size_t first = image.Add(u"Setup", kSetupGuid, {7, 7}, {.Checksum = true});
    const size_t second = image.Add(u"Setup", kSetupGuid, {9, 9}, {.Checksum = true});
    image.Chain(first, second);
    image.Records()[second + 10 + 16] ^= 0x01; // a name byte: the sum no longer holds
    EXPECT_EQ(Read(image.Image(), u"Setup", kSetupGuid), (std::vector<UINT8>{7, 7}));
}

TEST(NvarStore, AsciiNameAndGuidTableMatchAUtf16Query)
{
    CNvarImage image;
    image.Add(u"Other", kOtherGuid, {5}, {.InlineGuid = false, .GuidIndex = 0});
    image.Add(u"Setup", kSetupGuid, {6}, {.AsciiName = true, .InlineGuid = false, .GuidIndex = 1});
    EXPECT_EQ(Read(image.Image({kOtherGuid, kSetupGuid}), u"Setup", kSetupGuid), (std::vector<UINT8>{6}));
    EXPECT_TRUE(Read(image.Image({kOtherGuid, kSetupGuid}), u"Setup", kOtherGuid).empty());
}

TEST(NvarStore, ShortBufferReportsTheSize)
{
    CNvarImage image;
    image.Add(u"Setup", kSetupGuid, {1, 2, 3, 4}, {});
    const std::vector<UINT8> bytes = image.Image();
    NVAR_STORE store;
    InitNvarStore(store, bytes, 0);
    UINT8 buffer[2];
    size_t size = sizeof(buffer);
    EXPECT_EQ(GetNvarVariable(store, u"Setup", &kSetupGuid, &size, buffer), EFI_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(GetNvarVariable(store, nullptr, &kSetupGuid, &size, buffer), EFI_INVALID_PARAMETER);
}

// Damaged records are refused without reading outside the image (the sanitizers watch).
TEST(NvarStore, MalformedRecordsYieldNothing)
{
    struct CASE {
        const char* Name;
        void (*Damage)(std::vector<UINT8>&);
    };
    const CASE cases[] = {
        {"size past the store end",
         [](std::vector<UINT8>& r) {
             r[4] = 0xF0;
             r[5] = 0x7F;
         }},
        {"size too small",
         [](std::vector<UINT8>& r) {
             r[4] = 10;
             r[5] = 0;
         }},
        {"next inside the record",
         [](std::vector<UINT8>& r) {
             r[6] = 4;
             r[7] = 0;
             r[8] = 0;
         }},
        {"name without terminator",
         [](std::vector<UINT8>& r) {
             r[r.size() - 1] = 'x';
             r[r.size() - 2] = 'x';
             r[r.size() - 3] = 'x';
             r[r.size() - 4] = 'x';
         }},
        {"extended length past the data",
         [](std::vector<UINT8>& r) {
             r[9] |= NVAR_FLAG_EXTENDED;
             r[r.size() - 2] = 0xFF;
             r[r.size() - 1] = 0;
         }},
        {"GUID slot outside the image",
         [](std::vector<UINT8>& r) {
             r[9] &= UINT8(~NVAR_FLAG_GUID_INLINE);
             r[10] = 200;
         }},
        {"bad signature", [](std::vector<UINT8>& r) { r[0] = 'X'; }},
    };
    for (const CASE& c : cases) {
        CNvarImage image;
        image.Add(u"Setup", kSetupGuid, {}, {});
        c.Damage(image.Records());
        std::vector<UINT8> bytes = image.Records(); // no free space or table: records end the image
        EFI_STATUS status = EFI_SUCCESS;
        (void)Read(bytes, u"Setup", kSetupGuid, &status);
        EXPECT_EQ(status, EFI_NOT_FOUND) << c.Name;
    }
}

TEST(NvarStore, NextThatLandsOnTheStoreEndEndsTheChain)
{
    CNvarImage image;
    const size_t first = image.Add(u"Setup", kSetupGuid, {4}, {});
    std::vector<UINT8> bytes = image.Records();
    const size_t next = bytes.size() - first;
    bytes[6] = UINT8(next);
    bytes[7] = 0;
    bytes[8] = 0;
    EXPECT_EQ(Read(bytes, u"Setup", kSetupGuid), (std::vector<UINT8>{4}));
}

} // namespace
