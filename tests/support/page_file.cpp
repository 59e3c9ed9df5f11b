#include "tests/support/page_file.h"

#include <algorithm>
#include <stdexcept>

#include "tests/support/page_builder.h"

namespace pendrel::testsupport {

PageFileWriter::PageFileWriter(const std::filesystem::path& path, std::uint32_t firstFreePage)
    : path_(path), out_(path, std::ios::binary | std::ios::trunc), next_(firstFreePage) {
    if (!out_) throw std::runtime_error("cannot create " + path.string());
}

void PageFileWriter::writePage(std::uint32_t n, const PageBuilder& page) { writeBytes(n, page.bytes()); }

void PageFileWriter::writeBytes(std::uint32_t n, std::span<const std::uint8_t> bytes) {
    out_.seekp(static_cast<std::streamoff>(static_cast<std::uint64_t>(n) * kPageSize));
    out_.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const std::uint64_t end = static_cast<std::uint64_t>(n) * kPageSize + bytes.size();
    end_ = std::max(end_, end);
    next_ = std::max(next_, static_cast<std::uint32_t>((end + kPageSize - 1) / kPageSize));
    if (!out_) throw std::runtime_error("cannot write " + path_.string());
}

void PageFileWriter::finish() {
    // Pages handed out but never written at the end are zero; writing the final byte
    // gives the file its whole length.
    if (static_cast<std::uint64_t>(next_) * kPageSize > end_) {
        out_.seekp(static_cast<std::streamoff>(static_cast<std::uint64_t>(next_) * kPageSize - 1));
        out_.put('\0');
    }
    out_.close();
    if (!out_) throw std::runtime_error("cannot write " + path_.string());
}

}  // namespace pendrel::testsupport
