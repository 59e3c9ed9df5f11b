#include "bench/bench_files.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "convert/utf.h"
#include "engine/object_tree.h"
#include "platform/file64.h"
#include "tests/support/folder_owner.h"

namespace pendrel::bench {
namespace {

using Key = std::pair<std::uint64_t, std::size_t>;

struct Generated {
    std::filesystem::path path;
    testsupport::large::Summary summary;
};

Generated& Generate(std::uint64_t sizeMb, std::size_t tables) {
    static std::map<Key, Generated> files;
    Generated& file = files[{sizeMb, tables}];
    if (!file.path.empty()) return file;
    file.path = BenchFolder() / ("large-" + std::to_string(sizeMb) + "mb-" + std::to_string(tables) + "t.mdf");
    testsupport::large::Options options;
    options.sizeBytes = sizeMb << 20;
    options.tables = tables;
    // Deterministic: a file left by an earlier run has the same bytes, but its summary is
    // only known by writing it again.
    file.summary = testsupport::large::write(file.path, options);
    return file;
}

}  // namespace

std::filesystem::path BenchFolder() {
    const char* configured = std::getenv("PENDREL_BENCH_DIR");
    std::filesystem::path folder = configured != nullptr && *configured != '\0'
                                       ? std::filesystem::path(configured)
                                       : std::filesystem::temp_directory_path() / "pendrel-bench";
    std::filesystem::create_directories(folder);
    return folder;
}

const std::filesystem::path& LargeDatabase(std::uint64_t sizeMb, std::size_t tables) {
    return Generate(sizeMb, tables).path;
}

const testsupport::large::Summary& LargeDatabaseSummary(std::uint64_t sizeMb, std::size_t tables) {
    return Generate(sizeMb, tables).summary;
}

class BenchSession::Owner : public testsupport::FolderOwner {
public:
    using FolderOwner::FolderOwner;
};

BenchSession::BenchSession(ScanMode mode) {
    static int count = 0;
    folder_ = BenchFolder() / ("session-" + std::to_string(::getpid()) + "-" + std::to_string(count++));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_ / "VantorTempData");
    owner_ = std::make_unique<Owner>(folder_ / "VantorTempData");
    session_ = std::make_unique<CVantorSQLParser>();
    session_->version = SqlVersion::AutoDetect;
    session_->scanMode = mode;
    session_->owner = owner_.get();
}

BenchSession::~BenchSession() {
    session_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

void BenchSession::Recover(const std::filesystem::path& file) {
    if (!session_->Parse(file)) {
        std::fprintf(stderr, "benchmark: cannot recover %s\n", file.c_str());
        std::abort();
    }
}

std::uint64_t ReadWholeFile(const std::filesystem::path& file) {
    std::vector<std::uint8_t> buffer(65536);
    CFile64 f;
    f.Open(file, CFile64::OpenMode::ReadExisting);
    std::uint64_t total = 0;
    while (std::uint32_t got = f.Read(static_cast<std::uint32_t>(buffer.size()), buffer.data())) total += got;
    return total;
}

std::uint64_t FolderBytes(const std::filesystem::path& folder) {
    std::uint64_t total = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.is_regular_file(error)) total += entry.file_size(error);
    }
    return total;
}

RecoveredForSave::RecoveredForSave(std::uint64_t sizeMb, std::size_t tables) {
    const std::filesystem::path& file = LargeDatabase(sizeMb, tables);
    bench_.Recover(file);
    CVantorSQLParser& session = bench_.Session();
    session.ShowCatalogTable(u"sys.sysscalartypes", nullptr, nullptr, false);
    items_ = AllSaveItems(BuildObjectTree(session.Results(), FromUtf8(file.string())));
    rows_ = static_cast<double>(LargeDatabaseSummary(sizeMb, tables).rows());
}

}  // namespace pendrel::bench
