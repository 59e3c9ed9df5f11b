// Damaged copies of corpus files: every save ends normally, within bounded time and
// memory, leaves its input untouched, brings back what the undamaged pages hold, and
// never ends as a complete save (exit 0) when it brought back fewer rows than the
// undamaged file gives.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <set>

#include "cli_runner.h"
#include "engine/page.h"
#include "tsql_text.h"

namespace pendrel::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kDamagedPagesPerCopy = 12;
constexpr std::size_t kSector = 512;
// Catalog tables have object ids below 100 in the page header in every layout.
constexpr std::uint32_t kFirstUserObjectId = 100;
constexpr unsigned kRunTimeoutSeconds = 600;
constexpr long kPeakMemoryBoundKilobytes = 1536L * 1024;  // files of a few MB; sanitizers included

struct PageFacts {
    std::uint8_t type = 0;
    std::uint16_t slots = 0;
    std::uint32_t objectId = 0;
};

bool IsCatalogPage(const PageFacts& page) {
    return page.type == page_type::kData && page.objectId != 0 && page.objectId < kFirstUserObjectId;
}

std::vector<PageFacts> ReadPageFacts(const std::string& bytes) {
    std::vector<PageFacts> pages(bytes.size() / kPageSize);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data()) + i * kPageSize;
        const PageHeader header = PageHeader::read(PageView(data, kPageSize));
        pages[i] = {header.type, header.slotCount, header.objectId};
    }
    return pages;
}

// A damaged copy and the pages whose records it may have cost.
struct DamagedCopy {
    std::string bytes;
    std::vector<std::size_t> lostPages;
    bool sql2000 = false;  // the catalog layout, for damages aimed at one catalog table
};

// Files of this version number and below have the 2000 catalog.
constexpr int kLastVersion2000 = 539;
// Header object ids of the catalog tables that damages aim at.
constexpr std::uint32_t kColumnCatalog2000 = 3;      // syscolumns
constexpr std::uint32_t kColumnCatalog = 41;         // syscolpars
constexpr std::uint32_t kIndexCatalog2000 = 2;       // sysindexes
constexpr std::uint32_t kRowsetCatalog = 5;          // sysrowsets
constexpr std::uint32_t kAllocationUnitCatalog = 7;  // sysallocunits

std::vector<std::size_t> CatalogTablePages(const std::vector<PageFacts>& pages, std::uint32_t objectId) {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (pages[i].type == page_type::kData && pages[i].objectId == objectId && pages[i].slots != 0) found.push_back(i);
    }
    return found;
}

// Pages of user objects that hold records of any kind (data, index, text).
std::vector<std::size_t> UserRecordPages(const std::vector<PageFacts>& pages) {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const PageFacts& page = pages[i];
        if (page.objectId >= kFirstUserObjectId && page.slots != 0 &&
            (page.type == page_type::kData || page.type == page_type::kIndex || page.type == page_type::kTextMix ||
             page.type == page_type::kTextTree)) {
            found.push_back(i);
        }
    }
    return found;
}

std::vector<std::size_t> Pick(std::vector<std::size_t> candidates, std::size_t count, std::mt19937& random) {
    std::shuffle(candidates.begin(), candidates.end(), random);
    candidates.resize(std::min(count, candidates.size()));
    return candidates;
}

char* PageAt(std::string& bytes, std::size_t page) { return bytes.data() + page * kPageSize; }

void ZeroPages(DamagedCopy& copy, const std::vector<PageFacts>& pages, std::mt19937& random) {
    copy.lostPages = Pick(UserRecordPages(pages), kDamagedPagesPerCopy, random);
    for (std::size_t page : copy.lostPages) std::fill_n(PageAt(copy.bytes, page), kPageSize, '\0');
}

void RandomPages(DamagedCopy& copy, const std::vector<PageFacts>& pages, std::mt19937& random) {
    copy.lostPages = Pick(UserRecordPages(pages), kDamagedPagesPerCopy, random);
    for (std::size_t page : copy.lostPages) {
        std::generate_n(PageAt(copy.bytes, page), kPageSize, [&] { return static_cast<char>(random()); });
    }
}

// A write that reached the disk for some 512-byte sectors of a page only: the
// others still hold zeros, as on a freshly grown file.
void TornSectors(DamagedCopy& copy, const std::vector<PageFacts>& pages, std::mt19937& random) {
    copy.lostPages = Pick(UserRecordPages(pages), kDamagedPagesPerCopy, random);
    for (std::size_t page : copy.lostPages) {
        for (std::size_t sector = 0; sector < kPageSize / kSector; ++sector) {
            if (random() % 2 == 0) std::fill_n(PageAt(copy.bytes, page) + sector * kSector, kSector, '\0');
        }
    }
}

// Previous and next links pointing anywhere: itself, page 0, past the end, another page.
void BrokenChainLinks(DamagedCopy& copy, const std::vector<PageFacts>& pages, std::mt19937& random) {
    for (std::size_t page : Pick(UserRecordPages(pages), kDamagedPagesPerCopy, random)) {
        for (std::size_t offset : {page_header::kPrevPage, page_header::kNextPage}) {
            const std::uint32_t choices[] = {static_cast<std::uint32_t>(page), 0, 0xFFFFFFF0u,
                                             static_cast<std::uint32_t>(pages.size() + 3),
                                             static_cast<std::uint32_t>(random() % pages.size())};
            const std::uint32_t link = choices[random() % std::size(choices)];
            char* field = PageAt(copy.bytes, page) + offset;
            for (int b = 0; b < 4; ++b) field[b] = static_cast<char>(link >> (8 * b));
        }
    }
}

void CutShort(DamagedCopy& copy, const std::vector<PageFacts>& pages, std::mt19937& random) {
    const std::size_t size = copy.bytes.size() / 2 + random() % (copy.bytes.size() / 2);
    copy.bytes.resize(size);
    for (std::size_t page = size / kPageSize; page < pages.size(); ++page) copy.lostPages.push_back(page);
}

void DestroyCatalogPages(DamagedCopy& copy, const std::vector<PageFacts>& pages, std::mt19937& random) {
    std::vector<std::size_t> catalog;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (IsCatalogPage(pages[i])) catalog.push_back(i);
    }
    for (std::size_t page : Pick(catalog, 3, random)) {
        std::generate_n(PageAt(copy.bytes, page), kPageSize, [&] { return static_cast<char>(random()); });
    }
}

// Two changed link bytes in the column catalog: one page's next page and another page's
// previous page set to 0, which cuts its chain into pieces the scan meets separately.
void CutColumnCatalogChain(DamagedCopy& copy, const std::vector<PageFacts>& pages, std::mt19937& random) {
    const std::vector<std::size_t> cut =
        Pick(CatalogTablePages(pages, copy.sql2000 ? kColumnCatalog2000 : kColumnCatalog), 2, random);
    if (cut.size() < 2) return;
    std::fill_n(PageAt(copy.bytes, cut[0]) + page_header::kNextPage, 4, '\0');
    std::fill_n(PageAt(copy.bytes, cut[1]) + page_header::kPrevPage, 4, '\0');
}

// One zeroed page of the catalog that leads from a table to its pages (2000: the index
// catalog; later: the rowsets or the allocation units). The data pages are intact.
void ZeroMappingPage(DamagedCopy& copy, const std::vector<PageFacts>& pages, std::mt19937& random) {
    std::vector<std::size_t> mapping = CatalogTablePages(pages, copy.sql2000 ? kIndexCatalog2000 : kRowsetCatalog);
    if (!copy.sql2000) {
        const std::vector<std::size_t> units = CatalogTablePages(pages, kAllocationUnitCatalog);
        mapping.insert(mapping.end(), units.begin(), units.end());
    }
    for (std::size_t page : Pick(mapping, 1, random)) std::fill_n(PageAt(copy.bytes, page), kPageSize, '\0');
}

// Random bytes over every page's header and slot array, where the walk and the
// record cut take their numbers from.
void ScrambleHeadersAndSlots(DamagedCopy& copy, const std::vector<PageFacts>& pages, std::mt19937& random) {
    for (std::size_t page = 0; page < pages.size(); ++page) {
        if (random() % 4 != 0) continue;
        char* data = PageAt(copy.bytes, page);
        for (std::size_t k = 0; k < kPageHeaderSize; ++k) {
            if (random() % 8 == 0) data[k] = static_cast<char>(random());
        }
        for (std::size_t k = kPageSize - 64; k < kPageSize; ++k) {
            if (random() % 8 == 0) data[k] = static_cast<char>(random());
        }
    }
}

// What a damage lets us expect of the rows that come back.
enum class RowCheck {
    None,        // the catalog or every page header is hit: ending normally is the promise
    CountOnly,   // values on the damaged pages may read differently; the rest come back
    Unchanged,   // every row that comes back is a row of the undamaged file; the rest come back
    Complete,    // only catalog links are hit: every table and row comes back exactly
    AllCounted,  // only the link to the pages is hit: as many rows come back, some as raw columns
};

struct Damage {
    const char* name;
    void (*apply)(DamagedCopy& copy, const std::vector<PageFacts>& pages, std::mt19937& random);
    RowCheck rows;
    bool standardScanOnly = false;  // the catalog is read alike in both scans: one keeps the run time
};

const Damage kDamages[] = {
    {"zeroed pages", ZeroPages, RowCheck::Unchanged},
    {"random pages", RandomPages, RowCheck::Unchanged},
    {"torn sectors", TornSectors, RowCheck::CountOnly},
    {"broken chain links", BrokenChainLinks, RowCheck::Unchanged},
    {"cut short", CutShort, RowCheck::Unchanged},
    {"catalog pages destroyed", DestroyCatalogPages, RowCheck::None},
    {"scrambled headers and slots", ScrambleHeadersAndSlots, RowCheck::None},
    {"column catalog chain cut", CutColumnCatalogChain, RowCheck::Complete, true},
    {"table-to-pages catalog page zeroed", ZeroMappingPage, RowCheck::AllCounted, true},
};

// The file's bytes, read without touching the access time the test compares.
std::string ReadBytes(const fs::path& path) {
    std::string bytes;
    int fd = ::open(path.c_str(), O_RDONLY | O_NOATIME);
    if (fd < 0) fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return bytes;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return bytes;
}

// Everything a run could change about its input.
struct FileState {
    std::string bytes;
    struct timespec modified {};
    struct timespec accessed {};
    struct timespec changed {};

    static FileState Of(const fs::path& path) {
        FileState state;
        // The bytes first: the first read of a fresh copy moves its access time (relatime),
        // and that read is the test's own, not the program's.
        state.bytes = ReadBytes(path);
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0) {
            state.modified = info.st_mtim;
            state.accessed = info.st_atim;
            state.changed = info.st_ctim;
        }
        return state;
    }
    static bool Same(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }
    bool operator==(const FileState& other) const {
        return bytes == other.bytes && Same(modified, other.modified) && Same(accessed, other.accessed) &&
               Same(changed, other.changed);
    }
};

using SavedRowCounts = std::map<std::string, std::size_t>;

// Whether an INSERT batch fills a table of deleted rows ("[<table>_deleted]").
bool FillsDeletedRowsTable(const std::string& insert) {
    const std::size_t columns = insert.find("( ");
    return columns != std::string::npos && insert.substr(0, columns).ends_with("_deleted]");
}

// The INSERT batches of a save's data scripts, each as often as it was written: those
// of the live tables, and apart those of the tables of deleted rows (export --deleted).
std::pair<SavedRowCounts, SavedRowCounts> SavedRows(const fs::path& folder) {
    SavedRowCounts live;
    SavedRowCounts deleted;
    for (int n = 0;; ++n) {
        const std::optional<std::string> script = ReadScript(folder / ("Data" + std::to_string(n) + ".sql"));
        if (!script) break;
        for (const std::string& batch : GoBatches(*script)) {
            const std::size_t start = batch.find("INSERT INTO ");
            if (start == std::string::npos) continue;
            const std::string insert = batch.substr(start);
            ++(FillsDeletedRowsTable(insert) ? deleted : live)[insert];
        }
    }
    return {std::move(live), std::move(deleted)};
}

// The CREATE TABLE batches of a save's schema script.
std::multiset<std::string> SavedTables(const fs::path& folder) {
    std::multiset<std::string> tables;
    const std::optional<std::string> script = ReadScript(folder / "Schema.sql");
    if (!script) return tables;
    for (const std::string& batch : GoBatches(*script)) {
        const std::size_t start = batch.find("CREATE TABLE ");
        if (start != std::string::npos) tables.insert(batch.substr(start));
    }
    return tables;
}

std::size_t Total(const std::map<std::string, std::size_t>& rows) {
    std::size_t total = 0;
    for (const auto& [row, count] : rows) total += count;
    return total;
}

struct SaveOutcome {
    SavedRowCounts rows;         // live rows
    SavedRowCounts deletedRows;  // rows of the deleted-rows tables
    std::multiset<std::string> tables;
};

// Rows of `damaged` beyond those `undamaged` holds, with a few of them for the message.
std::size_t RowsNotIn(const SavedRowCounts& damaged, const SavedRowCounts& undamaged, std::string& examples) {
    std::size_t extra = 0;
    for (const auto& [row, count] : damaged) {
        const auto found = undamaged.find(row);
        const std::size_t known = found == undamaged.end() ? 0 : found->second;
        if (count <= known) continue;
        extra += count - known;
        if (examples.size() < 2000) examples += row + "\n";
    }
    return extra;
}

// Rows the damaged pages held (data pages of user tables only).
std::size_t RowsOnLostPages(const DamagedCopy& copy, const std::vector<PageFacts>& pages) {
    std::size_t rows = 0;
    for (std::size_t page : copy.lostPages) {
        if (page < pages.size() && pages[page].type == page_type::kData && pages[page].objectId >= kFirstUserObjectId) {
            rows += pages[page].slots;
        }
    }
    return rows;
}

void PrintFigures(const std::string& file, const std::string& label, const DamagedCopy& copy,
                  const std::vector<PageFacts>& pages, const SaveOutcome& undamaged, const SaveOutcome& damaged) {
    const std::size_t before = Total(undamaged.rows);
    const std::size_t after = Total(damaged.rows);
    const std::size_t onLostPages = RowsOnLostPages(copy, pages);
    const std::size_t lost = before > after ? before - after : 0;
    std::printf("damage-figures\t%s\t%s\t%zu\t%zu\t%zu\t%zu\n", file.c_str(), label.c_str(), before, after,
                onLostPages, lost > onLostPages ? lost - onLostPages : 0);
}

class ScratchFolder {
public:
    ScratchFolder() {
        char pattern[] = "/tmp/pendrel-damageXXXXXX";
        path_ = ::mkdtemp(pattern);
    }
    ~ScratchFolder() { fs::remove_all(path_); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const fs::path& path() const { return path_; }
    // A new empty folder inside.
    fs::path Fresh(const std::string& name) const {
        fs::remove_all(path_ / name);
        fs::create_directories(path_ / name);
        return path_ / name;
    }

private:
    fs::path path_;
};

class CorpusDamage : public ::testing::TestWithParam<CorpusEntry> {};

TEST_P(CorpusDamage, EverySaveEndsNormallyAndKeepsWhatSurvived) {
    const CorpusEntry& entry = GetParam();
    const fs::path source = CorpusDir() / entry.fileName;
    const std::string version = ManualVersionOption(entry.versionNumber);
    const std::string original = ReadBytes(source);
    const std::vector<PageFacts> pages = ReadPageFacts(original);
    ScratchFolder scratch;
    long peakKilobytes = 0;
    std::size_t copiesSaved = 0;
    std::mt19937 random(20261213u + static_cast<unsigned>(entry.versionNumber));

    // Damaged copies that gave fewer rows than the undamaged file, by exit status.
    std::map<int, std::size_t> lossyRuns;
    int lastExitCode = 0;
    // PENDREL_DAMAGE_DELETED=1 saves every table's deleted rows too (export --deleted).
    const bool withDeleted = std::getenv("PENDREL_DAMAGE_DELETED") != nullptr;
    auto save = [&](const fs::path& file, const std::string& scan, const std::string& label) {
        const fs::path out = scratch.Fresh("out");
        const FileState before = FileState::Of(file);
        std::vector<std::string> args = {"export", "--sql-version", version, "--scan", scan, "--temp",
                                         scratch.Fresh("temp").string(), file.string(), "--out", out.string()};
        if (withDeleted) args.push_back("--deleted");
        const CliResult run = RunCli(args, {}, kRunTimeoutSeconds);
        // 0: saved; 3: saved with losses; 1: nothing usable found. A signal (a crash, or
        // the alarm of a hang) is none of them.
        EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 3 || run.exitCode == 1)
            << label << ": exit " << run.exitCode << "\n" << run.err;
        lastExitCode = run.exitCode;
        EXPECT_LT(run.peakKilobytes, kPeakMemoryBoundKilobytes) << label;
        peakKilobytes = std::max(peakKilobytes, run.peakKilobytes);
        ++copiesSaved;
        EXPECT_TRUE(FileState::Of(file) == before) << label << ": the input changed";
        auto [live, deleted] = SavedRows(out);
        return SaveOutcome{std::move(live), std::move(deleted), SavedTables(out)};
    };
    // PENDREL_DAMAGE_FIGURES=1 prints, per damage, the rows saved and those lost beyond
    // what the damaged pages held, as tab-separated "damage-figures" lines.
    const bool printFigures = std::getenv("PENDREL_DAMAGE_FIGURES") != nullptr;

    // More rounds of fresh damage by hand: PENDREL_DAMAGE_ROUNDS=N.
    const char* roundsSetting = std::getenv("PENDREL_DAMAGE_ROUNDS");
    const std::size_t rounds =
        static_cast<std::size_t>(std::max(1, roundsSetting != nullptr ? std::atoi(roundsSetting) : 1));
    for (const std::string scan : {"standard", "advanced"}) {
        const SaveOutcome undamaged = save(source, scan, "undamaged (" + scan + ")");
        EXPECT_NE(lastExitCode, 3) << "the undamaged file reports losses (" << scan << ")";
        for (std::size_t n = 0; n < rounds * std::size(kDamages); ++n) {
            const Damage& damage = kDamages[n % std::size(kDamages)];
            if (damage.standardScanOnly && scan != "standard") continue;
            DamagedCopy copy{original, {}, entry.versionNumber <= kLastVersion2000};
            damage.apply(copy, pages, random);
            const fs::path file = scratch.path() / entry.fileName;
            std::ofstream(file, std::ios::binary | std::ios::trunc) << copy.bytes;
            const std::string label = std::string(damage.name) + " (" + scan + ")";
            const SaveOutcome damaged = save(file, scan, label);
            if (printFigures) PrintFigures(entry.fileName, label, copy, pages, undamaged, damaged);
            const bool catalogLost = std::any_of(copy.lostPages.begin(), copy.lostPages.end(),
                                                 [&](std::size_t page) { return IsCatalogPage(pages[page]); });
            if (Total(damaged.rows) < Total(undamaged.rows)) {
                ++lossyRuns[lastExitCode];
                // With the catalog intact every table is known with its count: a save
                // that misses rows must say so. A catalog that lost a table itself
                // leaves nothing to count its rows against.
                if (damage.rows != RowCheck::None && !catalogLost) {
                    EXPECT_NE(lastExitCode, 0) << label << ": " << Total(undamaged.rows) - Total(damaged.rows)
                                               << " rows missing, yet the save says it is complete";
                }
            }
            if (damage.rows == RowCheck::None) continue;
            if (damage.rows == RowCheck::Complete) {
                EXPECT_EQ(damaged.tables, undamaged.tables) << label << ": a table lost columns";
                EXPECT_EQ(damaged.rows, undamaged.rows) << label;
                continue;
            }
            if (damage.rows == RowCheck::AllCounted) {
                EXPECT_GE(Total(damaged.rows), Total(undamaged.rows)) << label;
                continue;
            }

            // Rows the damage may have cost: the records of the data pages it hit.
            // Rows whose large values sat on a text page it hit may read differently.
            // Without its catalog rows a table cannot be read at all.
            std::size_t mayLose = 0;
            std::size_t mayChange = 0;
            if (catalogLost) continue;
            for (std::size_t page : copy.lostPages) {
                if (pages[page].type == page_type::kData) mayLose += pages[page].slots;
                if (pages[page].type == page_type::kTextMix || pages[page].type == page_type::kTextTree) {
                    mayChange += pages[page].slots;
                }
            }
            const std::size_t expected = Total(undamaged.rows) > mayLose ? Total(undamaged.rows) - mayLose : 0;
            EXPECT_GE(Total(damaged.rows), expected) << label << ": " << Total(undamaged.rows) << " rows undamaged";
            if (damage.rows != RowCheck::Unchanged) continue;
            std::string examples;
            EXPECT_LE(RowsNotIn(damaged.rows, undamaged.rows, examples), mayChange)
                << label << ": rows the undamaged file does not hold\n" << examples;
            // Damage never turns into deleted rows: they are deleted rows of the undamaged file.
            std::string deletedExamples;
            EXPECT_LE(RowsNotIn(damaged.deletedRows, undamaged.deletedRows, deletedExamples), mayChange)
                << label << ": deleted rows the undamaged file does not hold\n" << deletedExamples;
        }
    }
    RecordProperty("saves", static_cast<int>(copiesSaved));
    for (const int exitCode : {0, 1, 3}) {
        RecordProperty("lossy_runs_exit_" + std::to_string(exitCode), static_cast<int>(lossyRuns[exitCode]));
    }
    RecordProperty("peak_kilobytes", static_cast<int>(peakKilobytes));
}

std::vector<CorpusEntry> DamagedFiles() {
    // Every third file keeps the run time modest (PENDREL_DAMAGE_ALL_FILES=1 takes
    // them all); the seeds make it repeatable.
    std::vector<CorpusEntry> chosen;
    const std::vector<CorpusEntry> all = CorpusManifest();
    const std::size_t step = std::getenv("PENDREL_DAMAGE_ALL_FILES") != nullptr ? 1 : 3;
    for (std::size_t i = 0; i < all.size(); i += step) chosen.push_back(all[i]);
    return chosen;
}

std::string EntryName(const ::testing::TestParamInfo<CorpusEntry>& info) {
    std::string name = info.param.fileName.substr(0, info.param.fileName.find('.'));
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

TEST(CorpusDamagePresence, EveryChosenFileIsThere) {
    const std::vector<CorpusEntry> chosen = DamagedFiles();
    if (chosen.empty()) GTEST_SKIP() << "corpus folder absent (" << PENDREL_CORPUS_DIR << "); no damaged copies made";
    for (const CorpusEntry& entry : chosen) EXPECT_TRUE(fs::is_regular_file(CorpusDir() / entry.fileName)) << entry.fileName;
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusDamage, ::testing::ValuesIn(DamagedFiles()), EntryName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusDamage);

}  // namespace
}  // namespace pendrel::testing
