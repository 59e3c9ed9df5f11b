// Rows formatted on worker threads beside the save's: the batches come back in the
// order they were handed over, and a save with workers writes the same scripts, report
// and error log as one that formats every row itself, rows the save's thread must
// write itself (a row too large to hold back) and the data-script rollover among them.
#include "export/row_format_workers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <regex>
#include <sched.h>

#include "convert/utf.h"
#include "export/save_run_report.h"
#include "export_harness.h"
#include "tests/support/field_values.h"

namespace pendrel {
namespace {

using testsupport::DatabaseBuilder;
using testsupport::TableDef;
using Column = testsupport::ColumnDef;
namespace sqltype = testsupport::sqltype;
namespace val = testsupport::val;
namespace fs = std::filesystem;

TEST(RowFormatWorkers, BatchesComeBackInTheOrderHandedOver) {
    for (const unsigned workers : {1u, 3u}) {
        SCOPED_TRACE(workers);
        // The earlier batches take the longer, so that later ones are done first.
        RowFormatWorkers pool(workers, [](RowFormatBatch& batch) {
            const std::size_t spin = 20000 * (8 - batch.Rows() % 8);
            for (std::size_t k = 0; k < spin; ++k) batch.groups.push_back(u'x');
            batch.groupEnds.push_back(batch.Rows());
        });
        std::vector<std::size_t> order;
        for (std::size_t k = 1; k <= 40; ++k) {
            RowFormatBatch batch;
            for (std::size_t r = 0; r < k; ++r) batch.rowEnds.push_back(0);
            pool.Submit(std::move(batch));
            // A worker added midway takes batches beside the others; the order holds.
            if (k == 20) pool.AddWorker();
            if (pool.Pending() >= pool.MostPending()) order.push_back(pool.Collect()->groupEnds.at(0));
        }
        while (std::optional<RowFormatBatch> batch = pool.Collect()) order.push_back(batch->groupEnds.at(0));
        ASSERT_EQ(order.size(), 40u);
        for (std::size_t k = 0; k < order.size(); ++k) EXPECT_EQ(order[k], k + 1);
        EXPECT_FALSE(pool.Collect().has_value());
    }
}

// The workers follow the cores the process may use, not those of the machine: a save
// held to two cores runs one worker beside its own thread and the writing one.
TEST(RowFormatWorkers, TheDefaultFollowsTheCoresAllowedAndTheSetting) {
    cpu_set_t allowed;
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) cpus.push_back(cpu);
    }
    ::unsetenv("PENDREL_FORMAT_WORKERS");
    const struct {
        std::size_t cores;
        unsigned workers;
    } cases[] = {{1, 0}, {2, 1}, {4, 3}, {8, 3}};
    for (const auto& c : cases) {
        if (cpus.size() < c.cores) continue;
        SCOPED_TRACE(c.cores);
        cpu_set_t some;
        CPU_ZERO(&some);
        for (std::size_t k = 0; k < c.cores; ++k) CPU_SET(cpus[k], &some);
        ASSERT_EQ(::sched_setaffinity(0, sizeof some, &some), 0);
        EXPECT_EQ(RowFormatWorkers::DefaultCount(), c.workers);
    }
    ASSERT_EQ(::sched_setaffinity(0, sizeof allowed, &allowed), 0);
    ::setenv("PENDREL_FORMAT_WORKERS", "2", 1);
    EXPECT_EQ(RowFormatWorkers::DefaultCount(), 2u);
    ::setenv("PENDREL_FORMAT_WORKERS", "0", 1);
    EXPECT_EQ(RowFormatWorkers::DefaultCount(), 0u);
    ::unsetenv("PENDREL_FORMAT_WORKERS");
}

// The folder's files by name, with the fresh names of the bulk files replaced by their
// order of first mention in the scripts (read as UTF-8 for that). From the first data
// script that names a bulk file on, the data scripts are taken as one text in their
// order: such a name is 1 to 32 digits long by chance, which can move the rollover to
// the next script by a statement.
std::map<std::string, std::vector<std::uint8_t>> FolderFiles(const fs::path& folder) {
    std::vector<std::string> scripts = {"Schema.sql"};
    for (int n = 0; fs::exists(folder / ("Data" + std::to_string(n) + ".sql")); ++n) scripts.push_back("Data" + std::to_string(n) + ".sql");
    scripts.push_back("Object.sql");
    std::map<std::string, std::vector<std::uint8_t>> files;
    std::map<std::string, std::string> bulkNames;
    const std::regex bulkName("[0-9A-F]{1,8}-[0-9A-F]{1,4}-[0-9A-F]{1,4}-[0-9A-F]{1,4}-[0-9A-F]{1,12}_Bulk");
    bool joined = false;
    for (const std::string& name : scripts) {
        if (!fs::exists(folder / name)) continue;
        const std::string text = ToUtf8(test::ScriptText(folder / name));
        const bool data = name.starts_with("Data");
        joined = joined || (data && std::regex_search(text, bulkName));
        std::string normalised;
        auto from = text.cbegin();
        for (std::sregex_iterator it(text.begin(), text.end(), bulkName), end; it != end; ++it) {
            normalised.append(from, (*it)[0].first);
            const auto [named, added] = bulkNames.emplace(it->str(), "bulk" + std::to_string(bulkNames.size()));
            normalised += named->second;
            from = (*it)[0].second;
        }
        normalised.append(from, text.cend());
        std::vector<std::uint8_t>& bytes = files[data && joined ? "Data*.sql" : name];
        bytes.insert(bytes.end(), normalised.begin(), normalised.end());
    }
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".sql")) continue;
        const auto named = bulkNames.find(name);
        files[named == bulkNames.end() ? name : named->second] = test::ReadAll(entry.path());
    }
    return files;
}

struct SavedOutput {
    std::map<std::string, std::vector<std::uint8_t>> files;
    std::vector<std::uint64_t> rows;
    std::vector<std::string> log;
};

SavedOutput SaveWithWorkers(DatabaseBuilder& db, unsigned workers) {
    test::ScratchDir dir;
    test::ExportSession run(dir, db, SqlVersion::Sql2008);
    run.session().Save().formatWorkers = workers;
    const SaveReport report = run.Save(run.BatchTarget());
    EXPECT_FALSE(report.stopped);
    SavedOutput out{FolderFiles(run.savingFolder()), {}, run.LogLines()};
    for (const SavedObject& object : report.objects) out.rows.push_back(object.rows);
    return out;
}

TEST(RowFormatWorkers, ASaveWritesWhatTheSaveAloneWrites) {
    DatabaseBuilder db;
    db.addTable(TableDef(101, "T",
                         {Column("Id", sqltype::kInt).withIdentity(1, 1), Column("Name", sqltype::kVarChar, 60),
                          Column("Note", sqltype::kVarChar, -1), Column("At", sqltype::kDateTime),
                          Column("Wide", sqltype::kNVarChar, 40)}));
    constexpr int kRows = 6000;
    for (int k = 0; k < kRows; ++k) {
        // Every 700th note is too large to be held back; every 50th time cannot be read.
        const std::string note = k % 700 == 3 ? std::string(300 << 10, static_cast<char>('a' + k % 26))
                                              : "note " + std::to_string(k) + (k % 9 == 0 ? " it's" : "");
        db.addRow(101, {val::int32(k + 1), val::varchar("name " + std::to_string(k)), testsupport::LargeValue{testsupport::rawBytes(note)},
                        k % 50 == 7 ? val::raw(testsupport::Bytes(8, 0xFF)) : val::datetime(2020, 1 + k % 12, 1 + k % 28, k % 24),
                        k % 5 == 0 ? val::null() : val::nvarchar("wide \u00e9 " + std::to_string(k))});
    }
    // Every other row loads an image from its bulk file.
    db.addTable(TableDef(102, "U", {Column("Id", sqltype::kInt), Column("V", sqltype::kBigInt), Column("Img", sqltype::kImage)}));
    for (int k = 0; k < 3000; ++k) {
        db.addRow(102, {val::int32(k), val::bigint(-7LL * k),
                        k % 2 == 0 ? val::null() : val::image(testsupport::Bytes(100 + k % 300, static_cast<std::uint8_t>(k)))});
    }
    db.build();

    const SavedOutput alone = SaveWithWorkers(db, 0);
    // The case shows what it claims: rows across several data scripts before the first
    // bulk file, bulk files, a logged problem.
    EXPECT_TRUE(alone.files.contains("Data2.sql"));
    EXPECT_TRUE(alone.files.contains("bulk1499"));
    EXPECT_EQ(alone.rows, (std::vector<std::uint64_t>{kRows, 3000}));
    ASSERT_FALSE(alone.log.empty());
    EXPECT_NE(alone.log.front().find("[At]"), std::string::npos) << alone.log.front();
    for (const unsigned workers : {1u, 3u}) {
        SCOPED_TRACE(workers);
        const SavedOutput pooled = SaveWithWorkers(db, workers);
        EXPECT_EQ(pooled.rows, alone.rows);
        EXPECT_EQ(pooled.log, alone.log);
        ASSERT_EQ(pooled.files.size(), alone.files.size());
        for (const auto& [name, bytes] : alone.files) {
            ASSERT_TRUE(pooled.files.contains(name)) << name;
            EXPECT_TRUE(pooled.files.at(name) == bytes) << name << " differs";
        }
    }
}

}  // namespace
}  // namespace pendrel

namespace pendrel {
namespace {

// Large binary values are written to their bulk files by the workers; a disk that fills
// up there ends the save as on the save's own thread: the rows before stay whole with
// their files, the failing row and those behind it leave no file, and the failure is
// reported once.
TEST(RowFormatWorkers, AFullDiskAtABulkFileEndsTheSaveAsWithoutWorkers) {
    for (const unsigned workers : {0u, 1u, 3u}) {
        SCOPED_TRACE(workers);
        test::ScratchDir dir;
        DatabaseBuilder db;
        db.addTable(TableDef(101, "P", {Column("Id", sqltype::kInt), Column("Img", sqltype::kImage),
                                        Column("Note", sqltype::kVarChar, 20)}));
        for (int row = 0; row < 6; ++row) {
            db.addRow(101, {val::int32(row), val::image(testsupport::Bytes(2000 + row, static_cast<std::uint8_t>(row))),
                            val::varchar("it's " + std::to_string(row))});
        }
        db.build();
        test::ExportSession run(dir, db, SqlVersion::Sql2008);
        run.session().Save().formatWorkers = workers;
        SaveReport report;
        {
            // Each bulk file takes one write (its length and the value): the third file fails.
            const test::FullDiskAtWrite fault("_Bulk", 3);
            report = run.Save(run.BatchTarget());
        }
        EXPECT_TRUE(report.stopped);
        ASSERT_EQ(report.objects.size(), 1u);
        EXPECT_FALSE(report.objects[0].saved);
        EXPECT_EQ(report.objects[0].rows, 2u);
        EXPECT_EQ(report.bulkFiles, 2u);
        ASSERT_EQ(report.outputErrors.size(), 1u);
        EXPECT_TRUE(report.outputErrors[0].starts_with("cannot write " + run.savingFolder().string()));
        EXPECT_TRUE(report.outputErrors[0].ends_with("_Bulk: No space left on device")) << report.outputErrors[0];
        const std::u16string script = test::ScriptText(run.savingFolder() / "Data0.sql");
        EXPECT_EQ(test::Count(script, u"INSERT INTO [dbo].[P]"), 2u);
        EXPECT_EQ(test::Count(script, u"BULK INSERT "), 2u);
        EXPECT_NE(script.find(u"SELECT 1, [_Img_BulkTemp].BulkData, 'it''s 1' FROM [_Img_BulkTemp]"), std::u16string::npos);
    }
}

}  // namespace
}  // namespace pendrel
