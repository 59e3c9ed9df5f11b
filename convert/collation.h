#pragma once
// ANSI code page of a SQL Server collation id.

#include <cstdint>

namespace pendrel {

// The collation's ANSI code page, or 0 for an id that SQL Server does not define
// and for collations without an ANSI code page.
std::uint32_t CodePageFromCollation(std::uint32_t collationId);

}  // namespace pendrel
