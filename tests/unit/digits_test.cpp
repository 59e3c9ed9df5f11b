#include "convert/data_conversion_ascii.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace pendrel::conversion {
namespace {

// The digits of every count of digits, either side of each power of ten, and of
// random values, are those of std::to_string, padded with zeros to the width asked
// and appended after what the text held.
TEST(AppendDigits, GivesTheDecimalDigitsPaddedToTheWidth) {
    std::vector<std::uint64_t> values = {0, std::numeric_limits<std::uint64_t>::max(),
                                         std::numeric_limits<std::uint64_t>::max() - 1};
    for (std::uint64_t power = 1; power <= 1'000'000'000'000'000'000u; power *= 10) {
        for (const std::uint64_t value : {power - 1, power, power + 1, 2 * power - 1, 9 * power + power / 2}) {
            values.push_back(value);
        }
    }
    std::mt19937_64 random(11);
    for (int k = 0; k < 2000; ++k) values.push_back(random() >> (random() % 64));
    for (const std::uint64_t value : values) {
        for (const std::size_t width : {std::size_t{1}, std::size_t{3}, std::size_t{21}}) {
            std::string expected = std::to_string(value);
            if (expected.size() < width) expected.insert(0, width - expected.size(), '0');
            std::u16string text = u"x=";
            AppendDigits(text, value, width);
            ASSERT_EQ(text, u"x=" + std::u16string(expected.begin(), expected.end())) << value << " width " << width;
        }
    }
}

}  // namespace
}  // namespace pendrel::conversion
