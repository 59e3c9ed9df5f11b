#pragma once
// The files of a database as the catalog of its primary file names them, and the
// tables whose catalog page pointers (first page, root page, first IAM page) lead
// into each file. The file list lies in a catalog table of its own in each layout:
//   2000:        sysfiles1 (object id 8), fixed-length rows: status int at 4 (0x40:
//                the log), fileid smallint at 8, name nchar(128) at 10, filename
//                nchar(260) at 266;
//   2005:        object id 76, clustered (index id 1);
//   2008 on:     sys.sysprufiles (object id 24), clustered (index id 1);
//                both: fileid int at 8, grpid int at 12 (0: the log), logical name
//                as variable column 1, physical name as variable column 2.
// The offsets are those of the public column lists of these tables, and were checked
// against the corpus files of every version.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/page.h"
#include "engine/sql_version.h"

namespace pendrel {

class CFile64;
class CVantorSQLParser;

struct CatalogFile {
    std::uint16_t fileId = 0;
    std::uint16_t filegroupId = 0;  // 0: the log file, or not kept by the layout (2000)
    bool log = false;
    std::u16string logicalName;
    std::u16string physicalName;

    friend bool operator==(const CatalogFile&, const CatalogFile&) = default;
};

enum class FileListLayout : std::uint8_t { Sql2000, Sql2005, Sql2008 };

// The header ids of the pages that hold the file list in the layout.
struct FileListPages {
    std::uint32_t objectId = 0;
    std::optional<std::uint16_t> indexId;  // nothing: any index id
};
FileListPages FileListPagesOf(FileListLayout layout);

struct RecordCut;

// Calls visit with each record of the page, in slot order, that can be cut.
void ForEachCutRecord(PageView page, const std::function<void(const RecordCut&)>& visit);

// The file rows of one page of the file list, in slot order; rows that cannot be cut
// or name no file are left out.
std::vector<CatalogFile> ReadFileListPage(PageView page, FileListLayout layout);

// Adds rows to a list kept in file id order, the first row of each file id winning.
void MergeFileRows(std::vector<CatalogFile>& files, const std::vector<CatalogFile>& rows);

// The file list of a primary file read on its own: every page of the file is looked
// at (the list's pages are found by their header ids). Used by 'info'.
std::vector<CatalogFile> ReadFileList(CFile64& primary, FileListLayout layout);

// The file list layout of a catalog layout (2000, 2005, 2008 and later).
FileListLayout FileListLayoutOf(SqlVersion version);

// The file list of the session's primary file, from the pages of its page map; empty
// when the catalog keeps none (or it was destroyed).
std::vector<CatalogFile> ReadCatalogFiles(CVantorSQLParser& session);

// The user tables whose catalog page pointers name each file id: file id -> object ids.
std::map<std::uint16_t, std::set<std::uint32_t>> ReadTablesByPointedFile(CVantorSQLParser& session);

}  // namespace pendrel
