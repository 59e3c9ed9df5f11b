#pragma once
// Writes a generated database into a primary file and secondary files as its pages are
// made, so that a database of several files far larger than memory can be written.
//
// The writers hand out page numbers of one range, as for a single file; each number is
// given its file and page id when it is handed out. Data pages and text pages take
// turns over the files separately, and every table starts over in the primary file:
// so a table's first data page and first text page, which the catalog names by file
// id 1, lie in the primary, and the pages after them alternate between all the files.
// When a page is written, its own header and every pointer it holds (page links, text
// pointers, in-row roots, text-node entries) are rewritten to name the file and page
// id of their targets. Pages before the primary's first free page keep their ids.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/page_source.h"
#include "tests/support/file_split.h"
#include "tests/support/page_file.h"
#include "tests/support/page_sink.h"

namespace pendrel::testsupport {

class SpreadPageFiles {
public:
    struct DataFile {
        std::uint16_t fileId = 0;
        std::filesystem::path path;
    };

    // Creates the files (the first one is the primary, file id 1); the numbers handed
    // out start at firstFreePage, which the primary keeps for what is written by writeHead.
    SpreadPageFiles(std::vector<DataFile> files, std::uint32_t firstFreePage);
    ~SpreadPageFiles();
    SpreadPageFiles(const SpreadPageFiles&) = delete;
    SpreadPageFiles& operator=(const SpreadPageFiles&) = delete;

    PageSink& dataPages();
    PageSink& textPages();
    // The next data page and the next text page handed out go to the primary file.
    void startTable();
    // Where a page number handed out (or one before the first free page) lies.
    PageAddress placeOf(std::uint32_t number) const;
    // Writes pages 0.. of the primary file as they are (the boot page and the catalog).
    void writeHead(std::span<const std::uint8_t> bytes);
    // Writes each file's header page (secondary files in filegroup 2) and closes the
    // files; gives their sizes in bytes, in the order the files were given.
    std::vector<std::uint64_t> finish(const BindingGuid& binding);

private:
    class Turns;
    PageAddress handOut(std::size_t& turn);
    void write(std::uint32_t number, PageBuffer bytes);

    std::vector<DataFile> files_;
    std::vector<std::unique_ptr<PageFileWriter>> writers_;
    std::uint32_t firstFreePage_;
    std::vector<PageAddress> placed_;  // by number - firstFreePage_
    std::unique_ptr<Turns> dataPages_;
    std::unique_ptr<Turns> textPages_;
};

}  // namespace pendrel::testsupport
