#include "export/index_script.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "convert/utf.h"
#include "engine/catalog_indexes.h"
#include "engine/recovery_session.h"
#include "export/key_script.h"
#include "export/key_script_columns.h"
#include "export/object_source.h"
#include "export/sql_quoting.h"

namespace pendrel {
namespace {

constexpr std::int32_t kPrimaryDataSpace = 1;

std::u16string_view TypeText(IndexType type) {
    switch (type) {
        case IndexType::Clustered: return u"CLUSTERED";
        case IndexType::Nonclustered: return u"NONCLUSTERED";
        case IndexType::Xml: return u"an XML index";
        case IndexType::Spatial: return u"a spatial index";
        case IndexType::ClusteredColumnstore: return u"a clustered columnstore index";
        case IndexType::NonclusteredColumnstore: return u"a nonclustered columnstore index";
        case IndexType::Other: break;
    }
    return u"an index of a kind this program does not script";
}

std::optional<std::u16string> ColumnName(const ColumnCatalog& columns, std::uint32_t tableId, std::uint32_t id) {
    for (std::size_t row = 0; row < columns.RowCount(); ++row) {
        if (columns.TableId(row) == tableId && columns.ColumnId(row) == id) return columns.Column(row).name;
    }
    return std::nullopt;
}

std::u16string Options(const IndexDefinition& index, bool sql2000) {
    std::vector<std::u16string> options;
    if (index.padIndex) options.emplace_back(sql2000 ? u"PAD_INDEX" : u"PAD_INDEX = ON");
    if (index.fillFactor != 0) options.push_back(u"FILLFACTOR = " + FromUtf8(std::to_string(index.fillFactor)));
    if (index.ignoreDupKey) options.emplace_back(sql2000 ? u"IGNORE_DUP_KEY" : u"IGNORE_DUP_KEY = ON");
    if (options.empty()) return {};
    std::u16string text = sql2000 ? u"WITH " : u"WITH (";
    for (std::size_t k = 0; k < options.size(); ++k) text += (k == 0 ? u"" : u", ") + options[k];
    return text + (sql2000 ? u"\r\n" : u")\r\n");
}

}  // namespace

IndexScriptText IndexScript(CVantorSQLParser& session, std::u16string_view indexName, std::u16string_view tableName) {
    const bool sql2000 = session.IsSql2000();
    const std::u16string name = QuoteIdentifier(WithoutOwner(indexName));
    const std::u16string table = ScriptTableName(tableName, sql2000);
    auto comment = [&](std::u16string_view why) {
        return IndexScriptText{u"-- Index " + name + u" of " + table + u" is not scripted: " + std::u16string(why) +
                                   u"\r\n",
                               false};
    };

    const std::optional<std::uint32_t> tableId = session.LookupObjectId(tableName);
    const IndexDefinition* index = nullptr;
    if (tableId) {
        for (const IndexDefinition& candidate : session.Indexes()) {
            if (candidate.tableId == *tableId && candidate.name == WithoutOwner(indexName)) {
                index = &candidate;
                break;
            }
        }
    }
    if (!index) return comment(u"the catalog holds no index row for it.");
    if (!index->Scriptable()) {
        return comment(u"it is " + std::u16string(TypeText(index->type)) + u", which is listed but not scripted.");
    }
    if (index->keyColumns.empty()) return comment(u"the catalog names none of its key columns.");

    const ColumnCatalog columns(session);
    std::u16string keyList;
    for (const IndexColumn& column : index->keyColumns) {
        const std::optional<std::u16string> columnName = ColumnName(columns, *tableId, column.columnId);
        if (!columnName) return comment(u"a key column is not in the column catalog.");
        keyList += (keyList.empty() ? u"\t" : u",\r\n\t") + QuoteIdentifier(*columnName) +
                   (column.descending ? u" DESC" : u" ASC");
    }
    std::u16string includeList;
    for (const std::uint32_t id : index->includedColumns) {
        const std::optional<std::u16string> columnName = ColumnName(columns, *tableId, id);
        if (!columnName) return comment(u"an included column is not in the column catalog.");
        includeList += (includeList.empty() ? u"" : u",") + QuoteIdentifier(*columnName);
    }
    std::u16string filter;
    if (index->filtered) {
        filter = SubObjectValueText(session, *tableId, index->indexId);
        if (filter.empty()) return comment(u"its filter text is not in the catalog.");
    }

    std::u16string text = u"CREATE " + std::u16string(index->unique ? u"UNIQUE " : u"") +
                          std::u16string(TypeText(index->type)) + u" INDEX " + name + u" ON " + table + u"\r\n(\r\n" +
                          keyList + u"\r\n)\r\n";
    if (!includeList.empty()) text += u"INCLUDE (" + includeList + u")\r\n";
    if (!filter.empty()) text += u"WHERE " + filter + u"\r\n";
    text += Options(*index, sql2000);
    if (index->dataSpace > kPrimaryDataSpace) {
        text += u"-- Stored in data space " + FromUtf8(std::to_string(index->dataSpace)) +
                u" (a filegroup or partition scheme the target may not have); created on the default filegroup.\r\n";
    }
    return {std::move(text), true};
}

}  // namespace pendrel
