// Damaged copies of corpus files: every run must end normally with what survived.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

#include "cli_runner.h"

namespace pendrel::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kPage = 8192;

struct Damage {
    const char* name;
    void (*apply)(std::string& bytes, std::mt19937& random);
};

void ZeroPages(std::string& bytes, std::mt19937& random) {
    const std::size_t pages = bytes.size() / kPage;
    for (int i = 0; i < 12; ++i) {
        const std::size_t page = random() % pages;
        std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(page * kPage), kPage, '\0');
    }
}

void RandomPages(std::string& bytes, std::mt19937& random) {
    const std::size_t pages = bytes.size() / kPage;
    for (int i = 0; i < 12; ++i) {
        const std::size_t page = random() % pages;
        for (std::size_t k = 0; k < kPage; ++k) bytes[page * kPage + k] = static_cast<char>(random());
    }
}

// Random bytes over every page's header and slot array, where the walk and the
// record cut take their numbers from.
void ScrambleHeadersAndSlots(std::string& bytes, std::mt19937& random) {
    const std::size_t pages = bytes.size() / kPage;
    for (std::size_t page = 0; page < pages; ++page) {
        if (random() % 4 != 0) continue;
        for (std::size_t k = 0; k < 96; ++k) {
            if (random() % 8 == 0) bytes[page * kPage + k] = static_cast<char>(random());
        }
        for (std::size_t k = kPage - 64; k < kPage; ++k) {
            if (random() % 8 == 0) bytes[page * kPage + k] = static_cast<char>(random());
        }
    }
}

void CutShort(std::string& bytes, std::mt19937& random) { bytes.resize(bytes.size() / 2 + random() % 20000); }

const Damage kDamages[] = {
    {"zeroed pages", ZeroPages},
    {"random pages", RandomPages},
    {"scrambled headers and slots", ScrambleHeadersAndSlots},
    {"cut short", CutShort},
};

TEST(CorpusDamage, EveryRunEndsNormally) {
    const auto manifest = CorpusManifest();
    if (manifest.empty()) GTEST_SKIP() << "corpus folder absent (" << PENDREL_CORPUS_DIR << "); no damaged copies made";
    char dirTemplate[] = "/tmp/pendrel-damageXXXXXX";
    const fs::path dir = ::mkdtemp(dirTemplate);
    std::mt19937 random(20261213);
    // Every third file keeps the run time modest; the seed makes it repeatable.
    for (std::size_t i = 0; i < manifest.size(); i += 3) {
        const fs::path source = CorpusDir() / manifest[i].fileName;
        std::ifstream in(source, std::ios::binary);
        const std::string original{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        for (const Damage& damage : kDamages) {
            std::string bytes = original;
            damage.apply(bytes, random);
            const fs::path copy = dir / manifest[i].fileName;
            std::ofstream(copy, std::ios::binary | std::ios::trunc) << bytes;
            for (const char* scan : {"standard", "advanced"}) {
                const CliResult result = RunCli({"list", "--sql-version", ManualVersionOption(manifest[i].versionNumber),
                                                 "--scan", scan, copy.string()});
                // 0: objects listed; 1: nothing usable found. Anything else is a crash or a usage fault.
                EXPECT_TRUE(result.exitCode == 0 || result.exitCode == 1)
                    << manifest[i].fileName << " with " << damage.name << " (" << scan << "): exit " << result.exitCode
                    << "\n" << result.err;
            }
        }
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace pendrel::testing
