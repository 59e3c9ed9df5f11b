#pragma once
// A whole data file held in memory: page n at byte n * 8192, unused pages zero.
// Pages can be placed, edited and damaged freely; the size may be set to any
// byte count, so files with a trailing partial page or fewer pages than one read
// chunk are easy to make.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

#include "engine/page.h"
#include "tests/support/bytes.h"
#include "tests/support/page_sink.h"

namespace pendrel::testsupport {

class PageBuilder;

class MdfBuilder : public PageSink {
public:
    // Pages 0..15 are reserved for the file's own bookkeeping pages (page 9 is the boot
    // page); allocatePage() hands out pages from here on by default.
    static constexpr std::uint32_t kFirstFreePage = 16;
    // Offset of the 16-bit version number inside the boot page.
    static constexpr std::size_t kBootVersionPageOffset = 100;

    MdfBuilder() = default;

    // Writes the boot page (page 9, type 13) carrying the version number at offset 100;
    // grows the file to hold it.
    MdfBuilder& setBootVersion(std::int16_t version);

    // Mutable page n; the file grows (with zero pages) to hold it. The span stays valid
    // until the file is resized or grows again.
    std::span<std::uint8_t, kPageSize> page(std::uint32_t n);
    // Page n of the file; throws std::out_of_range unless the file holds it whole.
    PageView page(std::uint32_t n) const;
    MdfBuilder& setPage(std::uint32_t n, const PageBuilder& page);
    MdfBuilder& setPage(std::uint32_t n, PageView bytes);
    // Reads the header fields of page n, lets the caller change them and writes them back
    // (for broken links, circular chains, wrong page ids and the like).
    MdfBuilder& editHeader(std::uint32_t n, const std::function<void(PageHeader&)>& edit);
    // Fills page n with reproducible pseudo-random bytes.
    MdfBuilder& fillGarbage(std::uint32_t n, std::uint32_t seed);

    // Next free page number: the larger of the first free page and the page count.
    // The file grows to hold the page, so consecutive calls return consecutive pages.
    std::uint32_t allocatePage() override;
    void writePage(std::uint32_t n, const PageBuilder& page) override { setPage(n, page); }
    MdfBuilder& setFirstFreePage(std::uint32_t n);

    std::uint32_t pageCount() const { return static_cast<std::uint32_t>(bytes_.size() / kPageSize); }
    std::uint64_t size() const { return bytes_.size(); }
    // Truncates or extends (with zeros) to exactly this many bytes.
    MdfBuilder& resize(std::uint64_t bytes);
    MdfBuilder& append(std::span<const std::uint8_t> bytes);

    const Bytes& bytes() const { return bytes_; }
    // Writes the file; throws std::runtime_error with the path when that fails.
    void writeTo(const std::filesystem::path& path) const;

private:
    Bytes bytes_;
    std::uint32_t nextFree_ = kFirstFreePage;
};

}  // namespace pendrel::testsupport
