#pragma once
// Where a writer puts whole pages: a file held in memory (MdfBuilder) or a file
// written to disk page by page (PageFileWriter).

#include <cstdint>

namespace pendrel::testsupport {

class PageBuilder;

class PageSink {
public:
    virtual ~PageSink() = default;
    // Next free page number; consecutive calls return consecutive pages.
    virtual std::uint32_t allocatePage() = 0;
    virtual void writePage(std::uint32_t n, const PageBuilder& page) = 0;
};

}  // namespace pendrel::testsupport
