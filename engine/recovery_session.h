#pragma once
// The recovery session: opens a data file read-only, scans it page by page,
// rebuilds the catalog from the catalog pages it meets and digests it into the
// result lists. The record preview and the export read the file through the
// session afterwards.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/catalog_filegroups.h"
#include "engine/catalog_files.h"
#include "engine/catalog_indexes.h"
#include "engine/catalog_results.h"
#include "engine/catalog_sets.h"
#include "engine/display_sinks.h"
#include "engine/large_value_memory.h"
#include "engine/layout_detection.h"
#include "engine/page.h"
#include "engine/page_allocation.h"
#include "engine/page_source.h"
#include "engine/session_owner.h"
#include "engine/sql_version.h"
#include "engine/table_account.h"
#include "export/file_manager.h"
#include "export/log_manager.h"
#include "export/save_settings.h"
#include "export/script_file_cache.h"
#include "platform/file64.h"

namespace pendrel {

class ColumnLayoutEnv;
struct DecodeTally;

// One scanned page of the page map.
struct PageMapEntry {
    std::uint32_t pageNumber = 0;
    std::uint32_t objectId = 0;  // object-id field of the page header
    std::uint16_t indexId = 0;   // index-id field of the page header
    std::uint8_t type = 0;       // page type
};

// Failure texts of a run, shown to the user as they stand.
inline constexpr std::u16string_view kChunkSizeError = u"The chunk size should me in multiple of 8192";
inline constexpr std::u16string_view kOpenSourceError = u"Unable to open source file, Make sure that file is not shared";
inline constexpr std::u16string_view kAutoDetectError =
    u"SQL database version was not identified using \"Auto detect\" process. \r\n"
    u"Please select the correct SQL version manually and click recover.";
inline constexpr std::u16string_view kNoObjectsMessage =
    u"No object(s) is found.\r\nEither the database is highly corrupted or you have selected the \r\nwrong SQL version.";

// Receives the rows of a page fetched for the preview or the export, in page order.
class IPageRowConsumer {
public:
    virtual ~IPageRowConsumer() = default;
    // rowIndex counts the rows decoded from this page, from 0. Returning false ends
    // the page: its remaining records are not decoded. The row is the decoder's, which
    // decodes the next record into it: a consumer that keeps a value takes it by copy
    // or by swap, and leaves a valid ITEM in its place.
    virtual bool OnRow(std::uint32_t page, std::size_t rowIndex, ROWS& row) = 0;
};

// Where a list page of the record preview begins.
struct ST_ListCtrlPageInfo {
    std::uint32_t startPage = 0;  // data page the list page starts on
    std::int32_t startRow = 0;    // first row to show on that data page
};

// Rows per list page of the record preview.
inline constexpr std::size_t kPreviewPageRows = 500;

// The record preview state: which table is shown and where its list pages begin.
struct RecordPreviewState {
    std::u16string currentTableName;
    std::u16string objectName;
    std::uint32_t objectId = 0;
    CSysTableReader reader;  // the column layout of the table shown
    std::uint64_t allocationUnitId = 0;
    std::uint32_t startPage = 0;
    std::int32_t startRow = 0;
    std::int32_t pageIndex = 1;
    bool hasMore = false;
    std::vector<ST_ListCtrlPageInfo> pages;
    std::size_t currentPage = 0;  // index into pages
};

class CVantorSQLParser {
public:
    CVantorSQLParser() = default;
    virtual ~CVantorSQLParser() = default;
    CVantorSQLParser(const CVantorSQLParser&) = delete;
    CVantorSQLParser& operator=(const CVantorSQLParser&) = delete;

    // ---- Options, set before Parse ----
    SqlVersion version = SqlVersion::Sql2000;  // replaced by the detected layout when AutoDetect
    ScanMode scanMode = ScanMode::Standard;
    bool considerAllPagesCorrupted = true;     // false: a page must carry its own page number
    std::function<bool()> progressCallback;    // true: the user asked to stop
    ISessionOwner* owner = nullptr;            // receives progress messages, gives the temporary folder

    // Runs the recovery. False with ErrorText() set when the file cannot be opened or
    // the version cannot be detected; false with an empty text when a stop was already
    // pending. A run stopped part-way returns true with what it found.
    bool Parse(const std::filesystem::path& sourcePath);
    // The same over a database of several files, given in any order: the file whose
    // file header page says file id 1 is the primary, every other one must be a file
    // of the same database (same binding id) with an id of its own. A file of another
    // database, one whose id cannot be told or two files with one id refuse the run,
    // with ErrorText() naming the file.
    bool Parse(const std::vector<std::filesystem::path>& files);

    const std::u16string& ErrorText() const { return errorText_; }
    const std::filesystem::path& SourcePath() const { return sourcePath_; }
    std::uint64_t FileSize() const { return fileSize_; }
    const CatalogResults& Results() const { return results_; }
    const std::vector<PageMapEntry>& PageMap() const { return pageMap_; }
    bool IsSql2000() const { return version == SqlVersion::Sql2000; }
    // How auto-detection decided the layout; nothing when the layout was chosen by hand.
    const std::optional<LayoutDecision>& Layout() const { return layout_; }

    // The schema set of the session's layout; its readers hold the catalog rows.
    CVantorSysTables& Catalog();
    CVantorSysTables2000& Catalog2000() { return catalog2000_; }
    CVantorSysTables2008& Catalog2005() { return catalog2005_; }
    // Every index of the catalog, read once per recovery (the index scripts of a save
    // look up one index each).
    const std::vector<IndexDefinition>& Indexes();

    // The open source file; the preview and the export read through it.
    CFile64& SourceFile() { return sourceFile_; }
    // All the files of the database, the primary first; session page numbers go through it.
    const PageSource& Pages() const { return pages_; }
    // The session number of the page a pointer names (see PageSource::Number).
    std::uint32_t PageNumber(std::uint16_t fileId, std::uint32_t pageId) const { return pages_.Number(fileId, pageId); }
    // Whether a page's header names the page it was read as (page id and, across
    // several files, file id).
    bool CarriesOwnNumber(const PageHeader& header, std::uint32_t page) const;
    // Files the tables' page chains lead into that were not given, with the tables
    // whose pages lie there (filled by the table fetches).
    const std::map<std::uint16_t, std::set<std::uint32_t>>& AbsentFiles() const { return absentFiles_; }
    void NoteAbsentFile(std::uint16_t fileId, std::uint32_t objectId) { absentFiles_[fileId].insert(objectId); }
    // The database's files as the primary file's catalog names them, in file id order
    // (engine/catalog_files.h); empty when the catalog keeps no intact list.
    const std::vector<CatalogFile>& CatalogFiles() const { return catalogFiles_; }
    // The filegroup of each user table the catalog places (engine/catalog_filegroups.h).
    const std::unordered_map<std::uint32_t, TableFilegroup>& TableFilegroups() const { return tableFilegroups_; }
    // The user tables whose catalog page pointers lead into each file id.
    const std::map<std::uint16_t, std::set<std::uint32_t>>& TablesByPointedFile() const { return tablesByPointedFile_; }
    std::filesystem::path RowFileFolder();

    // ---- Page chains and page fetch ----
    // Decodes the whole chain that contains page `start` into the reader.
    void CollectPageChain(std::uint32_t start, CSysTableReader& reader, std::uint32_t objectId);
    // Decodes the chain from page `page` to its end.
    void WalkChainForward(std::uint32_t page, CSysTableReader& reader, std::uint32_t objectId);

    struct PageLinks {
        bool read = false;  // false: the page was refused before its header was taken
        std::uint32_t prevPage = 0;  // session numbers of the linked pages (kNoPage: in no given file)
        std::uint32_t nextPage = 0;
        PageAddress prev{0, 0};      // the links as the page header names them
        PageAddress next{0, 0};
        // What the fetch made of the page's records, for the table's account.
        bool ofTable = false;            // the page header gives the page to the table fetched
        bool refused = false;            // a page of the table whose records could not be read at all
        std::size_t rowsDecoded = 0;      // rows decoded (handed to the consumer or stored)
        std::size_t recordsRefused = 0;   // records that claim to be rows but could not be cut
    };
    // Fetches page `page`, checks it and decodes its records with the reader's layout.
    // Without a consumer (the scan) the rows are stored in the reader; with one (the
    // preview and the export) they go to the consumer.
    PageLinks ReadTablePage(std::uint32_t page, CSysTableReader& reader, std::uint32_t objectId,
                            std::uint64_t allocationUnit = 0, IPageRowConsumer* consumer = nullptr);
    // Whether a fetched page's header gives it to the table, as ReadTablePage decides it.
    bool HeaderOfTable(const PageHeader& header, const CSysTableReader& reader, std::uint32_t objectId,
                       std::uint64_t allocationUnit) const;
    // Reads page `page` whole from the file that holds it; false when it cannot be read in full.
    bool ReadPage(std::uint32_t page, PageBuffer& buffer) { return pages_.ReadPage(page, buffer); }

    // The temporary folder given by the owner; empty without an owner.
    std::filesystem::path TemporaryFolder() const;
    CFileManager Files() const { return CFileManager(TemporaryFolder()); }
    // A scratch file was made (a large value, a bulk file of SQL Server mode): the
    // scratch folder has something to empty.
    void NoteScratchFile() { scratchFolderUsed_ = true; }
    // Empties the scratch folder, as after every page of a table, when a scratch file
    // was made since it was last emptied: most pages make none, and emptying a folder
    // that is not there still costs system calls.
    void EmptyScratchFolder();

    bool ShouldStop() const { return progressCallback && progressCallback(); }

    // ---- Column layout passes ----
    // One column layout file per object of the column catalog, over catalog rows held in
    // memory. The 2000 pass hands later catalogs to the 2005 pass, which hands 2008-and-later
    // catalogs to the 2008 pass. False only when a 2005-and-later layout file could not be
    // written (ErrorText() then says why).
    bool ParseUserTableColumnInfoStandard();
    bool ParseUserTableColumnInfo2005Standard();
    bool ParseUserTableColumnInfo2008Standard();

    // ---- Display entries ----
    // The id of the object whose owner name, ".", and name equal the given text.
    std::optional<std::uint32_t> LookupObjectId(std::u16string_view qualifiedName) const;
    // Shows an object: a table's rows in the record list (500 per list page), any
    // other object's script in the script pane. False when nothing could be shown.
    bool ShowObject(std::u16string_view objectName, IRecordListSink* list, IScriptPaneSink* script, ObjectKind kind,
                    std::u16string_view ownerName, bool exportFlag);
    // Shows a catalog table by name ("dbo.systypes", "sys.sysscalartypes"); with row
    // insertion off the list stays empty but every value is still converted. Showing
    // the type catalog sets the code page of char and varchar values.
    bool ShowCatalogTable(std::u16string_view tableName, IRecordListSink* list, IScriptPaneSink* script,
                          bool rowInsertion);
    // Loads the list page that starts at preview.startPage / preview.startRow.
    bool LoadPage(IRecordListSink* list, bool rowInsertion);
    enum class PageMove { Next, Previous, Reload };
    // Makes the next, previous or current list page the one to load; false when there is none.
    bool SelectPreviewPage(PageMove move);
    RecordPreviewState& Preview() { return preview_; }
    const RecordPreviewState& Preview() const { return preview_; }
    // Whether a page of the page map carries the ids of the table of the given id and allocation unit.
    bool PageCarriesTableIds(const PageMapEntry& page, std::uint32_t objectId, std::uint64_t allocationUnit) const;
    // The same for every in-row allocation unit of the table's layout (one per partition).
    bool PageCarriesTableIds(const PageMapEntry& page, std::uint32_t objectId, const CSysTableReader& layout) const;
    // A live page of the table: it carries the table's ids and the allocation map does not
    // say it was given up (see PageDeallocated).
    bool PageBelongsToTable(const PageMapEntry& page, std::uint32_t objectId, const CSysTableReader& layout) const {
        return PageCarriesTableIds(page, objectId, layout) && !PageDeallocated(page.pageNumber);
    }
    // Whether the file's intact allocation map says the page is not allocated (page_allocation.h).
    // The map read is the primary file's: a page of a secondary file counts as allocated.
    bool PageDeallocated(std::uint32_t page) const {
        return page < fileSize_ / kPageSize && allocation_.Deallocated(page);
    }
    const PageAllocation& Allocation() const { return allocation_; }
    // Objects the column layout pass wrote a layout file for.
    const std::vector<std::int32_t>& LaidOutObjects() const { return laidOutObjects_; }

    // ---- Save run ----
    SaveSettings& Save() { return save_; }
    // The script file the export appends to, open between appends.
    ScriptFileCache& ScriptFiles() { return scriptFiles_; }
    const SaveSettings& Save() const { return save_; }
    // The error log of the session's temporary folder; lines it cannot take are counted.
    CLogManager Log() const { return CLogManager(Files().ColumnInfoFilePath("ErrorLog.txt"), &logFailures_); }
    const LogWriteFailures& LogFailures() const { return logFailures_; }

    // Export flag: set while an export runs (large values are then always fetched).
    bool exporting = false;
    // Set while the record list shows exact values (show's csv, tsv and json): every
    // large value is fetched, binary ones too, since their bytes are printed.
    bool fetchEveryLargeValue = false;
    // Set while deleted rows are decoded: complex values keep their in-record bytes
    // (with inFile 1), so that their text pages are checked before they are read.
    bool keepLargeValuePointers = false;
    // Which fetched large values of the row being decoded are kept in memory.
    LargeValueMemory largeValueMemory;
    // While set, the page fetch counts here what it could not decode (see DecodeTally).
    DecodeTally* decodeTally = nullptr;
    bool systemPageSeen = false;

    // ---- Table accounts ----
    // What the last whole fetch of each table recovered (see table_fetch.h).
    const TableAccounts& Accounts() const { return accounts_; }
    void SetAccount(std::uint32_t objectId, TableAccount account) { accounts_[objectId] = std::move(account); }

private:
    bool DetectVersion();
    bool OpenFiles(const std::vector<std::filesystem::path>& files);
    void ScanFile();
    void ScanPagesOf(CFile64& file, std::uint32_t base);
    void ClassifyPage(std::span<std::uint8_t, kPageSize> page, std::uint32_t pageNumber);
    void DigestCatalog();
    void StoreRow(CSysTableReader& reader, ROWS row);
    void CountRefusedRecord(PageLinks& links);
    void Send(UserMessage message, std::uintptr_t wParam, std::intptr_t lParam);
    // The same passes over catalog rows held in row files (Advanced scan).
    bool ParseUserTableColumnInfo();
    bool ParseUserTableColumnInfo2005();
    bool ParseUserTableColumnInfo2008();
    bool RunColumnLayoutPass(bool (*pass)(ColumnLayoutEnv&), bool rowFiles);
    // After the column layout pass: finds the data pages of tables whose link to them was
    // lost by the ids in the page headers, lists tables whose object row was lost, and
    // gives pages no layout claims a layout inferred from their records (Unknown_<id>).
    void RebuildLostTables();

    std::u16string errorText_;
    mutable LogWriteFailures logFailures_;
    std::optional<LayoutDecision> layout_;
    std::filesystem::path sourcePath_;
    std::uint64_t fileSize_ = 0;
    static constexpr std::uint64_t kChunkSize = 65536;  // eight pages per read
    CVantorSysTables2000 catalog2000_;
    CVantorSysTables2008 catalog2005_;
    CFile64 sourceFile_;
    PageSource pages_{sourceFile_};
    std::map<std::uint16_t, std::set<std::uint32_t>> absentFiles_;
    std::vector<CatalogFile> catalogFiles_;
    std::unordered_map<std::uint32_t, TableFilegroup> tableFilegroups_;
    std::map<std::uint16_t, std::set<std::uint32_t>> tablesByPointedFile_;
    std::vector<PageMapEntry> pageMap_;
    PageAllocation allocation_;
    CatalogResults results_;
    std::vector<std::int32_t> laidOutObjects_;  // objects the column layout pass wrote a file for
    RecordPreviewState preview_;
    TableAccounts accounts_;
    std::optional<std::vector<IndexDefinition>> indexes_;  // read from the catalog of the layout below
    bool indexesOf2000_ = false;
    SaveSettings save_;
    ScriptFileCache scriptFiles_;
    bool scratchFolderUsed_ = true;  // the folder may hold files of an earlier session
    // The row ReadTablePage decodes every record into and hands to its consumer: its
    // values keep their storage from record to record and from page to page.
    ROWS pageRow_;

    bool PreviewTable(IRecordListSink* list, bool rowInsertion);
};

}  // namespace pendrel
