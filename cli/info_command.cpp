// pendrel-cli info: what a data file is, at a glance.
#include <array>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/source_file.h"
#include "cli/terminal.h"
#include "convert/collation.h"
#include "convert/utf.h"
#include "engine/catalog_files_start.h"
#include "engine/file_identity.h"
#include "engine/layout_detection.h"
#include "engine/page_source.h"
#include "engine/le.h"
#include "engine/page.h"
#include "engine/sql_version.h"

namespace pendrel::cli {
namespace {

constexpr std::uint8_t kBootPageType = 13;

std::string_view PageTypeName(int type) {
    switch (type) {
        case 1: return "data";
        case 2: return "index";
        case 3: return "text (mixed)";
        case 4: return "text (tree)";
        case 6: return "work file";
        case 7: return "sort";
        case 8: return "GAM";
        case 9: return "SGAM";
        case 10: return "IAM";
        case 11: return "PFS";
        case 13: return "boot";
        case 14: return "server configuration";
        case 15: return "file header";
        case 16: return "differential map";
        case 17: return "bulk-change map";
        default: return "other";
    }
}

std::string BootVersionLine(const BootPageReading& boot) {
    switch (boot.state) {
        case BootPageReading::State::Read: return BootVersionText(boot.number);
        case BootPageReading::State::NotBootPage: return "none: page 9 is not a boot page (zeroed or damaged)";
        case BootPageReading::State::Unreadable: return "none: the boot page could not be read";
        case BootPageReading::State::Torn:
            return "not trusted: the boot page fails its checksum or torn-page check (it holds " +
                   std::to_string(boot.number) + ")";
        case BootPageReading::State::FileTooSmall: break;
    }
    return "none (the file ends before the boot page)";
}

// What the first page and the boot page say: enough to tell a data file from
// anything else without reading the rest of the file.
struct FileFacts {
    bool fileHeaderSeen = false;
    bool bootSeen = false;
    std::uint16_t fileId = 0;   // the file header page's own file id
    std::string databaseName;   // as the boot page keeps it; empty when it holds none
    std::string collation;      // the database's default collation; empty when not known
    std::optional<pendrel::FileIdentity> header;  // what the file header page's record says
};

// The boot page's record starts after the page header; the database name is a
// 128-character Unicode field 52 bytes into it.
constexpr std::size_t kDatabaseNameOffset = kPageHeaderSize + 52;
constexpr std::size_t kDatabaseNameChars = 128;
// The database's default collation id, 392 bytes into the boot record, in every
// version from 2000 on.
constexpr std::size_t kCollationOffset = kPageHeaderSize + 392;

std::string BootDatabaseName(const std::vector<std::uint8_t>& page) {
    std::u16string name;
    for (std::size_t k = 0; k < kDatabaseNameChars; ++k) {
        const auto unit = static_cast<char16_t>(loadLE<std::uint16_t>(page.data() + kDatabaseNameOffset + 2 * k));
        if (unit == 0) break;
        if (unit < 0x20) return {};  // not a name: a damaged or foreign page
        name.push_back(unit);
    }
    // Padding is blank characters, or blank bytes (0x2020) on some versions.
    while (!name.empty() && (name.back() == u' ' || name.back() == u'\u2020')) name.pop_back();
    return ToUtf8(name);
}

FileFacts IdentifyFile(CFile64& file) {
    FileFacts identity;
    std::vector<std::uint8_t> page(kPageSize);
    if (file.Seek(0) && file.Read(kPageSize, page.data()) == kPageSize) {
        identity.fileHeaderSeen =
            page[page_header::kHeaderVersion] == 1 && page[page_header::kType] == kFileHeaderPageType;
        if (identity.fileHeaderSeen) identity.fileId = loadLE<std::uint16_t>(page.data() + page_header::kFileId);
        identity.header = ReadFileHeaderPage(PageView(page.data(), kPageSize));
    }
    if (file.Seek(std::uint64_t{kBootPage} * kPageSize) && file.Read(kPageSize, page.data()) == kPageSize) {
        identity.bootSeen = page[page_header::kType] == kBootPageType;
        if (identity.bootSeen) {
            identity.databaseName = BootDatabaseName(page);
            identity.collation = CollationName(loadLE<std::uint32_t>(page.data() + kCollationOffset)).value_or("");
        }
    }
    return identity;
}

struct PageCensus {
    std::array<std::uint64_t, 256> byType{};
    std::uint64_t unformatted = 0;  // no page header: zeroed or never-written pages
};

// Reads every page of the file: only on request (--pages), as a large file takes long.
PageCensus CountPages(CFile64& file) {
    PageCensus census;
    constexpr std::uint32_t kChunk = 64 * 1024;
    std::vector<std::uint8_t> buffer(kChunk);
    const std::uint64_t size = file.Size();
    for (std::uint64_t offset = 0; offset + kPageSize <= size; offset += kChunk) {
        if (!file.Seek(offset)) break;
        const std::uint32_t got = file.Read(kChunk, buffer.data());
        for (std::uint32_t at = 0; at + kPageSize <= got; at += kPageSize) {
            if (buffer[at + page_header::kHeaderVersion] == 1) {
                ++census.byType[buffer[at + page_header::kType]];
            } else {
                ++census.unformatted;
            }
        }
        if (got < kChunk) break;
    }
    return census;
}

std::string Hex(std::span<const std::uint8_t> bytes) {
    std::string text;
    for (std::uint8_t byte : bytes) {
        static constexpr char kDigits[] = "0123456789abcdef";
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    }
    return text;
}

int PrintCensus(CFile64& file, bool pages);

// The database's files as the primary's catalog names them: the secondary files to give
// beside it, and its log file (never needed for a recovery).
// The server keeps its catalog among the first pages it writes; --pages looks through the whole file.
constexpr std::uint64_t kFileListPages = 4096;

void PrintCatalogFiles(CFile64& file, SqlVersion layout, bool wholeFile) {
    const std::vector<CatalogFile> files =
        ReadFileListStart(file, FileListLayoutOf(layout), wholeFile ? UINT64_MAX : kFileListPages);
    if (files.empty()) return;
    std::printf("Database files:  as the catalog names them\n");
    for (const CatalogFile& one : files) {
        std::string kind = one.log ? "log" : one.fileId == kPrimaryFileId ? "primary data" : "secondary data";
        if (!one.log && one.filegroupId != 0) kind += ", filegroup " + std::to_string(one.filegroupId);
        std::printf("  file %-3u %s: %s, %s\n", static_cast<unsigned>(one.fileId), kind.c_str(),
                    ToUtf8(one.logicalName).c_str(), ToUtf8(one.physicalName).c_str());
    }
}

int PrintFileInfo(const std::string& path, bool pages) {
    CFile64 file;
    std::string error;
    if (!OpenSourceFile(path, file, error)) {
        PrintError(error);
        return kExitFailure;
    }
    const std::uint64_t size = file.Size();
    const FileFacts identity = IdentifyFile(file);
    if (!identity.fileHeaderSeen && !identity.bootSeen) {
        PrintError(path + ": not a SQL Server data file (neither a file header page nor a boot page)");
        return kExitFailure;
    }

    std::printf("File:            %s\n", path.c_str());
    std::printf("Size:            %llu bytes\n", static_cast<unsigned long long>(size));
    std::printf("Pages:           %llu", static_cast<unsigned long long>(size / kPageSize));
    if (size % kPageSize != 0) {
        std::printf(" (and a trailing partial page of %llu bytes, which is ignored)",
                    static_cast<unsigned long long>(size % kPageSize));
    }
    std::printf("\n");
    if (!identity.databaseName.empty()) std::printf("Database name:   %s\n", identity.databaseName.c_str());
    if (!identity.collation.empty()) std::printf("Collation:       %s\n", identity.collation.c_str());
    if (identity.fileHeaderSeen) std::printf("File id:         %u\n", static_cast<unsigned>(identity.fileId));
    if (identity.header && identity.header->bindingId) {
        // Every file of one database carries the same binding id; the filegroup is the file's own.
        std::printf("Binding id:      %s\n", Hex(*identity.header->bindingId).c_str());
        std::printf("Filegroup id:    %u\n", static_cast<unsigned>(identity.header->filegroupId));
    }
    if (identity.fileHeaderSeen && identity.fileId != kPrimaryFileId && !identity.bootSeen) {
        std::printf("Kind:            secondary data file; recover it with its primary file (--ndf)\n");
        return PrintCensus(file, pages);
    }
    const LayoutDecision layout = DetectLayout(file);
    std::printf("Boot version:    %s\n", BootVersionLine(layout.boot).c_str());
    std::printf("Catalog layout:  %s\n", layout.Explanation().c_str());
    if (!layout.Decided()) {
        std::printf("                 choose the layout with --sql-version\n");
    } else if (layout.IsWarning()) {
        std::printf("Warning:         the layout is a guess; if the objects come out wrong, choose it with --sql-version\n");
    }
    if (layout.Decided()) PrintCatalogFiles(file, layout.layout, pages);
    return PrintCensus(file, pages);
}

int PrintCensus(CFile64& file, bool pages) {
    if (!pages) return kExitOk;
    const PageCensus census = CountPages(file);
    std::printf("Pages by type:\n");
    for (int type = 0; type < 256; ++type) {
        if (census.byType[static_cast<std::size_t>(type)] == 0) continue;
        const std::string_view name = PageTypeName(type);
        std::printf("  %3d  %-22.*s %llu\n", type, static_cast<int>(name.size()), name.data(),
                    static_cast<unsigned long long>(census.byType[static_cast<std::size_t>(type)]));
    }
    if (census.unformatted != 0) {
        std::printf("  %3s  %-22s %llu\n", "-", "no page header", static_cast<unsigned long long>(census.unformatted));
    }
    return kExitOk;
}

}  // namespace

int RunInfo(const std::vector<std::string>& args) {
    std::vector<std::string> files;
    bool pages = false;
    for (const std::string& arg : args) {
        if (arg == "--pages") {
            pages = true;
        } else if (arg.starts_with("-") && arg != "-") {
            PrintError("info: unknown option '" + arg + "'; see 'pendrel-cli info --help'");
            return kExitUsage;
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty()) {
        PrintError("info: expects a FILE; see 'pendrel-cli info --help'");
        return kExitUsage;
    }
    int exit = kExitOk;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (i != 0) std::printf("\n");
        const int one = PrintFileInfo(files[i], pages);
        if (one != kExitOk) exit = one;
    }
    return exit;
}

}  // namespace pendrel::cli
