#pragma once
// The script of a user data type: CREATE TYPE (later layouts) or sp_addtype (2000).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pendrel {

class CVantorSQLParser;

struct UserTypeRow {
    std::u16string name;
    std::u16string schema;  // schema (later layouts) or owner (2000) name
    std::uint32_t baseTypeId = 0;
    std::int32_t length = 0;
    std::uint8_t precision = 0;
    std::uint8_t scale = 0;
};

// The first user type of the type catalog (in row order) named `name`; when none is,
// and the name has the form "schema.name", the first one of that schema with that
// name. The search asks the progress callback before each row and gives nothing
// once it reports a stop.
std::optional<UserTypeRow> FindUserType(CVantorSQLParser& session, std::u16string_view name);

// CREATE TYPE [schema].[name] FROM <base type> in the later layouts,
// EXEC sp_addtype [name], '<base type>' in the 2000 layout; the base type text ends
// in one blank. Empty when the catalog has no such type.
std::u16string UserTypeScript(CVantorSQLParser& session, std::u16string_view name);
// The same statement for a type already found.
std::u16string UserTypeStatement(const UserTypeRow& type, bool sql2000);

}  // namespace pendrel
