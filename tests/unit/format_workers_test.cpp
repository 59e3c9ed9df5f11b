// Rows formatted on worker threads beside the save's: the batches come back in the
// order they were handed over, and a save with workers writes the same scripts, report
// and error log as one that formats every row itself, rows the save's thread must
// write itself (a row too large to hold back) and the data-script rollover among them.
#include "export/row_format_workers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sched.h>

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

std::map<std::string, std::vector<std::uint8_t>> FolderFiles(const fs::path& folder) {
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const auto& entry : fs::directory_iterator(folder)) files[entry.path().filename().string()] = test::ReadAll(entry.path());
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
    db.addTable(TableDef(102, "U", {Column("Id", sqltype::kInt), Column("V", sqltype::kBigInt)}));
    for (int k = 0; k < 3000; ++k) db.addRow(102, {val::int32(k), val::bigint(-7LL * k)});
    db.build();

    const SavedOutput alone = SaveWithWorkers(db, 0);
    // The case shows what it claims: rows across several data scripts, a logged problem.
    EXPECT_TRUE(alone.files.contains("Data2.sql"));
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
