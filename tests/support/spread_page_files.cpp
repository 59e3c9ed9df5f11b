/*
 * Maps one run of page numbers onto pages in several files. The two Turns sinks count their turns
 * separately but append to the shared placed_ list, whose index plus firstFreePage_ is the number
 * a caller sees. Writing looks numbers up in that list again, for the page itself and for its
 * links, so a page's targets must be handed out before it is written. finish comes last, because
 * each header page takes the file's final page count.
 */
#include "tests/support/spread_page_files.h"

#include <stdexcept>

#include "tests/support/bytes.h"
#include "tests/support/page_builder.h"
#include "tests/support/page_links.h"

namespace pendrel::testsupport {

// One kind of page (data or text) with its own turn over the files.
class SpreadPageFiles::Turns : public PageSink {
public:
    explicit Turns(SpreadPageFiles& files) : files_(files) {}
    std::uint32_t allocatePage() override {
        files_.handOut(turn_);
        // handOut has just appended the page, so its index is size - 1: with a first free page of
        // 100, the third page handed out, by either sink, is number 102.
        return files_.firstFreePage_ + static_cast<std::uint32_t>(files_.placed_.size() - 1);
    }
    void writePage(std::uint32_t n, const PageBuilder& page) override { files_.write(n, page.bytes()); }
    // Resets only the choice of file; placed_ keeps growing, so numbers are not reused.
    void restart() { turn_ = 0; }

private:
    SpreadPageFiles& files_;
    std::size_t turn_ = 0;
};

SpreadPageFiles::SpreadPageFiles(std::vector<DataFile> files, std::uint32_t firstFreePage)
    : files_(std::move(files)),
      firstFreePage_(firstFreePage),
      dataPages_(std::make_unique<Turns>(*this)),
      textPages_(std::make_unique<Turns>(*this)) {
    // Turn 0 picks the first file and writeHead writes to it, so it has to be the primary. The
    // empty check also keeps handOut from dividing by zero.
    if (files_.empty() || files_.front().fileId != kPrimaryFileId) {
        throw std::invalid_argument("the first file must be the primary file (file id 1)");
    }
    for (const DataFile& file : files_) {
        // Page 0 of a secondary file is its file header page; its pages follow.
        writers_.push_back(std::make_unique<PageFileWriter>(
            file.path, file.fileId == kPrimaryFileId ? firstFreePage : 1));
    }
}

// Defined here because unique_ptr needs the complete Turns type to delete it.
SpreadPageFiles::~SpreadPageFiles() = default;

PageSink& SpreadPageFiles::dataPages() { return *dataPages_; }

PageSink& SpreadPageFiles::textPages() { return *textPages_; }

void SpreadPageFiles::startTable() {
    dataPages_->restart();
    textPages_->restart();
}

PageAddress SpreadPageFiles::handOut(std::size_t& turn) {
    // With three files, turns 0 to 3 pick indexes 0, 1, 2 and 0.
    const std::size_t file = turn++ % files_.size();
    placed_.push_back({files_[file].fileId, writers_[file]->allocatePage()});
    return placed_.back();
}

PageAddress SpreadPageFiles::placeOf(std::uint32_t number) const {
    if (number < firstFreePage_) return {kPrimaryFileId, number};
    const std::size_t index = number - firstFreePage_;
    if (index >= placed_.size()) throw std::out_of_range("page " + std::to_string(number) + " was never handed out");
    return placed_[index];
}

void SpreadPageFiles::write(std::uint32_t number, PageBuffer bytes) {
    const PageAddress at = placeOf(number);
    // The builder stamped the page with its number in the single range; the header must carry the
    // page's place in its file instead.
    storeLE<std::uint32_t>(bytes.data() + page_header::kPageId, at.page);
    storeLE<std::uint16_t>(bytes.data() + page_header::kFileId, at.file);
    relinkPagePointers(bytes, [this](std::uint32_t target) { return placeOf(target); });
    for (std::size_t i = 0; i < files_.size(); ++i) {
        if (files_[i].fileId == at.file) return writers_[i]->writeBytes(at.page, bytes);
    }
}

void SpreadPageFiles::writeHead(std::span<const std::uint8_t> bytes) {
    // A head that ends exactly at the first free page is still allowed.
    if (bytes.size() > std::size_t{firstFreePage_} * kPageSize) {
        throw std::logic_error("the head runs into the pages handed out");
    }
    writers_.front()->writeBytes(0, bytes);
}

std::vector<std::uint64_t> SpreadPageFiles::finish(const BindingGuid& binding) {
    constexpr std::uint16_t kPrimaryFilegroup = 1;
    constexpr std::uint16_t kSecondaryFilegroup = 2;
    std::vector<std::uint64_t> sizes;
    for (std::size_t i = 0; i < files_.size(); ++i) {
        PageFileWriter& writer = *writers_[i];
        const std::uint16_t id = files_[i].fileId;
        writer.writeBytes(0, fileHeaderPage(binding, id, id == kPrimaryFileId ? kPrimaryFilegroup : kSecondaryFilegroup,
                                            writer.pageCount()));
        writer.finish();
        // Widened before multiplying, so files of 4 GB and more do not wrap.
        sizes.push_back(std::uint64_t{writer.pageCount()} * kPageSize);
    }
    return sizes;
}

}  // namespace pendrel::testsupport
