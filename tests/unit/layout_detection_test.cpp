// Auto-detection of the catalog layout: the table of boot-page version numbers,
// the reading of the boot page, the evidence of the catalog pages and the decision
// taken from them, and recovery sessions on files whose boot page says too little.
#include "engine/layout_detection.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "convert/utf.h"
#include "engine/page_integrity.h"
#include "engine/recovery_session.h"
#include "platform/file64.h"
#include "scratch_dir.h"
#include "tests/support/database_builder.h"
#include "tests/support/field_values.h"
#include "tests/support/page_builder.h"

namespace pendrel {
namespace {

namespace ts = testsupport;
using ts::CatalogLayout;
using ts::MdfBuilder;

// ---- The version table ----

TEST(BootVersionTable, RunsWithoutGapsFromSqlServer7ToTheNewestNumber) {
    const auto table = KnownBootVersions();
    ASSERT_FALSE(table.empty());
    EXPECT_EQ(table.front().first, 515);
    EXPECT_EQ(NewestKnownBootVersion(), 998);
    EXPECT_EQ(table.back().last, NewestKnownBootVersion());
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_LE(table[i].first, table[i].last) << table[i].product;
        EXPECT_FALSE(table[i].product.empty());
        if (i == 0) continue;
        EXPECT_EQ(table[i].first, table[i - 1].last + 1) << table[i].product;
        // Layouts only move forward with the numbers.
        EXPECT_GE(static_cast<int>(table[i].layout), static_cast<int>(table[i - 1].layout)) << table[i].product;
    }
}

TEST(BootVersionTable, NamesTheProductAndLayoutOfEachNumber) {
    const struct {
        std::int16_t number;
        SqlVersion layout;
        std::string_view product;
        bool certain;
    } cases[] = {
        {515, SqlVersion::Sql2000, "SQL Server 7.0", true},
        {530, SqlVersion::Sql2000, "SQL Server 2000 pre-release", false},
        {539, SqlVersion::Sql2000, "SQL Server 2000", true},
        {590, SqlVersion::Sql2005, "SQL Server 2005 pre-release", false},
        {598, SqlVersion::Sql2005, "SQL Server 2005 pre-release", false},
        {607, SqlVersion::Sql2005, "SQL Server 2005 pre-release", false},
        {611, SqlVersion::Sql2005, "SQL Server 2005", true},
        {612, SqlVersion::Sql2005, "SQL Server 2005", true},
        {640, SqlVersion::Sql2008, "SQL Server 2008 pre-release", false},
        {655, SqlVersion::Sql2008, "SQL Server 2008", true},
        {660, SqlVersion::Sql2008, "SQL Server 2008 R2", true},
        {661, SqlVersion::Sql2008, "SQL Server 2008 R2", true},
        {684, SqlVersion::Sql2008, "SQL Server 2012 pre-release", true},
        {706, SqlVersion::Sql2008, "SQL Server 2012", true},
        {782, SqlVersion::Sql2008, "SQL Server 2014", true},
        {852, SqlVersion::Sql2008, "SQL Server 2016", true},
        {853, SqlVersion::Sql2008, "SQL Server 2017 pre-release", true},
        {868, SqlVersion::Sql2008, "SQL Server 2017", true},
        {869, SqlVersion::Sql2008, "SQL Server 2017", true},
        {895, SqlVersion::Sql2008, "SQL Server 2019 pre-release", true},
        {904, SqlVersion::Sql2008, "SQL Server 2019", true},
        {950, SqlVersion::Sql2008, "SQL Server 2022 pre-release", true},
        {957, SqlVersion::Sql2008, "SQL Server 2022", true},
        {980, SqlVersion::Sql2008, "SQL Server 2022", true},
        {998, SqlVersion::Sql2008, "SQL Server 2022", true},
    };
    for (const auto& c : cases) {
        const BootVersionRange* range = LookupBootVersion(c.number);
        ASSERT_NE(range, nullptr) << c.number;
        EXPECT_EQ(range->layout, c.layout) << c.number;
        EXPECT_EQ(range->product, c.product) << c.number;
        EXPECT_EQ(range->layoutCertain, c.certain) << c.number;
    }
    for (const std::int16_t unknown : {-1, 0, 408, 514, 999, 1200, 32767}) {
        EXPECT_EQ(LookupBootVersion(unknown), nullptr) << unknown;
    }
    EXPECT_EQ(BootVersionText(904), "904 (SQL Server 2019)");
    EXPECT_EQ(BootVersionText(611), "611 (SQL Server 2005)");
    EXPECT_EQ(BootVersionText(1200), "1200 (newer than every known version)");
    EXPECT_EQ(BootVersionText(408), "408 (not a known version)");
}

// ---- The boot page ----

// Seals page n with checksum protection, as the storage engine writes it.
void SealWithChecksum(MdfBuilder& mdf, std::uint32_t n) {
    mdf.editHeader(n, [](PageHeader& h) { h.flags |= kChecksumFlag; });
    const std::uint32_t checksum = PageChecksum(mdf.page(n));
    mdf.editHeader(n, [&](PageHeader& h) { h.tornBits = checksum; });
}

// A write that reached the disk in part: one byte of sector 7 from another write.
void Tear(MdfBuilder& mdf, std::uint32_t n) { mdf.page(n)[7 * 512 + 100] ^= 0x5A; }


BootPageReading ReadBoot(const MdfBuilder& mdf) {
    test::ScratchDir dir;
    mdf.writeTo(dir / "x.mdf");
    CFile64 file;
    EXPECT_TRUE(file.Open(dir / "x.mdf", CFile64::OpenMode::SourceReadOnly));
    const BootPageReading reading = ReadBootPage(file);
    EXPECT_EQ(file.Position(), 0u);
    return reading;
}

TEST(BootPage, ReadingTellsAnIntactZeroedMisplacedOrMissingBootPage) {
    using State = BootPageReading::State;
    MdfBuilder intact;
    intact.setBootVersion(904).resize(12 * kPageSize);
    EXPECT_EQ(ReadBoot(intact).state, State::Read);
    EXPECT_EQ(ReadBoot(intact).number, 904);

    MdfBuilder zeroed = intact;
    std::fill(zeroed.page(kBootPage).begin(), zeroed.page(kBootPage).end(), std::uint8_t{0});
    EXPECT_EQ(ReadBoot(zeroed).state, State::NotBootPage);

    MdfBuilder garbage = intact;
    garbage.fillGarbage(kBootPage, 7);
    EXPECT_EQ(ReadBoot(garbage).state, State::NotBootPage);

    // A boot page written over another page's place: its header names page 12.
    MdfBuilder misplaced = intact;
    misplaced.editHeader(kBootPage, [](PageHeader& h) { h.pageId = 12; });
    EXPECT_EQ(ReadBoot(misplaced).state, State::NotBootPage);

    // Cut just after the number: still read.
    MdfBuilder cut = intact;
    cut.resize(kMinSizeForDetection + 1);
    EXPECT_EQ(ReadBoot(cut).state, State::Read);
    EXPECT_EQ(ReadBoot(cut).number, 904);

    MdfBuilder small = intact;
    small.resize(kMinSizeForDetection);
    EXPECT_EQ(ReadBoot(small).state, State::FileTooSmall);

    MdfBuilder sealed = intact;
    SealWithChecksum(sealed, kBootPage);
    EXPECT_EQ(ReadBoot(sealed).state, State::Read);
    Tear(sealed, kBootPage);
    EXPECT_EQ(ReadBoot(sealed).state, State::Torn);
    EXPECT_EQ(ReadBoot(sealed).number, 904);
}

TEST(PageIntegrity, ChecksumMatchesAKnownPage) {
    // The value was computed independently of this code, by the same algorithm that
    // verifies every checksum-protected page of the corpus.
    PageBuffer page;
    for (std::size_t i = 0; i < kPageSize; ++i) page[i] = static_cast<std::uint8_t>(i * 7 + 3);
    EXPECT_EQ(PageChecksum(page), 0xD753DE5Au);
    page[60] ^= 0xFF;  // the checksum field itself does not count
    EXPECT_EQ(PageChecksum(page), 0xD753DE5Au);
    page[8000] ^= 0x01;
    EXPECT_NE(PageChecksum(page), 0xD753DE5Au);
}

TEST(PageIntegrity, ProtectionHoldsUntilPartOfThePageComesFromAnotherWrite) {
    MdfBuilder none;
    none.setBootVersion(611);
    MdfBuilder checksum = none;
    SealWithChecksum(checksum, kBootPage);
    MdfBuilder torn;
    torn.setPage(kBootPage, ts::PageBuilder(13).pageId(kBootPage).protectTornBits(2));

    EXPECT_TRUE(PageProtectionHolds(none.page(kBootPage)));
    EXPECT_TRUE(PageProtectionHolds(checksum.page(kBootPage)));
    EXPECT_TRUE(PageProtectionHolds(torn.page(kBootPage)));

    Tear(none, kBootPage);
    Tear(checksum, kBootPage);
    torn.page(kBootPage)[5 * 512 + 511] ^= 0x01;  // sector 5 keeps the stamp of an older write
    EXPECT_TRUE(PageProtectionHolds(none.page(kBootPage)));  // nothing to check it by
    EXPECT_FALSE(PageProtectionHolds(checksum.page(kBootPage)));
    EXPECT_FALSE(PageProtectionHolds(torn.page(kBootPage)));
}

// ---- Catalog evidence ----

constexpr std::int32_t kTableId = 900;
constexpr int kRows = 40;

// A small database of one layout: one table of kRows rows, catalog rows a few to a
// page so that every catalog table spans pages.
MdfBuilder Database(CatalogLayout layout, std::int16_t bootVersion, bool tornPageProtection = false) {
    ts::DatabaseBuilder::Options options;
    options.layout = layout;
    options.bootVersion = bootVersion;
    options.tornPageProtection = tornPageProtection;
    options.catalogRecordsPerPage = 6;
    ts::DatabaseBuilder db(options);
    db.addSchema(1, "dbo");
    db.addTable(ts::TableDef(kTableId, "Numbers", {ts::ColumnDef("N", 56).notNull(), ts::ColumnDef("Label", 167, 20)}));
    for (int i = 0; i < kRows; ++i) db.addRow(kTableId, {ts::val::int32(i), ts::val::varchar("n" + std::to_string(i))});
    return db.build();
}

void ZeroBootPage(MdfBuilder& mdf) {
    auto page = mdf.page(kBootPage);
    std::fill(page.begin(), page.end(), std::uint8_t{0});
}

// A file with a boot page and no catalog at all: its other pages are random bytes.
MdfBuilder NoCatalog(std::optional<std::int16_t> bootVersion) {
    MdfBuilder mdf;
    if (bootVersion) mdf.setBootVersion(*bootVersion);
    for (std::uint32_t n = 16; n < 40; ++n) mdf.fillGarbage(n, n);
    return mdf;
}

CatalogLayoutEvidence Probe(const MdfBuilder& mdf) {
    test::ScratchDir dir;
    mdf.writeTo(dir / "x.mdf");
    CFile64 file;
    EXPECT_TRUE(file.Open(dir / "x.mdf", CFile64::OpenMode::SourceReadOnly));
    return ProbeCatalogLayout(file);
}

TEST(CatalogEvidence, EachLayoutShowsItsOwnSystemTables) {
    for (const bool torn : {false, true}) {
        SCOPED_TRACE(torn ? "torn-page protection" : "no page protection");
        const CatalogLayoutEvidence e2000 = Probe(Database(CatalogLayout::Sql2000, 539, torn));
        EXPECT_GE(e2000.pages2000, 2u);
        EXPECT_EQ(e2000.pagesLater, 0u);
        EXPECT_EQ(e2000.Verdict(), SqlVersion::Sql2000);

        const CatalogLayoutEvidence e2005 = Probe(Database(CatalogLayout::Sql2005, 611, torn));
        EXPECT_EQ(e2005.pages2000, 0u);
        EXPECT_GE(e2005.pagesLater, 4u);
        EXPECT_GE(e2005.pagesOnly2005, 1u);
        EXPECT_EQ(e2005.pagesOnly2008, 0u);
        EXPECT_EQ(e2005.Verdict(), SqlVersion::Sql2005);

        const CatalogLayoutEvidence e2008 = Probe(Database(CatalogLayout::Sql2008, 904, torn));
        EXPECT_EQ(e2008.pages2000, 0u);
        EXPECT_GE(e2008.pagesOnly2008, 1u);
        EXPECT_EQ(e2008.Verdict(), SqlVersion::Sql2008);
    }
    const CatalogLayoutEvidence none = Probe(NoCatalog(904));
    EXPECT_EQ(none.pages2000 + none.pagesLater, 0u);
    EXPECT_FALSE(none.Verdict().has_value());
}

TEST(CatalogEvidence, PagesCountOnlyWithTheTablesIdsAndRowShapes) {
    const MdfBuilder db = Database(CatalogLayout::Sql2008, 904);
    // The first page whose header names sysschobjs (34).
    std::optional<std::uint32_t> schobjs;
    for (std::uint32_t n = 0; n < db.pageCount() && !schobjs; ++n) {
        const PageHeader h = PageHeader::read(db.page(n));
        if (h.type == page_type::kData && h.objectId == 34) schobjs = n;
    }
    ASSERT_TRUE(schobjs.has_value());
    auto evidenceOf = [](PageView page) {
        CatalogLayoutEvidence e;
        AddCatalogEvidence(page, e);
        return e.pagesLater + e.pages2000;
    };
    EXPECT_EQ(evidenceOf(db.page(*schobjs)), 1u);

    const struct {
        const char* name;
        void (*edit)(MdfBuilder&, std::uint32_t);
    } cases[] = {
        // User pages of the later layouts carry index id 256 and any small object id.
        {"a user page", [](MdfBuilder& m, std::uint32_t n) { m.editHeader(n, [](PageHeader& h) { h.indexId = 256; }); }},
        {"an index page", [](MdfBuilder& m, std::uint32_t n) { m.editHeader(n, [](PageHeader& h) { h.type = 2; }); }},
        {"another object id", [](MdfBuilder& m, std::uint32_t n) { m.editHeader(n, [](PageHeader& h) { h.objectId = 41; }); }},
        {"rows of another shape",
         [](MdfBuilder& m, std::uint32_t n) {
             ts::PageBuilder page;
             page.objectId(34).indexId(1).pageId(n);
             const ts::Bytes record = {0x10, 0, 8, 0, 1, 2, 3, 4, 2, 0, 0};  // 4 fixed bytes, 2 columns
             page.addRecord(record);
             m.setPage(n, page);
         }},
        {"random bytes", [](MdfBuilder& m, std::uint32_t n) { m.fillGarbage(n, 3); }},
    };
    for (const auto& c : cases) {
        MdfBuilder copy = db;
        c.edit(copy, *schobjs);
        EXPECT_EQ(evidenceOf(copy.page(*schobjs)), 0u) << c.name;
    }
}

TEST(CatalogEvidence, VerdictNeedsAClearMajority) {
    const struct {
        CatalogLayoutEvidence evidence;
        std::optional<SqlVersion> verdict;
        const char* why;
    } cases[] = {
        {{0, 0, 0, 0}, std::nullopt, "no catalog page"},
        {{5, 0, 0, 0}, SqlVersion::Sql2000, "2000 tables only"},
        {{2, 20, 0, 3}, SqlVersion::Sql2008, "upgraded from 2000: a few stale 2000 pages"},
        {{3, 6, 0, 0}, std::nullopt, "too close to tell"},
        {{7, 3, 0, 0}, SqlVersion::Sql2000, "2000 more than twice the later pages"},
        {{0, 4, 4, 0}, SqlVersion::Sql2005, "2005-only shapes"},
        {{0, 9, 3, 1}, SqlVersion::Sql2008, "upgraded from 2005: the 2008 shapes decide"},
        {{0, 4, 0, 0}, SqlVersion::Sql2008, "shapes common to every later version: the newest"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.evidence.Verdict(), c.verdict) << c.why;
}

// ---- The decision ----

LayoutDecision Detect(const MdfBuilder& mdf) {
    test::ScratchDir dir;
    mdf.writeTo(dir / "x.mdf");
    CFile64 file;
    EXPECT_TRUE(file.Open(dir / "x.mdf", CFile64::OpenMode::SourceReadOnly));
    LayoutDecision decision = DetectLayout(file);
    EXPECT_EQ(file.Position(), 0u);
    return decision;
}

TEST(LayoutDetection, BootNumberWhereItSettlesTheLayoutTheCatalogWhereItDoesNot) {
    constexpr std::int16_t kZeroed = 0;  // the boot page is zeroed
    const struct {
        const char* name;
        std::optional<CatalogLayout> catalog;  // nothing: no catalog in the file
        std::int16_t boot;
        LayoutSource source;
        SqlVersion layout;
        const char* explains;
    } cases[] = {
        {"known number", CatalogLayout::Sql2008, 904, LayoutSource::BootPage, SqlVersion::Sql2008,
         "SQL Server 2008 and later layout, from the boot page version 904 (SQL Server 2019)"},
        {"known number over another catalog", CatalogLayout::Sql2000, 611, LayoutSource::BootPage,
         SqlVersion::Sql2005, "from the boot page version 611 (SQL Server 2005)"},
        {"zeroed, 2000 catalog", CatalogLayout::Sql2000, kZeroed, LayoutSource::Catalog, SqlVersion::Sql2000,
         "SQL Server 2000 layout, decided from the catalog: page 9 is not a boot page (zeroed or damaged)"},
        {"zeroed, 2005 catalog", CatalogLayout::Sql2005, kZeroed, LayoutSource::Catalog, SqlVersion::Sql2005,
         "with rows only 2005 writes"},
        {"zeroed, 2008 catalog", CatalogLayout::Sql2008, kZeroed, LayoutSource::Catalog, SqlVersion::Sql2008,
         "with rows only 2008 and later write"},
        {"2005 test build", CatalogLayout::Sql2005, 598, LayoutSource::Catalog, SqlVersion::Sql2005,
         "boot page version 598 (SQL Server 2005 pre-release) does not settle the layout"},
        {"2005 test build over a 2000 catalog", CatalogLayout::Sql2000, 598, LayoutSource::Catalog,
         SqlVersion::Sql2000, "decided from the catalog"},
        {"2005 test build, no catalog", std::nullopt, 598, LayoutSource::BootPageUnconfirmed, SqlVersion::Sql2005,
         "guessed from the boot page version 598 (SQL Server 2005 pre-release); the catalog did not confirm it"},
        {"unknown older number, 2000 catalog", CatalogLayout::Sql2000, 450, LayoutSource::Catalog,
         SqlVersion::Sql2000, "boot page version 450 is not a known version"},
        {"newer number, 2008 catalog", CatalogLayout::Sql2008, 1200, LayoutSource::NewerThanKnown,
         SqlVersion::Sql2008, "newer than every known version, the newest known being 998 (SQL Server 2022); "
                              "the catalog agrees"},
        {"newer number, no catalog", std::nullopt, 1200, LayoutSource::NewerThanKnown, SqlVersion::Sql2008,
         "SQL Server 2008 and later layout (the newest): boot page version 1200 is newer"},
        {"newer number over a 2000 catalog: the number is damaged", CatalogLayout::Sql2000, 1200,
         LayoutSource::Catalog, SqlVersion::Sql2000, "is newer than every known version; the file holds"},
        {"unknown number, no catalog", std::nullopt, 450, LayoutSource::Undecided, SqlVersion::AutoDetect,
         "not detected: boot page version 450 is not a known version and the catalog does not decide"},
        {"zeroed, no catalog", std::nullopt, kZeroed, LayoutSource::Undecided, SqlVersion::AutoDetect,
         "not detected: page 9 is not a boot page"},
    };
    for (const auto& c : cases) {
        MdfBuilder mdf = c.catalog ? Database(*c.catalog, c.boot == kZeroed ? 661 : c.boot)
                                   : NoCatalog(c.boot == kZeroed ? std::nullopt : std::optional<std::int16_t>(c.boot));
        if (c.boot == kZeroed) ZeroBootPage(mdf);
        const LayoutDecision decision = Detect(mdf);
        EXPECT_EQ(decision.source, c.source) << c.name;
        EXPECT_EQ(decision.layout, c.layout) << c.name;
        EXPECT_NE(decision.Explanation().find(c.explains), std::string::npos) << c.name << ": " << decision.Explanation();
        // The catalog is read only where the number does not settle the layout.
        EXPECT_EQ(decision.catalog.has_value(), c.source != LayoutSource::BootPage) << c.name;
        EXPECT_EQ(decision.IsWarning(), c.source == LayoutSource::NewerThanKnown ||
                                            c.source == LayoutSource::BootPageUnconfirmed)
            << c.name;
    }
}

TEST(LayoutDetection, TornBootPageIsTrustedOnlyWhenTheCatalogSaysNothing) {
    MdfBuilder withCatalog = Database(CatalogLayout::Sql2008, 611);
    SealWithChecksum(withCatalog, kBootPage);
    Tear(withCatalog, kBootPage);
    const LayoutDecision fromCatalog = Detect(withCatalog);
    EXPECT_EQ(fromCatalog.source, LayoutSource::Catalog);
    EXPECT_EQ(fromCatalog.layout, SqlVersion::Sql2008);
    EXPECT_NE(fromCatalog.Explanation().find("decided from the catalog: the boot page fails its checksum or torn-page "
                                             "check (its version number, 611, is not trusted)"),
              std::string::npos)
        << fromCatalog.Explanation();

    MdfBuilder alone = NoCatalog(611);
    SealWithChecksum(alone, kBootPage);
    Tear(alone, kBootPage);
    const LayoutDecision guessed = Detect(alone);
    EXPECT_EQ(guessed.source, LayoutSource::BootPageUnconfirmed);
    EXPECT_EQ(guessed.layout, SqlVersion::Sql2005);
    EXPECT_TRUE(guessed.IsWarning());
    EXPECT_NE(guessed.Explanation().find("guessed from the version number 611 (SQL Server 2005) of a boot page that "
                                         "fails its checksum"),
              std::string::npos)
        << guessed.Explanation();
}

// ---- Recovery sessions ----

class LogOwner : public ISessionOwner {
public:
    explicit LogOwner(std::filesystem::path temp) : temp_(std::move(temp)) {}
    std::intptr_t SendMessage(UserMessage, std::uintptr_t, std::intptr_t) override { return 0; }
    void PostMessage(UserMessage, std::uintptr_t, std::intptr_t) override {}
    std::filesystem::path TemporaryFolder() override { return temp_; }

private:
    std::filesystem::path temp_;
};

struct SessionRun {
    bool ok = false;
    std::u16string error;
    SqlVersion version = SqlVersion::AutoDetect;
    std::vector<std::u16string> objects;  // qualified names, catalog order
    std::vector<std::u16string> rows;     // the table's rows, first column
    std::string log;
};

SessionRun Recover(const MdfBuilder& mdf, SqlVersion version, ScanMode mode) {
    test::ScratchDir dir;
    mdf.writeTo(dir / "x.mdf");
    LogOwner owner(dir / "temp");
    CVantorSQLParser session;
    session.version = version;
    session.scanMode = mode;
    session.owner = &owner;
    SessionRun run;
    run.ok = session.Parse(dir / "x.mdf");
    run.error = session.ErrorText();
    run.version = session.version;
    for (const CatalogObject& object : session.Results().objects) {
        run.objects.push_back(session.Results().QualifiedName(object));
    }
    std::ifstream log(session.Files().ColumnInfoFilePath("ErrorLog.txt"), std::ios::binary);
    run.log.assign(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>());

    struct Rows : IRecordListSink {
        void ShowRecords() override {}
        void AddColumn(std::u16string_view) override {}
        void AddRow(std::vector<std::u16string> cells) override { first.push_back(cells.at(0)); }
        std::size_t RowCount() const override { return first.size(); }
        std::vector<std::u16string> first;
    } rows;
    if (run.ok && session.ShowObject(u"dbo.Numbers", &rows, nullptr, ObjectKind::Table, u"", false)) {
        run.rows = rows.first;
    }
    return run;
}

TEST(RecoverySessionLayout, ZeroedBootPageIsReadWithTheLayoutTheCatalogShows) {
    const struct {
        CatalogLayout catalog;
        SqlVersion version;
    } cases[] = {
        {CatalogLayout::Sql2000, SqlVersion::Sql2000},
        {CatalogLayout::Sql2005, SqlVersion::Sql2005},
        {CatalogLayout::Sql2008, SqlVersion::Sql2008},
    };
    for (const auto& c : cases) {
        MdfBuilder mdf = Database(c.catalog, 661);
        ZeroBootPage(mdf);
        for (const ScanMode mode : {ScanMode::Standard, ScanMode::Advanced}) {
            SCOPED_TRACE(std::string(VersionLabel(c.version)) + (mode == ScanMode::Standard ? " standard" : " advanced"));
            const SessionRun manual = Recover(mdf, c.version, mode);
            ASSERT_TRUE(manual.ok);
            ASSERT_EQ(manual.rows.size(), static_cast<std::size_t>(kRows));
            const SessionRun detected = Recover(mdf, SqlVersion::AutoDetect, mode);
            ASSERT_TRUE(detected.ok) << ToUtf8(detected.error);
            EXPECT_EQ(detected.version, c.version);
            EXPECT_EQ(detected.objects, manual.objects);
            EXPECT_EQ(detected.rows, manual.rows);
            EXPECT_NE(detected.log.find("Catalog layout: " + std::string(LayoutName(c.version)) +
                                        " layout, decided from the catalog: page 9 is not a boot page"),
                      std::string::npos)
                << detected.log;
            EXPECT_TRUE(manual.log.empty()) << manual.log;  // a layout chosen by hand is not logged
        }
    }
}

TEST(RecoverySessionLayout, NumberNewerThanEveryKnownIsReadWithTheNewestLayoutAndAWarning) {
    const MdfBuilder mdf = Database(CatalogLayout::Sql2008, 1200);
    for (const ScanMode mode : {ScanMode::Standard, ScanMode::Advanced}) {
        const SessionRun run = Recover(mdf, SqlVersion::AutoDetect, mode);
        ASSERT_TRUE(run.ok) << ToUtf8(run.error);
        EXPECT_EQ(run.version, SqlVersion::Sql2008);
        EXPECT_EQ(run.rows.size(), static_cast<std::size_t>(kRows));
        EXPECT_NE(run.log.find("boot page version 1200 is newer than every known version"), std::string::npos)
            << run.log;
    }
}

TEST(RecoverySessionLayout, WhatNeitherTheNumberNorTheCatalogDecidesKeepsTheManualChoiceMessage) {
    for (const std::optional<std::int16_t> boot : {std::optional<std::int16_t>(450), std::optional<std::int16_t>()}) {
        const SessionRun run = Recover(NoCatalog(boot), SqlVersion::AutoDetect, ScanMode::Standard);
        EXPECT_FALSE(run.ok);
        EXPECT_EQ(run.error, kAutoDetectError);
        EXPECT_NE(run.log.find("Catalog layout: not detected"), std::string::npos) << run.log;
    }
}

}  // namespace
}  // namespace pendrel
