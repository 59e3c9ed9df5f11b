// Every real data file of the corpus is taken for one: the check that turns away
// files that are no database must never turn away a database.
#include <gtest/gtest.h>

#include "cli_runner.h"
#include "engine/data_file_check.h"

namespace pendrel::testing {
namespace {

TEST(CorpusDataFileCheck, EveryCorpusFileLooksLikeADataFile) {
    const std::filesystem::path corpus = CorpusDir();
    if (corpus.empty()) GTEST_SKIP() << "the corpus folder is absent";
    const std::vector<CorpusEntry> entries = CorpusManifest();
    ASSERT_FALSE(entries.empty());
    for (const CorpusEntry& entry : entries) {
        EXPECT_TRUE(LooksLikeDataFile(corpus / entry.fileName)) << entry.fileName;
    }
}

}  // namespace
}  // namespace pendrel::testing
