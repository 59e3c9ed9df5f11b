// The sparse vector reader on whole and damaged vectors. Vectors are built from the
// public description of the format (kind 5, count, column ids, end offsets counted
// from the vector's first byte, values); no corpus file has sparse columns.
#include <gtest/gtest.h>

#include "tables/sparse_vector.h"
#include "tests/support/user_table.h"

namespace pendrel {
namespace {

using testsupport::Bytes;

TEST(SparseVector, ReadsEachValueByItsColumnId) {
    const Bytes vector = testsupport::sparseVector({{3, {0x05, 0, 0, 0}}, {4, {}}, {9, {'x', 'y'}}});
    const auto values = ReadSparseVector(vector);
    ASSERT_TRUE(values);
    ASSERT_EQ(values->size(), 3u);
    EXPECT_EQ((*values)[0].columnId, 3);
    EXPECT_EQ(Bytes((*values)[0].bytes.begin(), (*values)[0].bytes.end()), (Bytes{0x05, 0, 0, 0}));
    EXPECT_TRUE((*values)[1].bytes.empty());
    EXPECT_EQ((*values)[2].columnId, 9);
    EXPECT_EQ(Bytes((*values)[2].bytes.begin(), (*values)[2].bytes.end()), (Bytes{'x', 'y'}));
}

// The high bit of an end offset marks a value kept outside the record; the offset
// itself is the rest of the entry.
TEST(SparseVector, AValueKeptOutsideTheRecordIsMarkedComplex) {
    const Bytes root = {4, 0, 0, 0, 1, 2, 3, 4};
    const Bytes vector = testsupport::sparseVector({{3, {7, 0, 0, 0}}, {6, root}}, {false, true});
    const auto values = ReadSparseVector(vector);
    ASSERT_TRUE(values);
    ASSERT_EQ(values->size(), 2u);
    EXPECT_FALSE((*values)[0].complex);
    EXPECT_EQ(Bytes((*values)[0].bytes.begin(), (*values)[0].bytes.end()), (Bytes{7, 0, 0, 0}));
    EXPECT_TRUE((*values)[1].complex);
    EXPECT_EQ(Bytes((*values)[1].bytes.begin(), (*values)[1].bytes.end()), root);
}

TEST(SparseVector, RefusesDamagedVectors) {
    const Bytes whole = testsupport::sparseVector({{3, {1, 2}}, {5, {3, 4, 5}}});  // 4 + 8 + 5 bytes
    struct Case {
        const char* what;
        std::size_t at;
        std::uint8_t byte;
        std::size_t keep;
    };
    const Case cases[] = {
        {"another complex kind", 0, 4, whole.size()},
        {"a count beyond the bytes", 2, 9, whole.size()},
        {"an end offset going back", 10, 11, whole.size()},
        {"an end offset past the end", 10, 18, whole.size()},
        {"cut short", 0, 5, whole.size() - 1},
        {"shorter than its header", 0, 5, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes damaged = whole;
        damaged[c.at] = c.byte;
        damaged.resize(c.keep);
        EXPECT_FALSE(ReadSparseVector(damaged));
    }
    EXPECT_TRUE(ReadSparseVector(whole));
}

}  // namespace
}  // namespace pendrel
