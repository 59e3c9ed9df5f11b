/*
 * Builds the byte images of text-page records and of the in-row structures that point at them. A
 * record starts from header(), gains the part its type needs and goes through finish(), which
 * fills in the length that header() left zero. The in-row structures carry no record header and
 * skip both steps. Nothing is placed on a page here: the caller stores the children first and
 * passes their locations in as links.
 */
#include "tests/support/lob_records.h"

#include <stdexcept>

namespace pendrel::testsupport::lob {
namespace {

Bytes header(std::uint64_t valueId, std::uint16_t type) {
    Bytes out;
    out.push_back(kBlobFragmentStatus);
    out.push_back(0);
    appendLE<std::uint16_t>(out, 0);  // record length, filled by finish()
    appendLE<std::uint64_t>(out, valueId);
    appendLE<std::uint16_t>(out, type);
    return out;
}

// The length can be known only once the type's part is appended, so this has to be the last step.
// A data record with 8000 value bytes gets 14 + 8000 = 8014 at offset 2.
Bytes finish(Bytes record) {
    if (record.size() > 0xFFFF) throw std::length_error("text-page record too long");
    putLE<std::uint16_t>(record, 2, static_cast<std::uint16_t>(record.size()));
    return record;
}

// Both counts are the same, so a node claims no spare room for further links.
void appendLinkHeader(Bytes& out, std::size_t count, std::uint16_t level) {
    if (count > 0xFFFF) throw std::length_error("too many links");
    const auto n = static_cast<std::uint16_t>(count);
    appendLE<std::uint16_t>(out, n);  // max links
    appendLE<std::uint16_t>(out, n);  // current links
    appendLE<std::uint16_t>(out, level);
}

// Only 32 bits are kept of the end offset, so this form suits values below 4 GiB; internalNode()
// keeps all 64.
void append12ByteLink(Bytes& out, const Link& link) {
    appendLE<std::uint32_t>(out, static_cast<std::uint32_t>(link.end));
    appendLE<std::uint32_t>(out, link.page);
    appendLE<std::uint16_t>(out, link.file);
    appendLE<std::uint16_t>(out, link.slot);
}

}  // namespace

Bytes dataRecord(std::span<const std::uint8_t> value, std::uint64_t valueId) {
    Bytes out = header(valueId, kData);
    appendBytes(out, value);
    return finish(std::move(out));
}

Bytes smallRoot(std::span<const std::uint8_t> value, std::uint64_t valueId) {
    if (value.size() > 0x7FFF) throw std::length_error("small root value too long");
    Bytes out = header(valueId, kSmallRoot);
    appendLE<std::uint16_t>(out, static_cast<std::uint16_t>(value.size()));
    appendLE<std::uint32_t>(out, 0);
    appendBytes(out, value);
    return finish(std::move(out));
}

Bytes largeRoot(std::span<const Link> children, std::uint64_t valueId, std::uint16_t type) {
    Bytes out = header(valueId, type);
    appendLinkHeader(out, children.size(), 0);
    // These four bytes move the first entry to 14 + 6 + 4 = 24; an internal node has no such gap
    // and starts its entries at 20.
    appendLE<std::uint32_t>(out, 0);
    for (const Link& link : children) append12ByteLink(out, link);
    return finish(std::move(out));
}

Bytes internalNode(std::span<const Link> children, std::uint64_t valueId, std::uint16_t level) {
    Bytes out = header(valueId, kInternalNode);
    appendLinkHeader(out, children.size(), level);
    for (const Link& link : children) {
        // The end offset travels in the pointer's timestamp field, which has the same place and
        // width.
        appendBytes(out, textPointer(link.page, link.slot, link.end, link.file));
    }
    return finish(std::move(out));
}

Bytes textPointer(std::uint32_t page, std::uint16_t slot, std::uint64_t timestamp, std::uint16_t file) {
    Bytes out;
    appendLE<std::uint64_t>(out, timestamp);
    appendLE<std::uint32_t>(out, page);
    appendLE<std::uint16_t>(out, file);
    appendLE<std::uint16_t>(out, slot);
    return out;
}

Bytes inRowRoot(std::span<const Link> children, std::uint8_t level, std::uint64_t valueId) {
    Bytes out(12, 0);
    out[0] = 4;
    out[1] = level;
    // The low 16 bits of the id are dropped: 0x20000 is stored as 2. Ids that differ only in those
    // bits would look alike here.
    putLE<std::uint32_t>(out, 8, static_cast<std::uint32_t>(valueId >> 16));
    for (const Link& link : children) append12ByteLink(out, link);
    return out;
}

Bytes rowOverflowPointer(const Link& value, std::uint64_t valueId) {
    constexpr std::uint8_t kRowOverflowKind = 2;
    Bytes out = inRowRoot(std::span<const Link>(&value, 1), 0, valueId);
    out[0] = kRowOverflowKind;
    return out;
}

}  // namespace pendrel::testsupport::lob
