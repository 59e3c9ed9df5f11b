#pragma once
// A page-row consumer that only counts the rows it is given.

#include <cstdint>

#include "engine/recovery_session.h"

namespace pendrel::testsupport {

class RowCounter : public IPageRowConsumer {
public:
    bool OnRow(std::uint32_t, std::size_t, ROWS&) override {
        ++rows;
        return true;
    }
    std::uint64_t rows = 0;
};

}  // namespace pendrel::testsupport
