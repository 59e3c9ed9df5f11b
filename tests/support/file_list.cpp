#include "tests/support/file_list.h"

#include <algorithm>

#include "tests/support/page_builder.h"
#include "tests/support/record_builder.h"
#include "tests/support/value_encoding.h"

namespace pendrel::testsupport {

Bytes fileListRecord(CatalogLayout layout, const FileListRow& row) {
    if (layout == CatalogLayout::Sql2000) {
        // status int, fileid smallint, name nchar(128), filename nchar(260): all fixed.
        Bytes fixed;
        appendLE<std::uint32_t>(fixed, row.filegroupId == 0 ? 0x8042u : 0x8002u);
        appendLE<std::uint16_t>(fixed, row.fileId);
        const Bytes name = encode::nchars(row.logicalName, 128);
        const Bytes path = encode::nchars(row.physicalName, 260);
        fixed.insert(fixed.end(), name.begin(), name.end());
        fixed.insert(fixed.end(), path.begin(), path.end());
        return RecordBuilder(4).fixed(fixed).build();
    }
    // dbfragid, fileid, grpid, status (ints), then the sizes; the names are variable columns 1 and 2.
    Bytes fixed;
    appendLE<std::uint32_t>(fixed, 1);
    appendLE<std::uint32_t>(fixed, row.fileId);
    appendLE<std::uint32_t>(fixed, row.filegroupId);
    appendLE<std::uint32_t>(fixed, 0x2);
    fixed.resize(244, 0);
    return RecordBuilder(31).fixed(fixed).addVariable(utf16le(row.logicalName)).addVariable(utf16le(row.physicalName)).build();
}

std::uint32_t writeFileList(MdfBuilder& primary, CatalogLayout layout, const std::vector<FileListRow>& rows) {
    PageBuilder page;
    switch (layout) {
        case CatalogLayout::Sql2000: page.objectId(8).indexId(0); break;
        case CatalogLayout::Sql2005: page.objectId(76).indexId(1); break;
        case CatalogLayout::Sql2008: page.objectId(24).indexId(1); break;
    }
    for (const FileListRow& row : rows) page.addRecord(fileListRecord(layout, row));
    const std::uint32_t at = primary.allocatePage();
    page.pageId(at);
    primary.setPage(at, page);
    return at;
}

void addFilegroups(MdfBuilder& primary, CatalogWriter& catalog, CatalogLayout layout,
                   const std::vector<FilegroupRow>& rows) {
    if (layout != CatalogLayout::Sql2000) {
        for (const FilegroupRow& row : rows) {
            catalog.add("SysClsObjs", {{"class", 31}, {"id", row.id}, {"name", row.name}, {"status", 0},
                                       {"type", std::string("FG")}});
        }
        return;
    }
    PageBuilder page;
    page.objectId(96).indexId(0);
    for (const FilegroupRow& row : rows) {
        Bytes fixed;
        appendLE<std::int16_t>(fixed, static_cast<std::int16_t>(row.id));
        appendLE<std::int16_t>(fixed, 0);
        appendLE<std::uint32_t>(fixed, 0x10);
        page.addRecord(RecordBuilder(4).fixed(fixed).addVariable(utf16le(row.name)).build());
    }
    const std::uint32_t at = primary.allocatePage();
    page.pageId(at);
    primary.setPage(at, page);
}

void pointCatalogAt(MdfBuilder& primary, const std::vector<std::uint32_t>& catalogPages, std::uint32_t page,
                    std::uint16_t fileId) {
    const Bytes from = encode::pagePointer(page, 1);
    const Bytes to = encode::pagePointer(page, fileId);
    for (std::uint32_t n : catalogPages) {
        const std::span<std::uint8_t, kPageSize> bytes = primary.page(n);
        for (auto at = std::search(bytes.begin() + kPageHeaderSize, bytes.end(), from.begin(), from.end());
             at != bytes.end(); at = std::search(at + 1, bytes.end(), from.begin(), from.end())) {
            std::copy(to.begin(), to.end(), at);
        }
    }
}

}  // namespace pendrel::testsupport
