// The file list every real data file's catalog keeps (sysfiles1, object 76 or
// sys.sysprufiles by version) is read: the primary data file and the log, each with its
// logical and physical name. One pass over each file.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "cli_runner.h"
#include "convert/utf.h"
#include "corpus_session.h"
#include "engine/catalog_files.h"
#include "platform/file64.h"

namespace pendrel::testing {
namespace {

bool EndsWithNoCase(std::u16string text, std::u16string_view end) {
    std::transform(text.begin(), text.end(), text.begin(), [](char16_t c) { return c < 128 ? std::tolower(c) : c; });
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(CorpusFileList, EveryCorpusFileNamesItsDataAndLogFiles) {
    const std::filesystem::path corpus = CorpusDir();
    if (corpus.empty()) GTEST_SKIP() << "the corpus folder is absent";
    std::size_t withPrimary = 0;
    std::size_t withLog = 0;
    std::set<std::string> withoutPrimary;
    const std::vector<CorpusEntry> entries = CorpusManifest();
    for (const CorpusEntry& entry : entries) {
        SCOPED_TRACE(entry.fileName);
        CFile64 file;
        ASSERT_TRUE(file.Open(corpus / entry.fileName, CFile64::OpenMode::SourceReadOnly));
        const SqlVersion layout = entry.versionNumber <= 539   ? SqlVersion::Sql2000
                                  : entry.versionNumber <= 611 ? SqlVersion::Sql2005
                                                               : SqlVersion::Sql2008;
        const std::vector<CatalogFile> files = ReadFileList(file, FileListLayoutOf(layout));
        if (std::none_of(files.begin(), files.end(), [](const CatalogFile& one) { return one.fileId == 1; })) {
            withoutPrimary.insert(entry.fileName);
        }
        for (const CatalogFile& one : files) {
            EXPECT_FALSE(one.logicalName.empty());
            if (one.fileId == 1) {
                ++withPrimary;
                EXPECT_FALSE(one.log);
                EXPECT_TRUE(EndsWithNoCase(one.physicalName, u".mdf")) << ToUtf8(one.physicalName);
            } else {
                EXPECT_TRUE(one.log) << one.fileId;
                EXPECT_TRUE(EndsWithNoCase(one.physicalName, u".ldf")) << ToUtf8(one.physicalName);
                ++withLog;
            }
        }
    }
    // Three files keep no readable row of their data file: the list page's slot 0 points
    // into the middle of a record, and only older copies of the row lie in its free space,
    // which are not read as the list.
    EXPECT_EQ(withoutPrimary, (std::set<std::string>{"611_northwnd_1.mdf", "611_offs_2.mdf", "661_northwnd_2.mdf"}));
    EXPECT_EQ(withPrimary, entries.size() - withoutPrimary.size());
    EXPECT_EQ(withLog, entries.size());
}

}  // namespace
}  // namespace pendrel::testing
