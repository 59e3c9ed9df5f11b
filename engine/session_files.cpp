// Opening the files of a database: the primary and its secondary files, matched by
// their file header pages.
#include <algorithm>
#include <optional>

#include "convert/utf.h"
#include "engine/file_identity.h"
#include "engine/recovery_session.h"

namespace pendrel {
namespace {

struct GivenFile {
    std::filesystem::path path;
    CFile64 file;
    std::optional<FileIdentity> identity;
};

std::u16string Named(const std::filesystem::path& path) { return FromUtf8(path.string()); }

// Why the given files cannot make up one database; empty when they can.
std::u16string SetProblem(const std::vector<GivenFile>& given, const GivenFile& primary) {
    for (const GivenFile& one : given) {
        if (&one == &primary) continue;
        if (!one.identity) {
            return Named(one.path) + u": which file of the database this is cannot be told: neither its file "
                                     u"header page nor the headers of its pages give its file id.";
        }
        if (one.identity->fileId == kPrimaryFileId) {
            return Named(one.path) + u" and " + Named(primary.path) + u" are both a primary data file (file id 1).";
        }
        if (one.identity->bindingId && primary.identity && primary.identity->bindingId &&
            *one.identity->bindingId != *primary.identity->bindingId) {
            return Named(one.path) + u" belongs to another database: its binding id differs from that of the "
                                     u"primary file " + Named(primary.path) + u".";
        }
        for (const GivenFile& other : given) {
            if (&other == &one) break;
            if (&other != &primary && other.identity && other.identity->fileId == one.identity->fileId) {
                return Named(one.path) + u" and " + Named(other.path) + u" both hold file id " +
                       FromUtf8(std::to_string(one.identity->fileId)) + u" of the database.";
            }
        }
    }
    return {};
}

}  // namespace

bool CVantorSQLParser::CarriesOwnNumber(const PageHeader& header, std::uint32_t page) const {
    const PageAddress address = pages_.Address(page);
    return header.pageId == address.page && (!pages_.HasSecondaries() || header.fileId == address.file);
}

bool CVantorSQLParser::OpenFiles(const std::vector<std::filesystem::path>& files) {
    sourceFile_.Close();
    pages_.ClearSecondaries();
    std::vector<GivenFile> given(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        given[i].path = files[i];
        if (!given[i].file.Open(files[i], CFile64::OpenMode::SourceReadOnly)) {
            errorText_ = files.size() == 1 ? std::u16string(kOpenSourceError)
                                           : std::u16string(kOpenSourceError) + u": " + Named(files[i]);
            return false;
        }
    }
    if (given.empty()) {
        errorText_ = kOpenSourceError;
        return false;
    }
    // A single file is the primary whatever its header says: a damaged file is recovered as it stands.
    GivenFile* primary = &given.front();
    if (given.size() > 1) {
        for (GivenFile& one : given) one.identity = IdentifyDataFile(one.file);
        const auto isPrimary = [](const GivenFile& one) { return one.identity && one.identity->fileId == kPrimaryFileId; };
        const auto found = std::find_if(given.begin(), given.end(), isPrimary);
        if (found == given.end()) {
            errorText_ = u"None of the given files is the primary data file (file id 1) of a database.";
            return false;
        }
        primary = &*found;
        errorText_ = SetProblem(given, *primary);
        if (!errorText_.empty()) return false;
    }
    sourceFile_ = std::move(primary->file);
    sourcePath_ = primary->path;
    for (GivenFile& one : given) {
        if (&one != primary) pages_.AddSecondary(one.identity->fileId, one.path, std::move(one.file));
    }
    if (!pages_.Arrange()) {
        errorText_ = u"The files hold more pages together than one recovery can number (32 TB).";
        return false;
    }
    return true;
}

}  // namespace pendrel
