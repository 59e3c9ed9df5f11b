#pragma once
// Foreign keys read from the catalog of either layout, and their ALTER TABLE scripts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pendrel {

class CVantorSQLParser;
class CVantorSysTables;

enum class ReferentialAction : std::uint8_t { NoAction = 0, Cascade = 1, SetNull = 2, SetDefault = 3 };

struct ForeignKeyDefinition {
    std::uint32_t id = 0;
    std::uint32_t tableId = 0;            // the referencing table
    std::uint32_t referencedTableId = 0;
    std::vector<std::uint32_t> columnIds;            // in key order
    std::vector<std::uint32_t> referencedColumnIds;  // pairwise with columnIds
    ReferentialAction onDelete = ReferentialAction::NoAction;
    ReferentialAction onUpdate = ReferentialAction::NoAction;
    bool notForReplication = false;
    bool disabled = false;
    bool notTrusted = false;  // created or re-enabled WITH NOCHECK
};

// The key of that object id; nothing when the catalog holds no reference row for it.
// The 2000 layout gives the columns only: its option bits are not read.
std::optional<ForeignKeyDefinition> ReadForeignKey(const CVantorSysTables& catalog, std::uint32_t foreignKeyId,
                                                   bool sql2000);

struct ForeignKeyScriptText {
    std::u16string text;
    bool complete = false;  // false: the text is a comment saying what the catalog lacks
};

// ALTER TABLE [owner].[table] WITH CHECK|NOCHECK ADD CONSTRAINT [name] FOREIGN KEY (...)
// REFERENCES [owner].[table] (...), its actions and NOT FOR REPLICATION, and a NOCHECK
// CONSTRAINT statement after it when the key is disabled. keyName is "owner.name" as the
// tree shows it; tableName the owning table ("owner.table").
ForeignKeyScriptText ForeignKeyScript(CVantorSQLParser& session, std::u16string_view keyName,
                                      std::u16string_view tableName);

}  // namespace pendrel
