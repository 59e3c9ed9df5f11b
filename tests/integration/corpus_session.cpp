#include "corpus_session.h"

#include <cstdlib>
#include <unistd.h>

#include "platform/folders.h"

namespace pendrel::testing {

SqlVersion CorpusVersion(int versionNumber) {
    const std::string option = ManualVersionOption(versionNumber);
    if (option == "2000") return SqlVersion::Sql2000;
    if (option == "2005") return SqlVersion::Sql2005;
    if (option == "2008") return SqlVersion::Sql2008;
    return SqlVersion::AutoDetect;
}

TempOwner::TempOwner() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pendrel-corpus-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) folder_ = pattern;
}

TempOwner::~TempOwner() {
    if (!folder_.empty()) DeleteFolderTree(folder_);
}

}  // namespace pendrel::testing
