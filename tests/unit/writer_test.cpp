// The test-support writer puts every byte where the on-disk format says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/page.h"
#include "tests/support/lob_records.h"
#include "tests/support/lob_store.h"
#include "tests/support/mdf_builder.h"
#include "tests/support/page_builder.h"
#include "tests/support/record_builder.h"

namespace pendrel::testsupport {
namespace {

std::uint16_t u16(const Bytes& b, std::size_t at) { return loadLE<std::uint16_t>(b.data() + at); }
std::uint16_t u16(PageView p, std::size_t at) { return loadLE<std::uint16_t>(p.data() + at); }
std::uint32_t u32(PageView p, std::size_t at) { return loadLE<std::uint32_t>(p.data() + at); }

TEST(MdfBuilder, BootVersionLiesAtByte73828) {
    for (const std::int16_t version : {std::int16_t{539}, std::int16_t{611}, std::int16_t{661}, std::int16_t{852},
                                       std::int16_t{-2}}) {
        MdfBuilder mdf;
        mdf.setBootVersion(version);
        ASSERT_GT(mdf.size(), kBootVersionOffset + 2);
        EXPECT_EQ(loadLE<std::int16_t>(mdf.bytes().data() + kBootVersionOffset), version);
        EXPECT_EQ(mdf.size() % kPageSize, 0u);
    }
}

TEST(MdfBuilder, SizeIsAnyByteCountAndPagesLieAtTheirOffsets) {
    MdfBuilder mdf;
    mdf.setFirstFreePage(1);
    const std::uint32_t first = mdf.allocatePage();
    const std::uint32_t second = mdf.allocatePage();
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);
    mdf.page(second)[200] = 0xAB;
    EXPECT_EQ(mdf.bytes()[2 * kPageSize + 200], 0xAB);
    mdf.editHeader(second, [](PageHeader& h) { h.nextPage = 0xDEADBEEF; });
    EXPECT_EQ(u32(mdf.page(second), page_header::kNextPage), 0xDEADBEEFu);
    EXPECT_EQ(mdf.bytes()[2 * kPageSize + 200], 0xAB);

    mdf.resize(2 * kPageSize + 100);  // a trailing partial page
    EXPECT_EQ(mdf.size(), 2 * kPageSize + 100);
    EXPECT_EQ(mdf.pageCount(), 2u);
    const MdfBuilder& view = mdf;
    EXPECT_THROW(view.page(2), std::out_of_range);

    MdfBuilder a, b;
    a.fillGarbage(0, 5);
    b.fillGarbage(0, 5);
    EXPECT_EQ(a.bytes(), b.bytes());
    b.fillGarbage(0, 6);
    EXPECT_NE(a.bytes(), b.bytes());
}

TEST(RecordBuilder, FieldsLieWhereTheRecordFormatSays) {
    const Bytes record = RecordBuilder(5)
                             .fixed({1, 2, 3, 4, 5, 6})
                             .setNull(1)
                             .setNull(4)
                             .addVariable({'a', 'b'})
                             .addVariable({'x', 'y', 'z'}, true)
                             .build();
    // 4 header + 6 fixed, C at 10, 1 bitmap byte at 12, v at 13, two entries at 15, data at 19.
    EXPECT_EQ(record[0], kStatusNullBitmap | kStatusVariablePart);
    EXPECT_EQ(record[1], 0);
    EXPECT_EQ(u16(record, 2), 10);
    EXPECT_EQ(record[4], 1);
    EXPECT_EQ(u16(record, 10), 5);
    EXPECT_EQ(record[12], 0b10010);
    EXPECT_EQ(u16(record, 13), 2);
    EXPECT_EQ(u16(record, 15), 21);
    EXPECT_EQ(u16(record, 17), 24 | kComplexColumnBit);
    EXPECT_EQ(Bytes(record.begin() + 19, record.end()), (Bytes{'a', 'b', 'x', 'y', 'z'}));
}

TEST(RecordBuilder, OverridesChangeOnlyTheStoredField) {
    struct Case {
        const char* what;
        void (*apply)(RecordBuilder&);
        std::size_t offset;
        std::uint16_t expected;
        bool wide;
    };
    const Case cases[] = {
        {"status B", [](RecordBuilder& r) { r.statusB(7); }, 1, 7, false},
        {"status A", [](RecordBuilder& r) { r.statusA(0x08); }, 0, 0x08, false},
        {"fixed end", [](RecordBuilder& r) { r.fixedEndField(9000); }, 2, 9000, true},
        {"column count", [](RecordBuilder& r) { r.columnCountField(0); }, 8, 0, true},
        {"variable count", [](RecordBuilder& r) { r.variableCountField(40); }, 11, 40, true},
        {"end offset", [](RecordBuilder& r) { r.endOffsetEntry(0, 0x7FFF); }, 13, 0x7FFF, true},
    };
    for (const Case& c : cases) {
        RecordBuilder builder(3);
        builder.fixed({9, 9, 9, 9}).addVariable({'q'});
        const Bytes plain = builder.build();
        c.apply(builder);
        const Bytes changed = builder.build();
        ASSERT_EQ(changed.size(), plain.size()) << c.what;
        EXPECT_EQ(c.wide ? u16(changed, c.offset) : changed[c.offset], c.expected) << c.what;
        const std::size_t width = c.wide ? 2 : 1;
        for (std::size_t i = 0; i < plain.size(); ++i) {
            if (i < c.offset || i >= c.offset + width) {
                EXPECT_EQ(changed[i], plain[i]) << c.what << " byte " << i;
            }
        }
    }

    // Without bitmap and variable part: status A 0, the record ends after C.
    const Bytes bare = RecordBuilder(1).fixed({5, 0, 0, 0}).nullBitmap(false).build();
    EXPECT_EQ(bare, (Bytes{0, 0, 8, 0, 5, 0, 0, 0, 1, 0}));
}

TEST(PageBuilder, RecordsFromOffset96AndSlotsFromThePageEnd) {
    PageBuilder page;
    page.objectId(34).indexId(1).prevPage(20).nextPage(22).pageId(21);
    const Bytes first(40, 0x11), second(17, 0x22), third(300, 0x33);
    EXPECT_EQ(page.addRecord(first), 0);
    EXPECT_EQ(page.addRecord(second), 1);
    EXPECT_EQ(page.addRecord(third), 2);
    const PageView bytes(page.bytes());
    const PageHeader h = PageHeader::read(bytes);
    EXPECT_EQ(h.headerVersion, 1);
    EXPECT_EQ(h.type, page_type::kData);
    EXPECT_EQ(h.objectId, 34u);
    EXPECT_EQ(h.indexId, 1);
    EXPECT_EQ(h.prevPage, 20u);
    EXPECT_EQ(h.nextPage, 22u);
    EXPECT_EQ(h.pageId, 21u);
    EXPECT_EQ(h.slotCount, 3);
    EXPECT_EQ(slotOffset(bytes, 0), 96);
    EXPECT_EQ(slotOffset(bytes, 1), 136);
    EXPECT_EQ(slotOffset(bytes, 2), 153);
    EXPECT_EQ(u16(bytes, 8190 - 2 * 2), 153);
    EXPECT_EQ(bytes[153], 0x33);

    page.slot(5, 8191);  // a crafted slot entry beyond the used ones
    EXPECT_EQ(PageHeader::read(PageView(page.bytes())).slotCount, 6);
    EXPECT_EQ(u16(PageView(page.bytes()), 8190 - 10), 8191);

    PageBuilder full;
    const Bytes big(4000, 1);
    full.addRecord(big);
    full.addRecord(big);
    EXPECT_FALSE(full.fits(big.size()));
    EXPECT_THROW(full.addRecord(big), std::length_error);
}

TEST(TornPageProtection, ManualRestorationGivesBackTheOriginalBytes) {
    PageBuilder page;
    page.objectId(7);
    Bytes record(1000);
    for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<std::uint8_t>(i * 7 + 3);
    while (page.fits(record.size())) page.addRecord(record);
    const PageBuffer original = page.bytes();

    page.protectTornBits(2);
    const PageBuffer stored = page.bytes();
    EXPECT_TRUE(PageHeader::read(PageView(stored)).tornBitsInEffect());

    std::size_t changedSectorBytes = 0;
    for (std::size_t i = 0; i < kPageSize; ++i) {
        const bool sectorEnd = i % 512 == 511 && i > 511;
        const bool headerField = i == page_header::kFlags + 1 || (i >= page_header::kTornBits && i < page_header::kTornBits + 4);
        if (sectorEnd) {
            EXPECT_EQ(stored[i] & 3, 2) << i;
            EXPECT_EQ(stored[i] & ~3, original[i] & ~3) << i;
            changedSectorBytes += stored[i] != original[i];
        } else if (!headerField) {
            EXPECT_EQ(stored[i], original[i]) << i;
        }
    }
    EXPECT_GT(changedSectorBytes, 0u);  // reading without restoration gives wrong bytes

    PageBuffer restored = stored;
    const std::uint32_t bits = u32(PageView(stored), page_header::kTornBits);
    for (std::size_t s = 1; s < 16; ++s) {
        std::uint8_t& b = restored[512 * s + 511];
        b = static_cast<std::uint8_t>((b & ~3u) | ((bits >> (2 * s)) & 3u));
    }
    EXPECT_TRUE(std::equal(restored.begin() + kPageHeaderSize, restored.end(), original.begin() + kPageHeaderSize));
}

// Follows a 16-byte pointer the way the large-value reader does (one level of children).
Bytes followPointer(const MdfBuilder& mdf, const Bytes& pointer) {
    const PageView page = mdf.page(loadLE<std::uint32_t>(pointer.data() + 8));
    const std::uint16_t slot = loadLE<std::uint16_t>(pointer.data() + 14);
    const std::uint16_t r = u16(page, kPageSize - 2 * (slot + 1u));
    const std::uint16_t type = u16(page, r + 12u);
    const std::uint16_t length = u16(page, r + 2u);
    if (type == lob::kData) return Bytes(page.begin() + r + 14, page.begin() + r + length);
    if (type == lob::kSmallRoot) return Bytes(page.begin() + r + 20, page.begin() + r + 20 + u16(page, r + 14u));
    Bytes out;
    for (std::uint16_t i = 0; i < u16(page, r + 16u); ++i) {
        Bytes child(4, 0);
        child.insert(child.end(), page.begin() + r + 24 + 12 * i, page.begin() + r + 36 + 12 * i);
        appendBytes(out, followPointer(mdf, child));
    }
    return out;
}

TEST(LobStore, ValuesComeBackThroughTheirPointers) {
    MdfBuilder mdf;
    mdf.setFirstFreePage(1);
    LobStore::Options options;
    options.objectId = 300;
    options.indexId = 256;
    LobStore store(mdf, options);
    Bytes large(20000);
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>(i % 251);
    const Bytes small = {'s', 'h', 'o', 'r', 't'};
    const Bytes largePointer = store.storeWithTextPointer(large);
    const Bytes smallPointer = store.storeWithTextPointer(small);
    const Bytes root = store.storeWithInRowRoot(large);
    store.flush();

    ASSERT_EQ(largePointer.size(), 16u);
    EXPECT_EQ(followPointer(mdf, largePointer), large);
    EXPECT_EQ(followPointer(mdf, smallPointer), small);

    // In-row root: 12-byte header, then (end, page, file, slot) per data record.
    ASSERT_EQ(root.size(), 12u + 3 * 12u);
    Bytes fromRoot;
    for (std::size_t at = 12; at < root.size(); at += 12) {
        Bytes pointer(4, 0);
        pointer.insert(pointer.end(), root.begin() + static_cast<std::ptrdiff_t>(at), root.begin() + static_cast<std::ptrdiff_t>(at + 12));
        appendBytes(fromRoot, followPointer(mdf, pointer));
        EXPECT_EQ(loadLE<std::uint32_t>(root.data() + at), fromRoot.size());
    }
    EXPECT_EQ(fromRoot, large);

    for (const std::uint32_t n : store.pages()) {
        const PageHeader h = PageHeader::read(mdf.page(n));
        EXPECT_EQ(h.headerVersion, 1);
        EXPECT_EQ(h.type, page_type::kTextMix);
        EXPECT_EQ(h.objectId, 300u);
        EXPECT_EQ(h.indexId, 256);
    }
}

}  // namespace
}  // namespace pendrel::testsupport
