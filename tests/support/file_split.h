#pragma once
// Spreads a database built as one file over a primary file and secondary files, as
// a database with .ndf files keeps it. Chosen pages move into the secondary file of
// the given id at the same page id (zeroed in the primary); every page header and
// every pointer that names a moved page gets that file id (see page_links.h: page
// links, text pointers, in-row roots, row-overflow pointers, forwarding stubs and back
// pointers, text-node entries; ghost records' pointers too). Every file gets
// a file header page (page 0: its file id, filegroup, size and the database's binding
// id), laid out as the format describes it publicly.

#include <array>
#include <cstdint>
#include <map>

#include "tests/support/bytes.h"
#include "tests/support/mdf_builder.h"

namespace pendrel::testsupport {

using BindingGuid = std::array<std::uint8_t, 16>;

// The record of a file header page: variable columns 1 binding id, 2 (empty),
// 3 file id, 4 filegroup id, 5 size in pages.
Bytes fileHeaderRecord(const BindingGuid& binding, std::uint16_t fileId, std::uint16_t filegroupId,
                       std::uint32_t sizePages);
// The whole file header page (page 0, type 15) of a file of sizePages pages.
PageBuffer fileHeaderPage(const BindingGuid& binding, std::uint16_t fileId, std::uint16_t filegroupId,
                          std::uint32_t sizePages);
// Writes the file header page (page 0, type 15) into the file.
void writeFileHeaderPage(MdfBuilder& file, const BindingGuid& binding, std::uint16_t fileId,
                         std::uint16_t filegroupId);

class FileSplit {
public:
    explicit FileSplit(const MdfBuilder& whole) : whole_(whole) {}

    // Moves page n of the whole file into the secondary file `fileId` (2 or more).
    FileSplit& move(std::uint32_t page, std::uint16_t fileId);
    // The files by id, file 1 the primary; each holds its file header page. Secondary
    // files are in filegroup 2.
    std::map<std::uint16_t, MdfBuilder> build(const BindingGuid& binding) const;

private:
    std::uint16_t fileOf(std::uint32_t page) const;
    void relink(std::span<std::uint8_t, kPageSize> page, std::uint16_t ownFile) const;

    const MdfBuilder& whole_;
    std::map<std::uint32_t, std::uint16_t> moved_;
};

}  // namespace pendrel::testsupport
