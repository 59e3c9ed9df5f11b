#pragma once
// A table whose pages still hold deleted rows of each kind the deleted-rows pass finds,
// for the tests of the pass, the save and the desktop program.

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/page.h"
#include "tests/support/bytes.h"
#include "tests/support/database_builder.h"

namespace pendrel::testsupport {

// The table BuildWithDeletedRows adds, its rows and how many a page holds (the
// builder's options must put that many on a page).
inline constexpr std::int32_t kDeletedRowsTable = 101;
inline constexpr std::size_t kDeletedRowsTableRows = 8;
inline constexpr std::size_t kDeletedRowsPerPage = 4;

// Where the edits of BuildWithDeletedRows left the deleted rows.
struct DeletedPlaces {
    std::vector<std::uint32_t> pages;
    std::uint16_t ghostAt = 0;       // row 1, first page
    std::uint16_t reusedAt = 0;      // row 2, first page
    std::uint16_t oldVersionAt = 0;  // row 5 before its update, second page
};

// A copy of the record slot `slot` names with its Id and its five-letter name replaced.
Bytes Rewritten(PageView page, std::uint16_t slot, std::int32_t id, std::string_view name);

// Table Orders with rows 0..7 on two pages, then: on the first page row 1 deleted as a
// ghost and row 2 deleted and its slot given to a new row (99, "new 9"); on the second
// row 5 updated to "ROW 5", its new version placed after the others, and a
// byte-identical copy of row 6 left by a reorganisation, which is no deleted row.
// Builds the database; no pages when the rows did not fall on two pages.
DeletedPlaces BuildWithDeletedRows(DatabaseBuilder& db);

}  // namespace pendrel::testsupport
