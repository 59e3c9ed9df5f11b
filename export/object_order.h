#pragma once
// The creation order of a save's programmable objects: an object that another one
// depends on (a view on a view, a function used by a view, a procedure, another
// function or a computed column) is created first, so that Object.sql runs in one pass.

#include <string>
#include <string_view>
#include <vector>

#include "export/save_run_items.h"

namespace pendrel {

class CVantorSQLParser;

// The names an object's source text refers to: every one- to four-part name outside
// comments and string literals, as (schema, name) with the schema empty when the name
// has none; bracketed and quoted parts are unquoted. Lower case.
struct ReferencedName {
    std::u16string schema;
    std::u16string name;

    friend bool operator==(const ReferencedName&, const ReferencedName&) = default;
};
std::vector<ReferencedName> ReferencedNames(std::u16string_view sourceText);

// Reorders the programmable objects (views, procedures, functions, triggers, defaults
// and rules) among the places they hold in items, so that each comes after the objects
// of the save it depends on; otherwise the given order is kept. What an object depends
// on comes from the catalog's dependency rows where it has any (export/
// catalog_dependencies.h), otherwise from the names its source text uses. A table's
// added computed columns (export/added_columns.h) come after the functions their
// formulas call and before the other objects that name the table. Objects that depend
// on each other in a circle cannot be ordered: they keep their given order among
// themselves and are returned by name.
std::vector<std::u16string> OrderByDependencies(CVantorSQLParser& session, std::vector<SaveItem>& items);

}  // namespace pendrel
