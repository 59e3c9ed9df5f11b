#include "engine/item.h"

#include <gtest/gtest.h>

namespace pendrel {
namespace {

TEST(Item, TextRoundTripAndMarkers) {
    ITEM null = ITEM::null();
    EXPECT_EQ(null.length(), 12u);
    EXPECT_EQ(null.placeholder, 0);
    EXPECT_TRUE(null.isNullMarker());
    EXPECT_TRUE(null.isNull);
    EXPECT_FALSE(null.isEmptyValue());
    // The same bytes without the flag are a stored text, not a NULL.
    EXPECT_FALSE(ITEM::fromText(u"<NULL>").isNull);
    EXPECT_NE(ITEM::fromText(u"<NULL>"), null);
    EXPECT_TRUE(ITEM::fromBytes({}).isEmptyValue());
    EXPECT_FALSE(ITEM::notDecoded().isEmptyValue());
    EXPECT_EQ(ITEM::notDecoded().placeholder, 1);
    EXPECT_EQ(ITEM::formula().text(), u"Formula based data");
    EXPECT_EQ(ITEM::fromText(u"\u0416ab").data, (std::vector<std::uint8_t>{0x16, 0x04, 'a', 0, 'b', 0}));
}

TEST(Item, TextStopsAtFirstZeroCharacter) {
    const std::uint8_t bytes[] = {'U', 0, 0, 0, 'x', 0};
    EXPECT_EQ(ITEM::fromBytes(bytes).text(), u"U");
    EXPECT_FALSE(ITEM::fromBytes(bytes).isNullMarker());
}

}  // namespace
}  // namespace pendrel
