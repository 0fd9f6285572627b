// The library workload on the host: it succeeds, repeats exactly, and refuses damaged input.
#include "tests/qemu/library_workload.h"

#include <gtest/gtest.h>

#include <vector>

TEST(LibraryWorkload, RepeatsExactly)
{
    LIBRARY_CHECKSUMS first{};
    LIBRARY_CHECKSUMS second{};
    ASSERT_TRUE(RunLibraryWorkload(EmbeddedLibraryInputs(), &first));
    ASSERT_TRUE(RunLibraryWorkload(EmbeddedLibraryInputs(), &second));
    EXPECT_EQ(first, second);
    EXPECT_NE(first.Glyphs, first.Shape);
}

TEST(LibraryWorkload, RefusesDamagedInputs)
{
    const LIBRARY_INPUTS good = EmbeddedLibraryInputs();
    std::vector<UINT8> font(good.Font.begin(), good.Font.begin() + 64); // a truncated font
    std::vector<UINT8> png(good.Png.begin(), good.Png.end());
    png[20] ^= 0xFF; // the header's width, under its CRC
    LIBRARY_CHECKSUMS checksums{};
    EXPECT_FALSE(RunLibraryWorkload({font, good.Png}, &checksums));
    EXPECT_FALSE(RunLibraryWorkload({good.Font, png}, &checksums));
}
