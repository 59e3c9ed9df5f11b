#include "engine/catalog_filegroups.h"
#include "engine/catalog_files.h"

#include <map>

#include "convert/utf.h"
#include "engine/le.h"
#include "engine/record.h"
#include "engine/recovery_session.h"

namespace pendrel {
namespace {

constexpr std::uint32_t kFilegroups2000 = 96;
constexpr std::uint8_t kFilegroupClass = 31;

std::u16string Utf16(std::span<const std::uint8_t> bytes) {
    std::u16string text;
    for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
        text.push_back(static_cast<char16_t>(loadLE<std::uint16_t>(bytes.data() + at)));
    }
    return text;
}

// 2000: the rows of sysfilegroups, from its pages in the page map.
std::map<std::int32_t, std::u16string> FilegroupNames2000(CVantorSQLParser& session) {
    std::map<std::int32_t, std::u16string> names;
    PageBuffer buffer{};
    for (const PageMapEntry& entry : session.PageMap()) {
        if (entry.type != page_type::kData || entry.objectId != kFilegroups2000) continue;
        if (!session.ReadPage(entry.pageNumber, buffer)) continue;
        ForEachCutRecord(buffer, [&](const RecordCut& cut) {
            const auto id = FixedColumnBytes(buffer, cut, 4, 2);
            const auto name = VariableColumnValue(buffer, cut, 1);
            if (!id || !name || name->complex || name->bytes.empty()) return;
            names.try_emplace(loadLE<std::int16_t>(id->data()), Utf16(name->bytes));
        });
    }
    return names;
}

std::map<std::int32_t, std::u16string> FilegroupNamesLater(CVantorSQLParser& session) {
    std::map<std::int32_t, std::u16string> names;
    const CSysTableReader* objects = session.Catalog().ByName(u"SysClsObjs");
    if (objects == nullptr) return names;
    for (std::size_t i = 0; i < objects->RowCount(); ++i) {
        if (objects->GetByte(i, u"class") != kFilegroupClass || objects->GetText(i, u"type", false) != u"FG") continue;
        names.try_emplace(objects->GetInt32(i, u"id"), objects->GetText(i, u"name", true));
    }
    return names;
}

}  // namespace

std::unordered_map<std::uint32_t, TableFilegroup> ReadTableFilegroups(CVantorSQLParser& session) {
    const bool is2000 = session.IsSql2000();
    const std::map<std::int32_t, std::u16string> names =
        is2000 ? FilegroupNames2000(session) : FilegroupNamesLater(session);
    std::unordered_map<std::uint32_t, TableFilegroup> tables;
    const CSysTableReader* indexes = session.Catalog().ByName(is2000 ? u"SysIndexes" : u"SysIdxStats");
    if (indexes == nullptr) return tables;
    for (std::size_t i = 0; i < indexes->RowCount(); ++i) {
        const auto index = is2000 ? indexes->GetUInt16(i, u"indid") : indexes->GetInt32(i, u"indid");
        if (index > 1) continue;
        const auto table = static_cast<std::uint32_t>(indexes->GetInt32(i, u"id"));
        const std::int32_t space = is2000 ? indexes->GetUInt16(i, u"groupid") : indexes->GetInt32(i, u"dataspace");
        if (space <= 0) continue;
        const auto name = names.find(space);
        tables.try_emplace(table, TableFilegroup{space, name == names.end() ? std::u16string() : name->second});
    }
    return tables;
}

std::u16string FilegroupNote(const TableFilegroup& filegroup) {
    if (filegroup.id == kPrimaryFilegroupId || filegroup.id <= 0) return {};
    if (filegroup.name.empty()) {
        return u"-- filegroup id " + FromUtf8(std::to_string(filegroup.id)) + u" (its name was not found)\r\n";
    }
    std::u16string quoted;
    for (char16_t c : filegroup.name) {
        // A line break would end the comment: the rest of the name must not become a statement.
        quoted += c < u' ' ? u'?' : c;
        if (c == u']') quoted += u']';
    }
    return u"-- filegroup [" + quoted + u"]\r\n";
}

}  // namespace pendrel
