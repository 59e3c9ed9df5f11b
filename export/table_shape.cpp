#include "export/table_shape.h"

#include "engine/recovery_session.h"
#include "export/data_export_statement.h"
#include "export/key_script_columns.h"
#include "export/schema_script.h"
#include "export/table_definition.h"
#include "export/type_names.h"

namespace pendrel {

std::u16string ColumnTypeName(const ColumnDef& column) {
    const std::u16string bracketed = ColumnTypeDeclaration(column);
    std::u16string name;
    for (char16_t c : bracketed) {
        if (c != u'[' && c != u']') name.push_back(c);
    }
    while (!name.empty() && name.back() == u' ') name.pop_back();
    return name;
}

TableShape DescribeTable(CVantorSQLParser& session, const CSysTableReader& layout) {
    TableShape shape;
    shape.qualifiedName = session.Save().objectName;
    const QualifiedParts parts = SplitQualifiedName(shape.qualifiedName);
    shape.owner = parts.owner;
    shape.name = parts.name;
    shape.objectId = session.Save().objectId;

    const ColumnCatalog catalog(session);
    std::vector<std::size_t> catalogRows;
    for (std::size_t row = 0; row < catalog.RowCount(); ++row) {
        if (catalog.TableId(row) == shape.objectId) catalogRows.push_back(row);
    }
    const std::vector<ColumnDef>& columns = layout.Columns();
    const std::vector<std::u16string> names = ScriptColumnNames(columns);
    for (std::size_t k = 0; k < columns.size(); ++k) {
        if (!IsInsertedColumn(columns[k])) continue;
        ShapeColumn column{k, columns[k], names[k], ColumnTypeName(columns[k]), std::nullopt,
                           IsIdentityColumn(layout, k)};
        for (std::size_t row : catalogRows) {
            if (catalog.ColumnId(row) == columns[k].columnId) column.nullable = catalog.Nullable(row);
        }
        shape.columns.push_back(std::move(column));
    }
    shape.primaryKey = PrimaryKeyColumns(session, shape.objectId);
    return shape;
}

}  // namespace pendrel
