#include "engine/table_fetch.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_set>

#include "convert/utf.h"
#include "export/file_manager.h"
#include "platform/folders.h"

namespace pendrel {
namespace {

// Hands a page's rows to the consumer until it ends the page (a rejected statement, a
// full disk), and has the rest of the page decoded all the same: the account counts
// what the file holds, whatever the output took. Without a consumer it only counts.
class PageRows : public IPageRowConsumer {
public:
    explicit PageRows(IPageRowConsumer* consumer) : consumer_(consumer), ended_(consumer == nullptr) {}
    void StartPage() { ended_ = consumer_ == nullptr; }
    bool OnRow(std::uint32_t page, std::size_t rowIndex, ROWS& row) override {
        if (!ended_ && !consumer_->OnRow(page, rowIndex, row)) ended_ = true;
        return true;
    }

private:
    IPageRowConsumer* consumer_;
    bool ended_;
};

// The links the table's pages give to pages outside the table. A page named as the
// next page of one of them and as the previous page of another sits inside the
// chain: once a page of the table, it was lost. A single dangling link proves
// nothing, as a damaged link can name any page; but once such a gap lies in a file
// that was not given, every page the chain names in that file is one of the table's.
// Links are kept as the pages name them, so that pages of files not given count too.
class ChainGaps {
public:
    void Note(const CVantorSQLParser::PageLinks& links) {
        if (links.next.page != 0) namedAsNext_.insert(links.next.Key());
        if (links.prev.page != 0) namedAsPrevious_.insert(links.prev.Key());
    }
    // The lost pages; the files not given that they lie in go to absentFiles.
    std::uint64_t Count(const std::unordered_set<std::uint64_t>& tablePages, const PageSource& source,
                        std::set<std::uint16_t>& absentFiles) const {
        std::unordered_set<std::uint64_t> lost;
        for (std::uint64_t key : namedAsNext_) {
            if (tablePages.contains(key) || !namedAsPrevious_.contains(key)) continue;
            lost.insert(key);
            if (!source.Holds(FileOf(key))) absentFiles.insert(FileOf(key));
        }
        for (const auto* named : {&namedAsNext_, &namedAsPrevious_}) {
            for (std::uint64_t key : *named) {
                if (absentFiles.contains(FileOf(key))) lost.insert(key);
            }
        }
        return lost.size();
    }

private:
    static std::uint16_t FileOf(std::uint64_t key) { return static_cast<std::uint16_t>(key >> 32); }

    std::unordered_set<std::uint64_t> namedAsNext_;
    std::unordered_set<std::uint64_t> namedAsPrevious_;
};

}  // namespace

std::optional<std::uint64_t> CatalogRowCount(const CatalogResults& results, std::uint32_t objectId) {
    const auto found = results.baseRowCounts.find(objectId);
    if (found == results.baseRowCounts.end()) return std::nullopt;
    return found->second;
}

TableAccount FetchTableRows(CVantorSQLParser& session, std::uint32_t objectId, CSysTableReader& layout,
                            IPageRowConsumer* consumer, const std::function<void()>& afterPage) {
    TableAccount account;
    account.catalogRows = CatalogRowCount(session.Results(), objectId);
    if (layout.Columns().empty()) {
        account.columnsIncomplete = u"no column of the table was found in the catalog";
        return account;
    }
    PageRows rows(consumer);
    std::unordered_set<std::uint64_t> tablePages;
    ChainGaps gaps;
    for (const PageMapEntry& entry : session.PageMap()) {
        if (!session.PageBelongsToTable(entry, objectId, layout)) continue;
        if (session.ShouldStop()) break;
        rows.StartPage();
        const CVantorSQLParser::PageLinks links =
            session.ReadTablePage(entry.pageNumber, layout, objectId, layout.AllocationUnitId(), &rows);
        if (afterPage) afterPage();
        // The page map took the page from a header that said it was the table's: one
        // that cannot be read now, or whose header gives it to another unit, is no loss
        // of this table unless its records were refused.
        if (!links.read) {
            if (!session.ShouldStop()) ++account.pagesUnreadable;
            continue;
        }
        if (!links.ofTable) continue;
        tablePages.insert(session.Pages().Address(entry.pageNumber).Key());
        if (links.refused) {
            ++account.pagesUnreadable;
            continue;
        }
        account.rowsRecovered += links.rowsDecoded;
        account.recordsNotDecodable += links.recordsRefused;
        gaps.Note(links);
    }
    std::set<std::uint16_t> absentFiles;
    account.pagesUnreadable += gaps.Count(tablePages, session.Pages(), absentFiles);
    for (std::uint16_t fileId : absentFiles) session.NoteAbsentFile(fileId, objectId);
    return account;
}

bool IsAccountedUserTable(const CatalogObject& object) {
    return object.type == "U " && object.parent == 0 && !object.shipped && object.name != u"dtproperties";
}

bool AccountUserTables(CVantorSQLParser& session) {
    const CFileManager files = session.Files();
    for (const CatalogObject& object : session.Results().objects) {
        if (!IsAccountedUserTable(object)) continue;
        if (session.ShouldStop()) return false;
        CSysTableReader layout;
        layout.LoadColumnLayout(files.ColumnLayoutPath(static_cast<std::int32_t>(object.id)));
        // Large values are not fetched here (the session is not exporting): the count needs the rows only.
        TableAccount account =
            FetchTableRows(session, object.id, layout, nullptr, [&session] { session.EmptyScratchFolder(); });
        if (session.ShouldStop()) return false;  // a table read part-way has no account
        if (account.Incomplete()) session.Log().Log(session.Results().QualifiedName(object), AccountLogLine(account));
        session.SetAccount(object.id, std::move(account));
    }
    for (const std::u16string& line : AbsentFileLines(session)) session.Log().LogLine(line);
    return !session.ShouldStop();
}

namespace {

std::u16string FileNumber(std::uint16_t fileId) { return FromUtf8(std::to_string(fileId)); }

// "File id 4 (Archive, D:\\data\\shop_4.ndf)": the names the catalog keeps for the file, when it keeps any.
std::u16string FileTitle(std::uint16_t fileId, const CatalogFile* named) {
    std::u16string title = u"File id " + FileNumber(fileId);
    if (named != nullptr) title += u" (" + named->logicalName + u", " + named->physicalName + u")";
    return title;
}

}  // namespace

std::vector<std::u16string> AbsentFileLines(const CVantorSQLParser& session) {
    const CatalogResults& results = session.Results();
    const std::vector<CatalogFile>& named = session.CatalogFiles();
    const auto namedFile = [&named](std::uint16_t fileId) -> const CatalogFile* {
        const auto it = std::find_if(named.begin(), named.end(), [fileId](const CatalogFile& f) { return f.fileId == fileId; });
        return it == named.end() ? nullptr : &*it;
    };
    // The files not given: those the chains lead into, and the data files the catalog names.
    std::map<std::uint16_t, std::set<std::uint32_t>> absent = session.AbsentFiles();
    for (const CatalogFile& file : named) {
        if (file.log || session.Pages().Holds(file.fileId)) continue;
        absent[file.fileId];
    }
    std::vector<std::u16string> lines;
    for (auto& [fileId, objectIds] : absent) {
        const auto pointed = session.TablesByPointedFile().find(fileId);
        if (pointed != session.TablesByPointedFile().end()) objectIds.insert(pointed->second.begin(), pointed->second.end());
        std::u16string tables;
        for (const CatalogObject& object : results.objects) {
            if (!objectIds.contains(object.id)) continue;
            tables += (tables.empty() ? u"" : u", ") + results.QualifiedName(object);
        }
        lines.push_back(FileTitle(fileId, namedFile(fileId)) + u" of the database was not given; " +
                        (tables.empty() ? std::u16string(u"no table was found with pages there")
                                        : u"tables with pages there are incomplete: " + tables));
    }
    // A given file the catalog does not name: it is read, but the catalog may be older or damaged.
    if (!named.empty()) {
        for (const PageSource::DataFile& file : session.Pages().Secondaries()) {
            if (namedFile(file.fileId) != nullptr) continue;
            lines.push_back(FromUtf8(file.path.string()) + u" holds file id " + FileNumber(file.fileId) +
                            u", which the catalog of the primary file does not name; its pages are read all the same");
        }
    }
    return lines;
}

}  // namespace pendrel
