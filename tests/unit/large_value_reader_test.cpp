// The large-value reader on text pages made by the test-support writer.
#include "tables/large_value_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "large_value_test_session.h"
#include "tables/large_value_root.h"
#include "tables/large_value_tree.h"
#include "tests/support/lob_records.h"
#include "tests/support/lob_store.h"
#include "tests/support/mdf_builder.h"
#include "tests/support/page_builder.h"

namespace pendrel {
namespace {

using test::LargeValueSession;
using test::ReadAll;
using testsupport::Bytes;
using testsupport::LobLocation;
using testsupport::LobStore;
using testsupport::MdfBuilder;
using testsupport::PageBuilder;
namespace lob = testsupport::lob;

// Bytes that differ from part to part, so that parts out of order would show.
Bytes Pattern(std::size_t size, std::uint8_t seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 31 + seed * 7 + i / 256) % 251);
    return bytes;
}

Bytes PointerTo(LobLocation where) { return lob::textPointer(where.page, where.slot); }

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// What a pointer gives: bytes, a file's content, or nothing.
struct Expected {
    enum Kind { Nothing, InBytes, InFile } kind = Nothing;
    Bytes value;
};

void ExpectValue(LargeValueSession& files, const LargeValue& got, const Expected& expected, const std::string& name) {
    switch (expected.kind) {
        case Expected::Nothing:
            EXPECT_TRUE(got.empty()) << name;
            EXPECT_TRUE(files.ScratchFiles().empty()) << name;
            break;
        case Expected::InBytes:
            EXPECT_FALSE(got.inFile()) << name;
            EXPECT_EQ(got.bytes, expected.value) << name;
            break;
        case Expected::InFile:
            ASSERT_TRUE(got.inFile()) << name;
            EXPECT_TRUE(got.bytes.empty()) << name;
            EXPECT_EQ(got.file.parent_path(), files.ScratchFolder()) << name;
            EXPECT_EQ(ReadAll(got.file), expected.value) << name;
            break;
    }
}

struct RecordCase {
    std::string name;
    // Stores the value's records and returns the pointer to its root.
    std::function<Bytes(MdfBuilder&, LobStore&)> store;
    Expected expected;
};

TEST(ReadLargeValue, FollowsEveryRecordType) {
    const Bytes small = Pattern(40, 1);
    const Bytes a = Pattern(8000, 2), b = Pattern(8000, 3), c = Pattern(4000, 4);
    const Bytes whole = Concat({a, b, c});
    const auto data = [](LobStore& s, const Bytes& v) { return s.putRecord(lob::dataRecord(v, s.nextValueId())); };
    const auto link = [](LobLocation where, std::uint64_t end) { return lob::Link{end, where.page, where.slot, 1}; };

    const std::vector<RecordCase> cases = {
        {"data record", [&](MdfBuilder&, LobStore& s) { return PointerTo(data(s, small)); }, {Expected::InBytes, small}},
        {"small root",
         [&](MdfBuilder&, LobStore& s) { return PointerTo(s.putRecord(lob::smallRoot(small, s.nextValueId()))); },
         {Expected::InBytes, small}},
        {"small root of length 0",
         [&](MdfBuilder&, LobStore& s) { return PointerTo(s.putRecord(lob::smallRoot({}, s.nextValueId()))); },
         {}},
        {"large root with three data children",
         [&](MdfBuilder&, LobStore& s) { return s.storeWithTextPointer(whole); }, {Expected::InFile, whole}},
        {"large root of type 4",
         [&](MdfBuilder&, LobStore& s) {
             const lob::Link children[] = {link(data(s, a), 8000), link(data(s, c), 12000)};
             return PointerTo(s.putRecord(lob::largeRoot(children, s.nextValueId(), lob::kLargeRoot)));
         },
         {Expected::InFile, Concat({a, c})}},
        {"internal node over data records",
         [&](MdfBuilder&, LobStore& s) {
             const lob::Link children[] = {link(data(s, c), 4000), link(data(s, small), 4040)};
             return PointerTo(s.putRecord(lob::internalNode(children, s.nextValueId())));
         },
         {Expected::InFile, Concat({c, small})}},
        {"internal node over large roots: the grandchildren come back too",
         [&](MdfBuilder&, LobStore& s) {
             const lob::Link left[] = {link(data(s, a), 8000), link(data(s, b), 16000)};
             const lob::Link right[] = {link(data(s, c), 4000)};
             const lob::Link roots[] = {link(s.putRecord(lob::largeRoot(left, 1)), 16000),
                                        link(s.putRecord(lob::largeRoot(right, 1)), 20000)};
             return PointerTo(s.putRecord(lob::internalNode(roots, 1, 2)));
         },
         {Expected::InFile, whole}},
        {"slot entry inside the page header",
         [&](MdfBuilder&, LobStore& s) { return lob::textPointer(data(s, small).page, 4048); }, {}},
        {"largest slot number", [&](MdfBuilder&, LobStore& s) { return lob::textPointer(data(s, small).page, 0xFFFF); },
         {}},
        {"pointer to a data page",
         [&](MdfBuilder& mdf, LobStore&) {
             LobStore::Options options;
             options.pageType = page_type::kData;
             LobStore dataPages(mdf, options);
             const Bytes pointer = PointerTo(dataPages.putRecord(lob::dataRecord(small, 1)));
             dataPages.flush();
             return pointer;
         },
         {}},
        {"pointer past the end of the file", [&](MdfBuilder&, LobStore&) { return lob::textPointer(100000, 0); }, {}},
        {"unknown record type",
         [&](MdfBuilder&, LobStore& s) {
             Bytes record = lob::dataRecord(small, 1);
             record[12] = 1;
             return PointerTo(s.putRecord(record));
         },
         {}},
        {"data record longer than its page",
         [&](MdfBuilder&, LobStore& s) {
             Bytes record = lob::dataRecord(small, 1);
             testsupport::putLE<std::uint16_t>(record, 2, 0xFFFF);
             return PointerTo(s.putRecord(record));
         },
         {}},
    };
    for (const RecordCase& each : cases) {
        MdfBuilder mdf;
        LobStore store(mdf, {});
        const Bytes pointer = each.store(mdf, store);
        store.flush();
        LargeValueSession files(mdf);
        ExpectValue(files, ReadLargeValue(files.session, pointer), each.expected, each.name);
    }
}

TEST(ReadLargeValue, RestoresTornBitsOfTheTextPage) {
    const Bytes value = Pattern(7000, 9);
    PageBuilder page(page_type::kTextMix);
    const std::uint16_t slot = page.addRecord(lob::dataRecord(value, 1));
    page.protectTornBits(2);
    MdfBuilder mdf;
    const std::uint32_t n = mdf.allocatePage();
    page.pageId(n);
    mdf.setPage(n, page);
    // The stored page differs from the value wherever a sector's saved bits differ from the stamp.
    const auto stored = mdf.page(n).subspan(kPageHeaderSize + 14, value.size());
    ASSERT_FALSE(std::equal(stored.begin(), stored.end(), value.begin()));

    LargeValueSession files(mdf);
    ExpectValue(files, ReadLargeValue(files.session, lob::textPointer(n, slot)), {Expected::InBytes, value}, "torn");
}

// Records placed by hand on one text page: slot i is the i-th record added.
struct HandPage {
    MdfBuilder mdf;
    PageBuilder page{page_type::kTextMix};
    std::uint32_t number = mdf.allocatePage();

    lob::Link at(std::uint16_t slot) const { return lob::Link{0, number, slot, 1}; }
    void finish() {
        page.pageId(number);
        mdf.setPage(number, page);
    }
};

TEST(ReadLargeValue, CyclicTreesEndAndGiveEachRecordOnce) {
    const Bytes a = Pattern(300, 1), b = Pattern(200, 2);
    struct Case {
        std::string name;
        std::vector<std::vector<std::uint16_t>> nodes;  // children of the nodes at slots 2, 3, ...
    };
    // Slot 0 holds a, slot 1 holds b; the first node (slot 2) is the root.
    const std::vector<Case> cases = {
        {"node that names itself", {{0, 2, 1}}},
        {"two nodes naming each other", {{0, 3}, {1, 2}}},
        {"node naming a record twice", {{0, 0, 1}}},
    };
    for (const Case& c : cases) {
        HandPage hand;
        hand.page.addRecord(lob::dataRecord(a, 1));
        hand.page.addRecord(lob::dataRecord(b, 1));
        for (const auto& children : c.nodes) {
            std::vector<lob::Link> links;
            for (const std::uint16_t slot : children) links.push_back(hand.at(slot));
            hand.page.addRecord(lob::internalNode(links, 1));
        }
        hand.finish();
        LargeValueSession files(hand.mdf);
        ExpectValue(files, ReadLargeValue(files.session, lob::textPointer(hand.number, 2)),
                    {Expected::InFile, Concat({a, b})}, c.name);
    }
}

TEST(ReadLargeValue, SlotsSharingARecordGiveItOnce) {
    // A damaged page whose slots 2..41 all point at the record of slot 0, and a node
    // naming every slot: the record is one part of the value, not forty-one.
    const Bytes a = Pattern(3000, 1), b = Pattern(200, 2);
    HandPage hand;
    hand.page.addRecord(lob::dataRecord(a, 1));
    hand.page.addRecord(lob::dataRecord(b, 1));
    const std::uint16_t recordOfSlot0 = slotOffset(PageView(hand.page.bytes()), 0);
    std::vector<lob::Link> children = {hand.at(0)};
    for (std::uint16_t slot = 2; slot < 42; ++slot) {
        hand.page.slot(slot, recordOfSlot0);
        children.push_back(hand.at(slot));
    }
    children.push_back(hand.at(1));
    const std::uint16_t root = hand.page.addRecord(lob::internalNode(children, 1));
    hand.finish();
    LargeValueSession files(hand.mdf);
    ExpectValue(files, ReadLargeValue(files.session, lob::textPointer(hand.number, root)),
                {Expected::InFile, Concat({a, b})}, "aliased slots");
}

TEST(InRowRootToFile, OverlappingRecordsNeverOutgrowTheSourceFile) {
    // Every 14 bytes from offset 96 a data record header claiming 3986 value bytes, each
    // record's value running over the headers of the next ones: 280 records that share
    // their bytes would make a value of 1.1 MB from one page.
    constexpr std::size_t kRecords = 280, kStride = 14, kLength = 4000;
    HandPage hand;
    Bytes headers;
    std::vector<lob::Link> entries;
    for (std::size_t k = 0; k < kRecords; ++k) {
        const Bytes header = {0x08, 0, kLength & 0xFF, kLength >> 8, 1, 0, 0, 0, 0, 0, 0, 0, lob::kData, 0};
        headers.insert(headers.end(), header.begin(), header.end());
        const auto slot = static_cast<std::uint16_t>(k);
        hand.page.slot(slot, static_cast<std::uint16_t>(kPageHeaderSize + k * kStride));
        entries.push_back(hand.at(slot));
    }
    hand.page.bytesAt(kPageHeaderSize, headers);
    hand.finish();
    LargeValueSession files(hand.mdf);
    const std::filesystem::path file = InRowRootToFile(files.session, lob::inRowRoot(entries));
    const Bytes value = ReadAll(file);
    ASSERT_FALSE(value.empty());
    EXPECT_EQ(value.size(), hand.mdf.size());
    // The value starts with the first record's bytes: headers from the second one on.
    EXPECT_TRUE(std::equal(headers.begin() + kStride, headers.begin() + 2 * kStride, value.begin()));
}

TEST(ReadLargeValue, FollowsNodesDownToTheDepthBound) {
    // A chain of internal nodes, each naming the next, the last naming a data record;
    // the data record lies `depth` levels below the root.
    const Bytes value = Pattern(50, 5);
    for (const std::size_t depth : {kMaxLargeValueDepth, kMaxLargeValueDepth + 1}) {
        HandPage hand;
        const auto dataSlot = static_cast<std::uint16_t>(depth);
        for (std::uint16_t i = 0; i < dataSlot; ++i) {
            const lob::Link next[] = {hand.at(static_cast<std::uint16_t>(i + 1))};
            hand.page.addRecord(lob::internalNode(next, 1));
        }
        hand.page.addRecord(lob::dataRecord(value, 1));
        hand.finish();
        LargeValueSession files(hand.mdf);
        const Expected expected{Expected::InFile, depth <= kMaxLargeValueDepth ? value : Bytes{}};
        ExpectValue(files, ReadLargeValue(files.session, lob::textPointer(hand.number, 0)), expected,
                    "depth " + std::to_string(depth));
    }
}

TEST(ParseLargeValueRecord, LeavesOutChildrenPastThePageEnd) {
    const lob::Link children[] = {{0, 77, 3, 1}, {0, 78, 4, 1}};
    const Bytes node = lob::internalNode(children, 1);
    ASSERT_EQ(node.size(), 52u);
    PageBuilder page(page_type::kTextMix);
    // The first entry ends 4 bytes before the page end, the second would run 12 bytes past it.
    const std::size_t r = kPageSize - 20 - 16 - 4;
    page.bytesAt(r, std::span<const std::uint8_t>(node).first(kPageSize - r));
    page.slot(0, static_cast<std::uint16_t>(r));
    const std::optional<LargeValueRecord> record = ParseLargeValueRecord(PageView(page.bytes()), 0);
    ASSERT_TRUE(record.has_value());
    EXPECT_TRUE(record->node);
    EXPECT_EQ(record->children, (std::vector<LargeValueLocation>{{77, 3}}));
}

TEST(ParseLargeValueRecord, SlotEntryInsideThePageHeaderIsNotRead) {
    const Bytes value = Pattern(10, 1);
    PageBuilder page(page_type::kTextMix);
    ASSERT_EQ(page.addRecord(lob::dataRecord(value, 1)), 0);
    // Slot 4048's entry would be header bytes 94..95; make them name the record too.
    const Bytes offset96 = {96, 0};
    page.bytesAt(94, offset96);
    const PageView view(page.bytes());
    ASSERT_EQ(slotOffset(view, 0), 96);
    ASSERT_TRUE(ParseLargeValueRecord(view, 0).has_value());
    EXPECT_FALSE(ParseLargeValueRecord(view, 4048).has_value());
    EXPECT_FALSE(ParseLargeValueRecord(view, 0xFFFF).has_value());
}

TEST(ParseLargeValueRecord, RefusesRecordOffsetsOutsideThePageBody) {
    for (const std::uint16_t r : {0, 40, 95, 8193, 0xFFFF}) {
        PageBuilder page(page_type::kTextMix);
        page.addRecord(lob::dataRecord(Pattern(10, 1), 1));
        page.slot(0, r);
        EXPECT_FALSE(ParseLargeValueRecord(PageView(page.bytes()), 0).has_value()) << r;
    }
}

TEST(LargeValueToFile, AlwaysGivesAScratchFile) {
    const Bytes small = Pattern(40, 1), whole = Pattern(20000, 2);
    MdfBuilder mdf;
    LobStore store(mdf, {});
    const Bytes smallPointer = store.storeWithTextPointer(small);
    const Bytes largePointer = store.storeWithTextPointer(whole);
    store.flush();
    const struct {
        std::string name;
        Bytes pointer;
        Bytes content;
    } cases[] = {
        {"bytes of a small root", smallPointer, small},
        {"file of a large root", largePointer, whole},
        {"nothing", lob::textPointer(100000, 0), {}},
    };
    for (const auto& c : cases) {
        LargeValueSession files(mdf);
        const std::filesystem::path file = LargeValueToFile(files.session, c.pointer);
        EXPECT_EQ(file.parent_path(), files.ScratchFolder()) << c.name;
        EXPECT_EQ(ReadAll(file), c.content) << c.name;
        EXPECT_EQ(files.ScratchFiles(), std::vector<std::filesystem::path>{file}) << c.name;
    }
}

TEST(LargeValueToFile, WithoutATemporaryFolderGivesNoFile) {
    MdfBuilder mdf;
    LobStore store(mdf, {});
    const Bytes pointer = store.storeWithTextPointer(Pattern(20000, 3));
    store.flush();
    LargeValueSession files(mdf);
    files.session.owner = nullptr;
    EXPECT_TRUE(LargeValueToFile(files.session, pointer).empty());
    EXPECT_TRUE(ReadLargeValue(files.session, pointer).empty());
}

TEST(InRowRootToFile, WritesTheEntriesPartsInOrder) {
    const Bytes whole = Pattern(20000, 6);
    MdfBuilder mdf;
    LobStore store(mdf, {});
    const Bytes root = store.storeWithInRowRoot(whole);
    store.flush();
    ASSERT_EQ(root.size(), 48u);
    const Bytes firstTwoParts(whole.begin(), whole.begin() + 16000);
    const struct {
        std::string name;
        Bytes root;
        Bytes content;
    } cases[] = {
        {"three entries", root, whole},
        {"a partial last entry is not read", Bytes(root.begin(), root.end() - 1), firstTwoParts},
        {"header only", Bytes(root.begin(), root.begin() + 23), {}},
        {"empty", {}, {}},
    };
    for (const auto& c : cases) {
        LargeValueSession files(mdf);
        const std::filesystem::path file = InRowRootToFile(files.session, c.root);
        ASSERT_FALSE(file.empty()) << c.name;
        EXPECT_EQ(ReadAll(file), c.content) << c.name;
    }
}

}  // namespace
}  // namespace pendrel
