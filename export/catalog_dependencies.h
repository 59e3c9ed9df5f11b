#pragma once
// The dependencies between objects that the catalog keeps: which objects each view,
// function, procedure, trigger or constraint was bound to when it was created.
//   2000             SysDepends: object id depends on object depid.
//   2005 and later   SysMultiObjRefs rows of class 0 (not schema-bound) and 1
//                    (schema-bound), the rows behind sys.sql_dependencies: object
//                    depid depends on object indepid.
//   2008 and later   also SysSoftObjRefs, the by-name references behind
//                    sys.sql_expression_dependencies: object depid names
//                    indepschema.indepname in this database (rows naming another
//                    database or server are left out).

#include <cstdint>
#include <map>
#include <vector>

#include "export/object_order.h"

namespace pendrel {

class CVantorSysTables;

struct CatalogReference {
    std::uint32_t id = 0;   // the referenced object; 0 when it is named instead
    ReferencedName name;    // lower case; the schema empty when the row gives none

    friend bool operator==(const CatalogReference&, const CatalogReference&) = default;
};

// Per referencing object id, what it references, each once, in row order. Empty when
// the catalog holds no dependency rows (or lost them).
std::map<std::uint32_t, std::vector<CatalogReference>> CatalogDependencies(const CVantorSysTables& catalog,
                                                                           bool sql2000);

}  // namespace pendrel
