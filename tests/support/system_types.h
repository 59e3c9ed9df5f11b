#pragma once
// The built-in data types every database's type catalog lists.

#include <cstdint>
#include <span>

#include "tests/support/catalog_row.h"

namespace pendrel::testsupport {

struct SystemType {
    const char* name;
    std::int32_t id;       // type id (user type id of the row)
    std::uint8_t xtype;    // stored type id
    std::int16_t length;
    std::uint8_t precision;
    std::uint8_t scale;
    bool collated;         // character types carry the database collation
    CatalogLayout since;   // first layout that has the type
};

std::span<const SystemType> systemTypes();
bool typeExistsIn(const SystemType& type, CatalogLayout layout);

}  // namespace pendrel::testsupport
