#include "engine/row_file.h"

#include <array>

#include "engine/le.h"

namespace pendrel {

bool CRowFile::OpenForRead(const std::filesystem::path& path) {
    if (!Open(path, OpenMode::ReadExisting)) return false;
    size_ = Size();
    return true;
}

bool CRowFile::OpenForAppend(const std::filesystem::path& path) {
    path_ = path;
    if (!Open(path, OpenMode::AppendCreate)) return false;
    size_ = Size();
    // Rows continue at the end of what the file already holds.
    writeEnd_ = size_;
    return true;
}

void CRowFile::BeginRow() {
    fieldsInRow_ = 0;
    rowStart_ = writeEnd_;
    rowIndex_.push_back(RowIndexEntry{writeEnd_, 0, 0});
    rowOpen_ = true;
}

void CRowFile::WriteField(std::span<const std::uint8_t> bytes, std::int32_t inFile, std::uint8_t placeholder,
                          bool isNull) {
    ++fieldsInRow_;
    std::array<std::uint8_t, kFieldHeaderSize> header{};
    storeLE<std::uint32_t>(header.data(), static_cast<std::uint32_t>(bytes.size()));
    storeLE<std::int32_t>(header.data() + 4, inFile);
    header[8] = placeholder;
    header[9] = isNull ? 1 : 0;
    SeekToEnd();
    Write(kFieldHeaderSize, header.data());
    if (!bytes.empty()) Write(static_cast<std::uint32_t>(bytes.size()), bytes.data());
    writeEnd_ = Size();
}

void CRowFile::EndRow() {
    if (!rowOpen_) return;
    RowIndexEntry& entry = rowIndex_.back();
    entry.length = static_cast<std::int32_t>(writeEnd_ - rowStart_);
    entry.fieldCount = fieldsInRow_;
    rowStart_ = writeEnd_;
    rowOpen_ = false;
}

std::optional<ITEM> CRowFile::ReadField(std::int64_t& cursor, std::int64_t rowLength) {
    if (cursor > rowLength) return std::nullopt;
    const auto noteFailure = [this] {
        if (!LastErrorText().empty()) errorText_ = LastErrorText();
    };

    std::array<std::uint8_t, kFieldHeaderSize> header{};
    const std::uint32_t got = Read(kFieldHeaderSize, header.data());
    cursor += got;
    if (got < kFieldHeaderSize) {
        noteFailure();
        return std::nullopt;
    }
    const std::uint32_t length = loadLE<std::uint32_t>(header.data());
    ITEM item;
    item.inFile = loadLE<std::int32_t>(header.data() + 4);
    item.placeholder = header[8];
    item.isNull = header[9] != 0;

    // A length beyond the end of the file is a short read: consume what is left
    // without allocating for the claimed length.
    const std::uint64_t fileSize = Size();
    const std::uint64_t left = fileSize > Position() ? fileSize - Position() : 0;
    if (length > left) {
        cursor += static_cast<std::int64_t>(left);
        Seek(fileSize);
        return std::nullopt;
    }
    item.data.resize(length);
    if (length > 0) {
        const std::uint32_t read = Read(length, item.data.data());
        cursor += read;
        if (read < length) {
            noteFailure();
            return std::nullopt;
        }
    }
    return item;
}

}  // namespace pendrel
