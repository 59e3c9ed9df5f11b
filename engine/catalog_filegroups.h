#pragma once
// The filegroup each user table's rows are kept on, by the catalog: the heap or
// clustered index row of the table (index id 0 or 1) names its data space (2000:
// sysindexes.groupid; later: the dataspace of sys.sysidxstats), and the filegroups'
// names come from sysfilegroups (2000, object id 96: groupid smallint at 4, groupname
// as variable column 1) or from sys.sysclsobjs (later: class 31, type "FG").

#include <cstdint>
#include <string>
#include <unordered_map>

namespace pendrel {

class CVantorSQLParser;

inline constexpr std::uint16_t kPrimaryFilegroupId = 1;

struct TableFilegroup {
    std::int32_t id = 0;
    std::u16string name;  // empty when the catalog keeps no name for the id
};

// The filegroup of every user table whose heap or clustered index row the catalog keeps.
std::unordered_map<std::uint32_t, TableFilegroup> ReadTableFilegroups(CVantorSQLParser& session);

// The line Schema.sql writes before a table's CREATE TABLE when its filegroup is not
// PRIMARY, e.g. "-- filegroup [Archive]" CR LF: the target may not have the filegroup,
// so the table is created on the default one. Empty for PRIMARY and unknown filegroups.
std::u16string FilegroupNote(const TableFilegroup& filegroup);

}  // namespace pendrel
