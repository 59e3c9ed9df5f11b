// The scan of a recovery session over generated files: version detection, the
// chunked read, page chains met anywhere, and the options that refuse pages.
#include "engine/recovery_session.h"

#include <gtest/gtest.h>

#include <map>

#include "scratch_dir.h"
#include "tests/support/catalog_row.h"
#include "tests/support/catalog_writer.h"
#include "tests/support/mdf_builder.h"
#include "tests/support/page_builder.h"
#include "tests/support/page_chain.h"

namespace pendrel {
namespace {

using testsupport::Bytes;
using testsupport::CatalogLayout;
using testsupport::CatalogRow;
using testsupport::ChainSpec;
using testsupport::MdfBuilder;

class RecordingOwner : public ISessionOwner {
public:
    explicit RecordingOwner(std::filesystem::path temp) : temp_(std::move(temp)) {}
    std::intptr_t SendMessage(UserMessage message, std::uintptr_t, std::intptr_t lParam) override {
        messages.emplace_back(message, lParam);
        return 0;
    }
    void PostMessage(UserMessage, std::uintptr_t, std::intptr_t) override {}
    std::filesystem::path TemporaryFolder() override { return temp_; }
    std::vector<std::pair<UserMessage, std::intptr_t>> messages;

private:
    std::filesystem::path temp_;
};

Bytes SchObjsRecord(std::int32_t id, const std::u16string& name, const std::string& type = "U ") {
    const CatalogRow row = {{"id", std::int64_t{id}}, {"name", name}, {"nsid", std::int64_t{1}}, {"type", type}};
    return testsupport::encodeCatalogRecord(testsupport::catalogTable(CatalogLayout::Sql2008, "SysSchObjs"), row);
}

// A chain of SysSchObjs pages, one object per page, named "T0", "T1", ...
std::vector<std::uint32_t> ObjectChain(MdfBuilder& mdf, int objects, std::uint32_t objectId = 34,
                                       std::uint16_t indexId = 1) {
    std::vector<Bytes> records;
    for (int i = 0; i < objects; ++i) {
        records.push_back(SchObjsRecord(100 + i, u"T" + std::u16string(1, static_cast<char16_t>(u'0' + i))));
    }
    return testsupport::writeChain(mdf, records, ChainSpec{page_type::kData, objectId, indexId, 1});
}

void Link(MdfBuilder& mdf, std::uint32_t page, std::uint32_t prev, std::uint32_t next) {
    mdf.editHeader(page, [&](PageHeader& h) {
        h.prevPage = prev;
        h.nextPage = next;
    });
}

struct ScanResult {
    bool ok = false;
    std::u16string error;
    SqlVersion version = SqlVersion::AutoDetect;
    std::vector<std::u16string> names;
    std::vector<std::pair<UserMessage, std::intptr_t>> messages;
    std::size_t pageMapSize = 0;
};

ScanResult Recover(const MdfBuilder& mdf, SqlVersion version, ScanMode mode = ScanMode::Standard, bool strictIds = false) {
    test::ScratchDir dir;
    mdf.writeTo(dir / "x.mdf");
    RecordingOwner owner(dir / "temp");
    CVantorSQLParser session;
    session.version = version;
    session.scanMode = mode;
    session.considerAllPagesCorrupted = !strictIds;
    session.owner = &owner;
    ScanResult run;
    run.ok = session.Parse(dir / "x.mdf");
    run.error = session.ErrorText();
    run.version = session.version;
    for (const CatalogObject& object : session.Results().objects) run.names.push_back(object.name);
    run.messages = owner.messages;
    run.pageMapSize = session.PageMap().size();
    return run;
}

using Names = std::vector<std::u16string>;

// Every known number selects its layout in both scan modes, without reading the
// catalog (the file has none); a number that neither the table nor the catalog
// places is refused with the message that asks for a manual choice.
TEST(RecoverySession, BootVersionNumbersSelectTheLayout) {
    const struct {
        std::int16_t number;
        bool accepted;
        SqlVersion version;
    } cases[] = {
        {539, true, SqlVersion::Sql2000},  {515, true, SqlVersion::Sql2000},  {611, true, SqlVersion::Sql2005},
        {612, true, SqlVersion::Sql2005},  {598, true, SqlVersion::Sql2005},  {655, true, SqlVersion::Sql2008},
        {661, true, SqlVersion::Sql2008},  {706, true, SqlVersion::Sql2008},  {782, true, SqlVersion::Sql2008},
        {852, true, SqlVersion::Sql2008},  {853, true, SqlVersion::Sql2008},  {869, true, SqlVersion::Sql2008},
        {904, true, SqlVersion::Sql2008},  {957, true, SqlVersion::Sql2008},  {998, true, SqlVersion::Sql2008},
        {1200, true, SqlVersion::Sql2008}, {499, false, SqlVersion::AutoDetect}, {0, false, SqlVersion::AutoDetect},
    };
    for (const auto& c : cases) {
        MdfBuilder mdf;
        mdf.setBootVersion(c.number);
        mdf.resize(12 * kPageSize);
        for (const ScanMode mode : {ScanMode::Standard, ScanMode::Advanced}) {
            const ScanResult run = Recover(mdf, SqlVersion::AutoDetect, mode);
            EXPECT_EQ(run.ok, c.accepted) << c.number;
            EXPECT_EQ(run.version, c.version) << c.number;
            EXPECT_EQ(run.error, c.accepted ? std::u16string() : std::u16string(kAutoDetectError)) << c.number;
        }
    }
}

TEST(RecoverySession, SmallFileIsScannedWithTheLaterRulesWithoutDetection) {
    MdfBuilder mdf;
    mdf.setFirstFreePage(2);
    ObjectChain(mdf, 2);
    mdf.resize(73830);  // no room for a version decision
    const ScanResult run = Recover(mdf, SqlVersion::AutoDetect);
    EXPECT_TRUE(run.ok);
    EXPECT_EQ(run.version, SqlVersion::AutoDetect);
    EXPECT_EQ(run.names, (Names{u"T0", u"T1"}));
}

TEST(RecoverySession, ChunksAndTrailingPartialPage) {
    // 3 pages: smaller than one 64 KB read, plus a partial page that is never looked at.
    MdfBuilder mdf;
    mdf.setFirstFreePage(1);
    ObjectChain(mdf, 2);
    mdf.resize(3 * kPageSize + 4000);
    ScanResult run = Recover(mdf, SqlVersion::Sql2008);
    EXPECT_EQ(run.names, (Names{u"T0", u"T1"}));
    EXPECT_EQ(run.pageMapSize, 2u);
    ASSERT_FALSE(run.messages.empty());
    EXPECT_EQ(run.messages.front(), std::make_pair(UM_PROGRESSPHASE, std::intptr_t{1}));

    // 20 pages: two whole chunks and a remainder of four pages, one step per whole chunk.
    MdfBuilder big;
    big.resize(20 * kPageSize);
    run = Recover(big, SqlVersion::Sql2008);
    std::map<UserMessage, int> counts;
    for (const auto& m : run.messages) ++counts[m.first];
    EXPECT_EQ(run.messages.front(), std::make_pair(UM_PROGRESSPHASE, std::intptr_t{3}));
    EXPECT_EQ(counts[UM_PROGRESSSTEP], 2);
}

TEST(RecoverySession, ChainsAreDecodedOnceFromTheirHeadWhereverTheScanMeetsThem) {
    const struct {
        const char* name;
        void (*relink)(MdfBuilder&, const std::vector<std::uint32_t>&);
        Names expected;
    } cases[] = {
        {"met in the middle: chain p1 -> p0 -> p2",
         [](MdfBuilder& m, const std::vector<std::uint32_t>& p) {
             Link(m, p[1], 0, p[0]);
             Link(m, p[0], p[1], p[2]);
             Link(m, p[2], p[0], 0);
         },
         {u"T1", u"T0", u"T2"}},
        {"broken back link: p1's previous page does not point back",
         [](MdfBuilder& m, const std::vector<std::uint32_t>& p) {
             // chain p2 -> p0 -> p1, but p0 claims p1 as its previous page
             Link(m, p[2], 0, p[0]);
             Link(m, p[0], p[1], p[1]);
             Link(m, p[1], p[0], 0);
         },
         {u"T0", u"T1", u"T2"}},
        {"circular chain",
         [](MdfBuilder& m, const std::vector<std::uint32_t>& p) {
             Link(m, p[0], p[2], p[1]);
             Link(m, p[2], p[1], p[0]);
         },
         {u"T1", u"T2", u"T0"}},
        {"link past the end of the file",
         [](MdfBuilder& m, const std::vector<std::uint32_t>& p) { Link(m, p[2], p[1], 999999); },
         {u"T0", u"T1", u"T2"}},
        {"previous link past the end of the file",
         [](MdfBuilder& m, const std::vector<std::uint32_t>& p) { Link(m, p[0], 0xFFFFFFF0u, p[1]); },
         {u"T0", u"T1", u"T2"}},
    };
    for (const auto& c : cases) {
        MdfBuilder mdf;
        const auto pages = ObjectChain(mdf, 3);
        c.relink(mdf, pages);
        for (ScanMode mode : {ScanMode::Standard, ScanMode::Advanced}) {
            EXPECT_EQ(Recover(mdf, SqlVersion::Sql2008, mode).names, c.expected) << c.name;
        }
    }
}

TEST(RecoverySession, WrongPageIdIsRefusedOnlyWithStrictPageIds) {
    MdfBuilder mdf;
    const auto pages = ObjectChain(mdf, 3);
    mdf.editHeader(pages[1], [](PageHeader& h) { h.pageId = 4242; });
    EXPECT_EQ(Recover(mdf, SqlVersion::Sql2008).names, (Names{u"T0", u"T1", u"T2"}));
    // The refused page's next link is still followed.
    EXPECT_EQ(Recover(mdf, SqlVersion::Sql2008, ScanMode::Standard, true).names, (Names{u"T0", u"T2"}));
}

TEST(RecoverySession, CatalogPagesAreRecognisedByObjectAndIndexId) {
    MdfBuilder mdf;
    ObjectChain(mdf, 1);                 // SysSchObjs, index id 1: read
    ObjectChain(mdf, 1, 34, 2);           // a non-clustered index page of it: never decoded
    ObjectChain(mdf, 1, 99, 1);           // a user table's page: not a catalog table
    const ScanResult run = Recover(mdf, SqlVersion::Sql2008);
    EXPECT_EQ(run.names, (Names{u"T0"}));
    EXPECT_EQ(run.pageMapSize, 3u);
}

TEST(RecoverySession, TornPagesAreRestoredBeforeDecoding) {
    MdfBuilder mdf;
    // Names long enough to cross a sector end, so unrestored bytes would corrupt them.
    std::vector<Bytes> records;
    const std::u16string longName(700, u'k');
    records.push_back(SchObjsRecord(100, longName));
    const auto pages = testsupport::writeChain(mdf, records, ChainSpec{page_type::kData, 34, 1, 1});
    testsupport::applyTornPageProtection(mdf.page(pages[0]), 2);
    const ScanResult run = Recover(mdf, SqlVersion::Sql2008);
    ASSERT_EQ(run.names.size(), 1u);
    EXPECT_EQ(run.names[0], longName);
}

TEST(RecoverySession, FailuresAndStop) {
    test::ScratchDir dir;
    CVantorSQLParser missing;
    EXPECT_FALSE(missing.Parse(dir / "absent.mdf"));
    EXPECT_EQ(missing.ErrorText(), kOpenSourceError);

    MdfBuilder mdf;
    ObjectChain(mdf, 2);
    mdf.writeTo(dir / "x.mdf");
    CVantorSQLParser stopped;
    stopped.version = SqlVersion::Sql2008;
    stopped.progressCallback = [] { return true; };
    EXPECT_FALSE(stopped.Parse(dir / "x.mdf"));
    EXPECT_TRUE(stopped.ErrorText().empty());

    // A stop part-way returns true with what was found before it.
    CVantorSQLParser partial;
    partial.version = SqlVersion::Sql2008;
    int calls = 0;
    partial.progressCallback = [&] { return ++calls > 3; };
    EXPECT_TRUE(partial.Parse(dir / "x.mdf"));
    EXPECT_LT(partial.Results().objects.size(), 2u);
}

}  // namespace
}  // namespace pendrel

namespace pendrel {
namespace {

TEST(RecoverySession, RowCountsComeFromTheHeapOrClusteredIndex) {
    testsupport::CatalogWriter catalog(CatalogLayout::Sql2008);
    catalog.add("SysSchObjs", {{"id", std::int64_t{100}}, {"name", std::u16string(u"T")}, {"type", std::string("U ")}});
    const struct {
        std::int64_t object, indexId, rows;
    } rowsets[] = {
        {100, 2, 9}, {100, 1, 5}, {100, 3, 7},  // the clustered index counts, wherever it stands
        {101, 2, 4},                            // no base row: a secondary index stands in
        {102, 0, 0}, {102, 2, 3},               // an empty heap stays empty
    };
    for (const auto& r : rowsets) {
        catalog.add("SysRowSets", {{"rowsetid", r.object * 10 + r.indexId}, {"idmajor", r.object},
                                   {"idminor", r.indexId}, {"rcrows", r.rows}});
    }
    MdfBuilder mdf;
    catalog.writeTo(mdf);
    test::ScratchDir dir;
    mdf.writeTo(dir / "x.mdf");
    CVantorSQLParser session;
    session.version = SqlVersion::Sql2008;
    ASSERT_TRUE(session.Parse(dir / "x.mdf"));
    EXPECT_EQ(session.Results().rowCounts, (std::unordered_map<std::uint32_t, std::uint64_t>{{100, 5}, {101, 4}}));
}

}  // namespace
}  // namespace pendrel
