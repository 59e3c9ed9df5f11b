#pragma once
// The script file a save run appends to, kept open from one append to the next, with
// a buffer in front of it. A save run appends one statement group per row; a system
// call per group cost more than building the group, so groups are gathered and
// written a megabyte at a time, and the file's length is counted, not asked for.
// A full buffer of data-script groups is written on a thread of its own (see
// script_write_queue.h) while the next one fills: at most kWritesInFlight + 1 buffers
// of about kFlushBytes each (plus the longest batch of groups) are held at any time.
// The whole blocks of a data script's buffers go to the disk direct (see
// platform/direct_write.h) where the file system takes it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "export/script_write_queue.h"
#include "platform/descriptor.h"

namespace pendrel {

class ScriptFileCache {
public:
    // Groups are handed to the writing thread once this many bytes wait in the buffer.
    static constexpr std::size_t kFlushBytes = 1 << 20;
    // Buffers handed over and not yet written, at most: the save fills the next one
    // while the kernel takes these, and a write that takes longer than its share does
    // not hold the save up at once.
    static constexpr std::size_t kWritesInFlight = 2;

    ScriptFileCache();
    ~ScriptFileCache();
    ScriptFileCache(const ScriptFileCache&) = delete;
    ScriptFileCache& operator=(const ScriptFileCache&) = delete;

    // Puts one whole statement group (text as UTF-16LE, holding `rows` rows) behind
    // what waits for path; a new (empty) file first gets FF FE 20 00 when markNewFile
    // is set. A group for another file than the waiting ones first hands those to the
    // writing thread, which writes them and closes their file. Returns the length path
    // has once everything waiting is written, or -1 with the failure set (the text is
    // then not kept). A write made on the writing thread that failed is reported by
    // the next call that waits for it (an Append that hands over a buffer, Flush or
    // Close), which then drops what waits.
    // With checkFile the file is looked at on disk first (its length, whether it was
    // removed), as for an append that stands alone; otherwise its length is counted.
    std::int64_t Append(const std::filesystem::path& path, std::u16string_view text, bool markNewFile,
                        std::uint64_t rows, bool checkFile, FileFailure& failure) {
        return Append(path, std::span<const std::u16string_view>(&text, 1), markNewFile, rows, checkFile, failure);
    }
    // The same for a group given in parts, put one after the other with no text of their
    // own. `companions` are the files the group loads (bulk files): should the group not
    // reach the file, they are removed, on whichever call or thread finds that out.
    std::int64_t Append(const std::filesystem::path& path, std::span<const std::u16string_view> parts,
                        bool markNewFile, std::uint64_t rows, bool checkFile, FileFailure& failure,
                        std::span<const std::filesystem::path> companions = {});
    // Puts whole groups of one row each behind what waits for path, as Append does with
    // markNewFile: `text` holds them one after the other from offset `from`, and ends[g]
    // is where group g ends in it. Takes them up to and including the first after which the file is
    // longer than `until` bytes (all of them when none is); `taken` receives how many.
    // Returns the length path then has, or -1 with the failure set (the groups not yet
    // handed to the writing thread are dropped; those handed over count once written).
    // `companions` go with the first group, as with Append.
    std::int64_t AppendGroups(const std::filesystem::path& path, std::u16string_view text, std::size_t from,
                              std::span<const std::size_t> ends, std::int64_t until, std::size_t& taken,
                              FileFailure& failure, std::span<const std::filesystem::path> companions = {});
    // Writes out what waits, after the write in flight. When the write fails the file
    // is cut back to the end of its last whole group; the groups before count as
    // written, the rest is dropped.
    bool Flush(FileFailure& failure);
    // Writes out what waits and closes the file; the first failure is returned,
    // nothing (error 0) otherwise.
    FileFailure Close();

    // Rows of the groups known to have reached the file, since the cache was made;
    // after Flush or Close, every row appended.
    std::uint64_t RowsWritten() const { return rowsWritten_; }

    // Whether full buffers may bypass the page cache; on unless PENDREL_DIRECT_WRITES
    // is 0. Off, or refused by the file system, every byte goes through the page cache.
    void SetDirectWrites(bool on) { directWrites_ = on; }

private:
    bool Use(const std::filesystem::path& path, bool checkFile, FileFailure& failure);
    // Room for a buffer's worth of groups, kept from buffer to buffer.
    void ReserveBuffer();
    // FF FE 20 00 at the start of a new (empty) file.
    void MarkNewFile();
    // Waits for the writes in flight, oldest first, until no more than leaveInFlight are,
    // and takes their rows; on a failure waits for all, drops what waits and closes the
    // current file, whose length is then read again when next used.
    bool Collect(FileFailure& failure, std::size_t leaveInFlight = 0);
    // Hands what waits to the writing thread, closing the file after it with closeAfter.
    bool HandOver(bool closeAfter, FileFailure& failure);
    // The write about to be made from the buffer, of the bytes from the file's counted length.
    ScriptWrite MakeWrite(bool closeAfter);
    // Moves the bytes after the write's last whole block, and the groups ending in them,
    // to the start of the next buffer.
    void CarryUnalignedEnd(ScriptWrite& write);
    // Counts the bytes and groups of a write as the file's.
    void Counted(const ScriptWrite& write);
    void TakeBackBuffer(DirectWriteBytes buffer);
    // Removes the files made here and opened after `failed`, whose writes were passed over.
    void RemoveFilesMadeAfter(const std::filesystem::path& failed);
    void ForgetOpenedBefore();
    // Ends a group put into the buffer at `end`, with the files it loads.
    void EndGroup(std::size_t end, std::uint64_t rows, std::span<const std::filesystem::path> companions);
    // Drops what waits in the buffer, removing the files its groups load.
    void DropBuffer();

    std::filesystem::path path_;
    std::shared_ptr<Descriptor> file_;
    bool regular_ = false;         // a regular file, which can be cut back (not a device)
    bool directSuits_ = false;     // on a local disk's file system (see DirectWritesSuit)
    std::int64_t fileLength_ = 0;   // bytes in the file and handed over to be, without the buffer
    std::int64_t wholeLength_ = 0;  // the same up to the end of the last whole group
    DirectWriteBytes buffer_;
    std::vector<ScriptGroupEnd> groups_;
    std::vector<std::filesystem::path> companions_;  // the files the buffer's groups load
    // The room of buffers written, for the next ones: a buffer is not made anew per write,
    // with its first-touch page faults, nor do freed buffers scatter the heap.
    std::vector<DirectWriteBytes> spares_;
    bool directWrites_;
    std::uint64_t rowsWritten_ = 0;
    std::unique_ptr<ScriptWriteQueue> queue_;  // made at the first hand-over
    struct OpenedFile {
        std::filesystem::path path;
        bool made;  // created by this open
    };
    // The files opened since no write was last in flight, in order, the current one last.
    std::vector<OpenedFile> opened_;
};

}  // namespace pendrel
