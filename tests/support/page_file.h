#pragma once
// Writes a data file to disk page by page, so that files far larger than memory
// can be made. Pages may be written in any order; pages never written read as zero.

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "engine/page.h"
#include "tests/support/page_sink.h"

namespace pendrel::testsupport {

class PageFileWriter : public PageSink {
public:
    // Creates (truncates) the file; allocatePage() hands out pages from firstFreePage on.
    PageFileWriter(const std::filesystem::path& path, std::uint32_t firstFreePage);

    std::uint32_t allocatePage() override { return next_++; }
    void writePage(std::uint32_t n, const PageBuilder& page) override;
    void writeBytes(std::uint32_t n, std::span<const std::uint8_t> bytes);

    // Pages handed out or written so far: the file's page count after finish().
    std::uint32_t pageCount() const { return next_; }
    // Extends the file to pageCount() whole pages and closes it; throws
    // std::runtime_error with the path when a write failed.
    void finish();

private:
    std::filesystem::path path_;
    std::ofstream out_;
    std::uint32_t next_;
    std::uint64_t end_ = 0;  // end of the bytes written so far
};

}  // namespace pendrel::testsupport
