#include "convert/utf.h"

#include <gtest/gtest.h>

namespace pendrel {
namespace {

TEST(Utf, RoundTripsAllPlanes) {
    const std::u16string text = u"abc \u00e9\u0416\u4e2d \U0001F600";
    EXPECT_EQ(ToUtf8(text), "abc \xc3\xa9\xd0\x96\xe4\xb8\xad \xf0\x9f\x98\x80");
    EXPECT_EQ(FromUtf8(ToUtf8(text)), text);
}

TEST(Utf, BrokenInputBecomesReplacementCharacters) {
    EXPECT_EQ(ToUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xef\xbf\xbdx");
    EXPECT_EQ(FromUtf8("a\xff" "b"), u"a\uFFFDb");
    EXPECT_EQ(FromUtf8("a\xe4\xb8"), u"a\uFFFD");          // cut short
    EXPECT_EQ(FromUtf8("\xc0\xaf"), u"\uFFFD\uFFFD");      // overlong
}

}  // namespace
}  // namespace pendrel
