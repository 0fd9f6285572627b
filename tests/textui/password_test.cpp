#include "tests/textui/text_screen_fixture.h"
#include "textui/password/password_data.h"
#include "textui/password/password_prompt.h"

#include <cstring>

namespace {

using CPasswordTest = CTextScreenTest;

TEST_F(CPasswordTest, EncodingIgnoresCaseAndLeavesAnOddByte)
{
    CHAR16 lower[PASSWORD_MAX_CHARS] = {u'a', u'b', u'c'};
    CHAR16 upper[PASSWORD_MAX_CHARS] = {u'A', u'B', u'C'};
    EncodePassword(lower, PASSWORD_BLOCK_SIZE);
    EncodePassword(upper, PASSWORD_BLOCK_SIZE);
    EXPECT_EQ(std::memcmp(lower, upper, PASSWORD_BLOCK_SIZE), 0);
    EXPECT_NE(lower[0], u'A');

    UINT8 odd[5] = {'x', 0, 'y', 0, 0x5A};
    EncodePassword(odd, sizeof odd);
    EXPECT_EQ(odd[4], 0x5A);
}

} // namespace
