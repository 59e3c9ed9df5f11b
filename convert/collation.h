#pragma once
// What a SQL Server collation id says: the ANSI code page of its 8-bit text and
// the name a COLLATE clause gives it.

#include <cstdint>
#include <optional>
#include <string>

namespace pendrel {

// The collation's ANSI code page, or 0 for an id that SQL Server does not define
// and for collations without an ANSI code page.
std::uint32_t CodePageFromCollation(std::uint32_t collationId);

// The collation's name as COLLATE takes it (Latin1_General_CI_AS,
// SQL_Latin1_General_CP1_CI_AS, Vietnamese_100_CS_AS_KS_WS_SC, ...); nothing for
// an id whose name this table does not know.
std::optional<std::string> CollationName(std::uint32_t collationId);

}  // namespace pendrel
