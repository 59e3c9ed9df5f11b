#pragma once
// The page pointers a written page holds, rewritten to name where their target pages
// lie: the prev/next links of the page header, the text pointers, in-row roots and
// row-overflow pointers of data records, the row ids of forwarding stubs and the back
// pointers of forwarded records, and the child entries of text-page nodes and large
// roots. Used by the writers that spread one database over several files.

#include <cstdint>
#include <functional>
#include <span>

#include "engine/page.h"
#include "engine/page_source.h"

namespace pendrel::testsupport {

// Rewrites every pointer of the page that names a page (a non-zero page id) to the
// address placeOf gives for that page id. The page's own header is left alone.
void relinkPagePointers(std::span<std::uint8_t, kPageSize> page,
                        const std::function<PageAddress(std::uint32_t)>& placeOf);

}  // namespace pendrel::testsupport
