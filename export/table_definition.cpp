#include "export/table_definition.h"

#include <algorithm>
#include <string>

#include "convert/collation.h"
#include "convert/utf.h"
#include "engine/recovery_session.h"
#include "export/added_columns.h"
#include "export/computed_columns.h"
#include "export/database_connection.h"
#include "export/script_file.h"
#include "export/sql_quoting.h"
#include "export/type_names.h"
#include "tables/record_decoder_plan.h"

namespace pendrel {
namespace {

constexpr std::u16string_view kNoColumns = u"No column is present there in the table.";

constexpr std::uint32_t kText = 35;
constexpr std::uint32_t kVarChar = 167;
constexpr std::uint32_t kChar = 175;
// Type id of a user assembly's common-language-runtime type.
constexpr std::uint32_t kUserAssemblyType = 240;

bool IsCollatedType(std::uint32_t typeId) { return typeId == kText || typeId == kVarChar || typeId == kChar; }

// A formula as the catalog keeps it is already enclosed in parentheses; one that is
// not is enclosed here, so that AS always takes the whole formula.
std::u16string Formula(const std::u16string& definition) {
    if (definition.size() >= 2 && definition.front() == u'(' && definition.back() == u')') return definition;
    return u"(" + definition + u")";
}

std::u16string Decimal(long long value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

// " IDENTITY(seed,increment) " with the decimal texts of the layout.
std::u16string IdentityClause(const IdentityPair& pair) {
    return u" IDENTITY(" + FromUtf8(pair.seed) + u"," + FromUtf8(pair.increment) + u") ";
}

// A table kept in several partitions is created whole on the default filegroup: the
// partition function and scheme are not read from the catalog, so the script says so.
std::u16string PartitionNote(const CSysTableReader& layout, const std::u16string& tableName) {
    std::size_t partitions = 0;
    for (const AllocationUnit& unit : layout.AllocationUnits()) partitions += unit.holdsRows() ? 1 : 0;
    if (partitions < 2) return {};
    return u"-- " + tableName + u" was kept in " + Decimal(static_cast<long long>(partitions)) +
           u" partitions; its partition scheme is not scripted, so the table is created unpartitioned "
           u"on the default filegroup with the rows of every partition.\r\n";
}

}  // namespace

std::vector<std::u16string> ScriptColumnNames(const std::vector<ColumnDef>& columns) {
    std::vector<std::u16string> names;
    names.reserve(columns.size());
    int unnamed = 0;
    for (const ColumnDef& column : columns) {
        names.push_back(column.name.empty() ? u"Rec_Column##" + Decimal(unnamed++) : column.name);
    }
    return names;
}

bool IsIdentityColumn(const CSysTableReader& layout, std::size_t column) {
    const auto& pairs = layout.IdentityPairs();
    return column < pairs.size() && pairs[column].present();
}

bool HasIdentityColumn(const CSysTableReader& layout) {
    for (std::size_t k = 0; k < layout.Columns().size(); ++k) {
        if (IsIdentityColumn(layout, k)) return true;
    }
    return false;
}

ScriptTableName TableNameForScripts(const QualifiedParts& parts, bool sql2000) {
    ScriptTableName table;
    bool keepOwner = !parts.owner.empty();
    if (keepOwner) {
        const SchemaText schema = SchemaScript(parts.owner, sql2000);
        table.schemaText = schema.text;
        keepOwner = !schema.dropOwner;
    }
    table.name = keepOwner ? QuoteIdentifier(parts.owner) + u"." + QuoteIdentifier(parts.name) : QuoteIdentifier(parts.name);
    return table;
}

std::u16string ColumnDeclaration(const ColumnDef& column, const std::u16string& name,
                                 const std::optional<std::u16string>& computedDefinition,
                                 std::vector<std::u16string>& problems) {
    const std::u16string quoted = QuoteIdentifier(name);
    if (column.sparse == SparseKind::ColumnSet) return u" " + quoted + u" [xml] COLUMN_SET FOR ALL_SPARSE_COLUMNS ";
    if (column.computed != ComputedKind::None) {
        if (computedDefinition && !computedDefinition->empty()) {
            std::u16string line = u" " + quoted + u" AS " + Formula(*computedDefinition) + u" ";
            if (column.computed == ComputedKind::Persisted) line += u"PERSISTED ";
            return line;
        }
        problems.push_back(u"Column " + quoted +
                           u": the definition of the computed column was not found; it is declared as a plain column.");
    }
    std::u16string line = u" " + quoted + u" " + ColumnTypeDeclaration(column);
    if (column.typeId == kUserAssemblyType && column.typeName.empty()) {
        problems.push_back(u"Column " + quoted +
                           u": the name of its user assembly type was not found; it is declared varbinary(max).");
    }
    if (IsCollatedType(column.typeId) && column.collationId != 0) {
        if (const std::optional<std::string> collation = CollationName(column.collationId)) {
            line += u"COLLATE " + FromUtf8(*collation) + u" ";
        } else {
            problems.push_back(u"Column " + quoted + u": collation id " + Decimal(column.collationId) +
                               u" has no known name; the column is declared without COLLATE.");
        }
    }
    if (column.sparse == SparseKind::Sparse) line += u"SPARSE NULL ";
    return line;
}

namespace {

// The table's data compression as the CREATE TABLE states it.
std::u16string CompressionClause(DataCompression compression) {
    switch (compression) {
        case DataCompression::Row: return u" WITH (DATA_COMPRESSION = ROW)";
        case DataCompression::Page: return u" WITH (DATA_COMPRESSION = PAGE)";
        case DataCompression::None: break;
    }
    return {};
}

// A table in the vardecimal storage format keeps its decimal columns among the variable
// columns. The format only changes how values are stored, it is deprecated and needs a
// database option that newer servers and editions refuse, so the script says so in a
// comment rather than asking for it: the values load back the same as plain decimals.
std::u16string VarDecimalNote(const CSysTableReader& layout) {
    const std::vector<ColumnPlan> plan = PlanColumns(layout, false);
    const bool varDecimal = std::any_of(plan.begin(), plan.end(), [](const ColumnPlan& column) {
        return column.source == ColumnSource::Variable && (column.typeId == 106 || column.typeId == 108);
    });
    if (!varDecimal) return {};
    return u"-- Stored in the vardecimal storage format; its decimal values are saved as plain decimal.\r\n";
}

}  // namespace

std::u16string TableDefinitionText(const CSysTableReader& layout, const ScriptTableName& table, bool withoutIdentity,
                                   const std::vector<std::optional<std::u16string>>& computedDefinitions,
                                   std::vector<std::u16string>* problems, const std::vector<bool>& leftOut) {
    const std::vector<ColumnDef>& columns = layout.Columns();
    if (columns.empty()) return {};
    const std::vector<std::u16string> names = ScriptColumnNames(columns);
    std::vector<std::u16string> found;
    std::u16string list;
    for (std::size_t k = 0; k < columns.size(); ++k) {
        const ColumnDef& column = columns[k];
        if (k < leftOut.size() && leftOut[k]) continue;
        const std::optional<std::u16string> none;
        list += ColumnDeclaration(column, names[k], k < computedDefinitions.size() ? computedDefinitions[k] : none, found);
        // A computed column cannot carry an identity.
        const bool plain = column.computed == ComputedKind::None;
        if (plain && !withoutIdentity && IsIdentityColumn(layout, k)) list += IdentityClause(layout.IdentityPairs()[k]);
        list += u",";
    }
    if (problems != nullptr) problems->insert(problems->end(), found.begin(), found.end());
    return VarDecimalNote(layout) + table.schemaText + u" CREATE TABLE " + table.name + u"(" + list + u" )" +
           CompressionClause(layout.Compression()) + u"\r\n";
}

bool WriteTableDefinition(CVantorSQLParser& session, const CSysTableReader& layout) {
    SaveSettings& save = session.Save();
    if (layout.Columns().empty()) {
        session.Log().Log(save.objectName, kNoColumns);
        return false;
    }
    const ScriptTableName table = TableNameForScripts(SplitQualifiedName(save.objectName), session.IsSql2000());
    const auto definitions = ComputedColumnDefinitions(session, save.objectId, layout.Columns());
    std::vector<std::u16string> problems;
    const std::vector<bool> leftOut = ColumnsAddedAfterFunctions(session.Results(), layout.Columns(), definitions);
    const std::u16string statement =
        TableDefinitionText(layout, table, save.withoutIdentity, definitions, &problems, leftOut);
    for (const std::u16string& problem : problems) session.Log().Log(save.objectName, problem);
    if (save.batchFileMode) {
        const auto filegroup = session.TableFilegroups().find(save.objectId);
        const std::u16string script = PartitionNote(layout, table.name) +
                                      (filegroup == session.TableFilegroups().end() ? u"" : FilegroupNote(filegroup->second)) +
                                      statement + u"GO\r\n\r\n";
        if (AppendScript(session, script, save.savingFolder / "Schema.sql") == kDiskFull) {
            session.Log().Log(save.objectName, FromUtf8(save.lastFileError));
            return false;
        }
        return true;
    }
    if (save.connection == nullptr) return true;
    if (save.connection->Execute(statement)) return true;
    session.Log().Log(save.objectName, save.connection->ErrorDescription());
    return false;
}

}  // namespace pendrel
