#pragma once
// Stores values outside their rows: fills text pages of a data file with the
// records of each value and returns what the row keeps instead (a 16-byte text
// pointer or an in-row root).

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/page.h"
#include "tests/support/bytes.h"
#include "tests/support/lob_records.h"
#include "tests/support/page_builder.h"
#include "tests/support/page_sink.h"

namespace pendrel::testsupport {

struct LobLocation {
    std::uint32_t page = 0;
    std::uint16_t slot = 0;
};

class LobStore {
public:
    struct Options {
        std::uint32_t objectId = 0;   // header object id of the text pages
        std::uint16_t indexId = 0;    // header index id of the text pages
        std::uint8_t pageType = page_type::kTextMix;
        std::size_t smallRootLimit = 64;            // values up to this size go into one small root
        std::size_t chunkSize = lob::kMaxDataPayload;  // payload of each data record
        std::uint64_t firstValueId = 0x10000;        // value ids count up from here, in steps of 0x10000 as the server's
    };

    LobStore(PageSink& pages, Options options);
    LobStore(const LobStore&) = delete;
    LobStore& operator=(const LobStore&) = delete;

    // A text/ntext/image value: a small root, or a large root over data records.
    // Returns the 16-byte text pointer to the root.
    Bytes storeWithTextPointer(std::span<const std::uint8_t> value);
    // A large-value-type value: data records and the in-row root that lists them.
    Bytes storeWithInRowRoot(std::span<const std::uint8_t> value);
    // A value of a variable-length column moved out of its row (8,000 bytes at most):
    // one data record and the row-overflow pointer to it.
    Bytes storeRowOverflow(std::span<const std::uint8_t> value);

    // Places one ready-made record on the current text page (a new one when full).
    LobLocation putRecord(std::span<const std::uint8_t> record);
    std::uint64_t nextValueId() {
        const std::uint64_t id = valueId_;
        valueId_ += 0x10000;
        return id;
    }

    // Writes the text page being filled into the file; call before the file is used.
    void flush();
    const std::vector<std::uint32_t>& pages() const { return pages_; }

private:
    std::vector<lob::Link> storeChunks(std::span<const std::uint8_t> value, std::uint64_t valueId);

    PageSink& sink_;
    Options options_;
    std::uint64_t valueId_;
    std::optional<PageBuilder> current_;
    std::vector<std::uint32_t> pages_;
};

}  // namespace pendrel::testsupport
