#include "export/script_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

#include "engine/recovery_session.h"
#include "file_size_limit.h"
#include "export/log_manager.h"
#include "export/script_file_cache.h"
#include "export_harness.h"
#include "platform/descriptor.h"
#include "platform/direct_write.h"
#include "scratch_dir.h"

namespace pendrel {
namespace {

class PostRecorder : public ISessionOwner {
public:
    std::intptr_t SendMessage(UserMessage, std::uintptr_t, std::intptr_t) override { return 0; }
    void PostMessage(UserMessage message, std::uintptr_t, std::intptr_t) override { posted.push_back(message); }
    std::filesystem::path TemporaryFolder() override { return {}; }
    std::vector<UserMessage> posted;
};

TEST(ScriptFile, NewFilesAreMarkedOnceAndTextIsUtf16) {
    test::ScratchDir dir;
    CVantorSQLParser session;
    const auto path = dir / "Schema.sql";
    EXPECT_EQ(AppendScript(session, u"GO", path), 8);
    EXPECT_EQ(AppendScript(session, u"\u00e9", path), 10);
    EXPECT_EQ(test::ReadAll(path), (std::vector<std::uint8_t>{0xFF, 0xFE, 0x20, 0x00, 'G', 0, 'O', 0, 0xE9, 0}));
}

// The file stays open between appends; every append still sees the file as it is now.
TEST(ScriptFile, AppendsFollowTheFileOnDiskBetweenCalls) {
    test::ScratchDir dir;
    CVantorSQLParser session;
    const auto a = dir / "Data0.sql";
    const auto b = dir / "Data1.sql";
    EXPECT_EQ(AppendScript(session, u"A", a), 6);
    EXPECT_EQ(AppendScript(session, u"B", b), 6);
    EXPECT_EQ(AppendScript(session, u"C", a), 8);  // back to the first file: appended, no second mark
    std::filesystem::remove(a);
    EXPECT_EQ(AppendScript(session, u"D", a), 6);  // a removed file is created anew, with its mark
    std::filesystem::resize_file(a, 4);
    EXPECT_EQ(AppendScript(session, u"E", a), 6);  // the length is the file's, not a count kept aside
    EXPECT_EQ(test::ReadAll(a), (std::vector<std::uint8_t>{0xFF, 0xFE, 0x20, 0x00, 'E', 0}));
    EXPECT_EQ(test::ReadAll(b), (std::vector<std::uint8_t>{0xFF, 0xFE, 0x20, 0x00, 'B', 0}));
}

TEST(ScriptFile, FullDiskReportsAndAsksToStop) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this machine";
    CVantorSQLParser session;
    PostRecorder owner;
    session.owner = &owner;
    EXPECT_EQ(AppendScript(session, u"INSERT INTO t VALUES (1)", "/dev/full"), kOutputFailed);
    EXPECT_EQ(owner.posted, (std::vector<UserMessage>{UM_ABORTPROCESS}));
    EXPECT_EQ(session.Save().lastFileError, "cannot write /dev/full: No space left on device");
}

// A script that cannot be opened is an error like a full disk: recorded with its path
// and reason, and the owner asked to stop; it used to give 0 and no trace.
TEST(ScriptFile, AFileThatCannotBeOpenedIsAnErrorAndAsksToStop) {
    test::ScratchDir dir;
    std::filesystem::create_directories(dir / "folder-named-like-a-script.sql");
    std::ofstream(dir / "a-file") << "x";
    const struct {
        std::filesystem::path path;
        std::string reason;
    } cases[] = {
        {dir / "missing-folder" / "a.sql", "No such file or directory"},
        {dir / "folder-named-like-a-script.sql", "Is a directory"},
        {dir / "a-file" / "a.sql", "Not a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        CVantorSQLParser session;
        PostRecorder owner;
        session.owner = &owner;
        EXPECT_EQ(AppendScript(session, u"x", c.path), kOutputFailed);
        EXPECT_EQ(owner.posted, (std::vector<UserMessage>{UM_ABORTPROCESS}));
        EXPECT_EQ(session.Save().lastFileError, "cannot open " + c.path.string() + ": " + c.reason);
        EXPECT_EQ(session.Save().outputErrors, std::vector<std::string>{session.Save().lastFileError});
    }
}

// A read-only folder, as the system gives it to a user who may not write there.
// Root writes anyway, so the test runs as an ordinary user only.
TEST(ScriptFile, AReadOnlyFolderIsAnError) {
    if (::geteuid() == 0) GTEST_SKIP() << "running as root: a read-only folder is still writable";
    test::ScratchDir dir;
    const auto folder = dir / "read-only";
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    CVantorSQLParser session;
    EXPECT_EQ(AppendScript(session, u"x", folder / "Schema.sql"), kOutputFailed);
    EXPECT_EQ(session.Save().lastFileError, "cannot open " + (folder / "Schema.sql").string() + ": Permission denied");
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
}

// Fails every write with the errno of the test.
int gFailWritesWith = 0;
int FailEveryWrite(int, std::size_t) { return gFailWritesWith; }

class WriteFault {
public:
    explicit WriteFault(int error) {
        gFailWritesWith = error;
        SetWriteFaultHook(&FailEveryWrite);
    }
    ~WriteFault() { SetWriteFaultHook(nullptr); }
    WriteFault(const WriteFault&) = delete;
    WriteFault& operator=(const WriteFault&) = delete;
};

// A write that fails for another reason than a full disk (an I/O error) is undone and
// stops the run just the same; the file keeps what it held before.
TEST(ScriptFile, AFailedWriteIsUndoneAndAsksToStop) {
    test::ScratchDir dir;
    CVantorSQLParser session;
    PostRecorder owner;
    session.owner = &owner;
    const auto path = dir / "Data0.sql";
    ASSERT_EQ(AppendScript(session, u"A", path), 6);
    {
        WriteFault fault(EIO);
        EXPECT_EQ(AppendScript(session, u"BBBB", path), kOutputFailed);
    }
    EXPECT_EQ(test::ReadAll(path), (std::vector<std::uint8_t>{0xFF, 0xFE, 0x20, 0x00, 'A', 0}));
    EXPECT_EQ(owner.posted, (std::vector<UserMessage>{UM_ABORTPROCESS}));
    EXPECT_EQ(session.Save().lastFileError, "cannot write " + path.string() + ": Input/output error");
    EXPECT_EQ(AppendScript(session, u"C", path), 8);
}

// Statement groups wait in the buffer: the file and the row count change only when
// they are written, and the lengths returned are those the file has afterwards.
TEST(ScriptFile, StatementGroupsCountOnceWritten) {
    test::ScratchDir dir;
    CVantorSQLParser session;
    const auto path = dir / "Data0.sql";
    EXPECT_EQ(AppendStatementGroup(session, u"AB", path, 1), 8);
    EXPECT_EQ(AppendStatementGroup(session, u"C", path, 2), 10);
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    EXPECT_EQ(session.ScriptFiles().RowsWritten(), 0u);
    // A standalone append to another file writes the waiting groups first.
    EXPECT_EQ(AppendScript(session, u"S", dir / "Schema.sql"), 6);
    EXPECT_EQ(session.ScriptFiles().RowsWritten(), 3u);
    EXPECT_EQ(test::ReadAll(path), (std::vector<std::uint8_t>{0xFF, 0xFE, 0x20, 0x00, 'A', 0, 'B', 0, 'C', 0}));
    // Back to the data script: appended after what it holds, counted once flushed.
    EXPECT_EQ(AppendStatementGroup(session, u"D", path, 1), 12);
    EXPECT_TRUE(FlushStatementGroups(session));
    EXPECT_EQ(session.ScriptFiles().RowsWritten(), 4u);
    EXPECT_EQ(std::filesystem::file_size(path), 12u);
}

// A disk that fills up in the middle of a flush: the groups that reached the file
// whole stay and count, the part of the next one is cut off, and the run is stopped.
TEST(ScriptFile, AFlushThatFailsMidwayKeepsTheWholeGroupsBeforeIt) {
    test::ScratchDir dir;
    CVantorSQLParser session;
    PostRecorder owner;
    session.owner = &owner;
    const auto path = dir / "Data0.sql";
    const std::u16string group(50, u'g');  // 100 bytes
    for (int k = 0; k < 5; ++k) ASSERT_EQ(AppendStatementGroup(session, group, path, 1), 4 + 100 * (k + 1));
    {
        test::FileSizeLimit limit(4 + 250);  // the mark, two groups and half the third
        EXPECT_FALSE(FlushStatementGroups(session));
    }
    EXPECT_EQ(std::filesystem::file_size(path), 4u + 200u);
    EXPECT_EQ(session.ScriptFiles().RowsWritten(), 2u);
    EXPECT_EQ(owner.posted, (std::vector<UserMessage>{UM_ABORTPROCESS}));
    EXPECT_EQ(session.Save().lastFileError, "cannot write " + path.string() + ": File too large");
    // The file goes on from its cut end.
    EXPECT_EQ(AppendStatementGroup(session, u"x", path, 1), 4 + 200 + 2);
    EXPECT_TRUE(FlushStatementGroups(session));
    EXPECT_EQ(session.ScriptFiles().RowsWritten(), 3u);
}

// A full buffer is written on the writing thread while the next one fills. A disk
// that fills up in the middle of such a write is reported by the next call that waits
// for it; the file ends on its last whole group, only the groups in it count, and
// what waited behind the failed write is dropped. A direct write cut short of a block
// by the limit is refused by the kernel, and its bytes go through the page cache,
// which writes up to the limit: the result is the same either way.
TEST(ScriptFile, AWriteOnTheWritingThreadThatFailsMidwayKeepsTheWholeGroupsBeforeIt) {
    for (const bool direct : {true, false}) {
        SCOPED_TRACE(direct ? "direct writes" : "through the page cache");
        test::ScratchDir dir;
        CVantorSQLParser session;
        session.ScriptFiles().SetDirectWrites(direct);
        PostRecorder owner;
        session.owner = &owner;
        const auto path = dir / "Data0.sql";
        const std::u16string group(50, u'g');  // 100 bytes
        constexpr std::uint64_t kFirstBuffer = (ScriptFileCache::kFlushBytes - 4 + 99) / 100;  // groups, after the mark
        constexpr std::uint64_t kKept = kFirstBuffer + 3;
        int failures = 0;
        std::uint64_t appended = 0;
        {
            test::FileSizeLimit limit(4 + 100 * kKept + 50);  // the first buffer and 3.5 groups of the second
            while (appended < 3 * kFirstBuffer) {
                const std::int64_t length = AppendStatementGroup(session, group, path, 1);
                if (length == kOutputFailed) {
                    ++failures;
                    break;
                }
                ASSERT_EQ(length, static_cast<std::int64_t>(4 + 100 * ++appended));
            }
            if (!FlushStatementGroups(session)) ++failures;
        }
        EXPECT_EQ(failures, 1);
        EXPECT_GT(appended, 2 * kFirstBuffer);  // the second buffer was handed over and failed
        EXPECT_EQ(std::filesystem::file_size(path), 4 + 100 * kKept);
        EXPECT_EQ(session.ScriptFiles().RowsWritten(), kKept);
        EXPECT_EQ(owner.posted, (std::vector<UserMessage>{UM_ABORTPROCESS}));
        EXPECT_EQ(session.Save().lastFileError, "cannot write " + path.string() + ": File too large");
        // The file goes on from its cut end.
        EXPECT_EQ(AppendStatementGroup(session, u"x", path, 1), static_cast<std::int64_t>(4 + 100 * kKept + 2));
        EXPECT_TRUE(FlushStatementGroups(session));
        EXPECT_EQ(session.ScriptFiles().RowsWritten(), kKept + 1);
    }
}

// Whether the file system of a scratch folder takes direct writes (tmpfs, for one, may not).
bool TakesDirectWrites(const test::ScratchDir& dir) {
    const Descriptor probe(::open((dir / "probe").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    return probe.get() >= 0 && DirectWritesSuit(probe.get()) && SetDirectWrites(probe.get(), true);
}

// A full buffer bypasses the page cache in whole blocks, and the group it ends inside
// goes on in the next buffer. Groups of every length around a block, one longer than
// several buffers, and files that end anywhere give the same files, byte for byte, and
// the same count as through the page cache.
TEST(ScriptFile, DirectWritesGiveTheSameFiles) {
    test::ScratchDir dir;
    if (!TakesDirectWrites(dir)) GTEST_SKIP() << "the scratch folder's file system takes no direct writes";
    constexpr std::size_t kLengths[] = {1, 2047, 2048, 2049, 4095, 300001};  // units
    for (const bool direct : {true, false}) {
        SCOPED_TRACE(direct ? "direct writes" : "through the page cache");
        CVantorSQLParser session;
        session.ScriptFiles().SetDirectWrites(direct);
        const auto folder = dir / (direct ? "direct" : "cached");
        std::filesystem::create_directories(folder);
        std::vector<std::uint8_t> expected[3];
        std::uint64_t rows = 0;
        for (int file = 0; file < 3; ++file) {
            const auto path = folder / ("Data" + std::to_string(file) + ".sql");
            expected[file] = {0xFF, 0xFE, 0x20, 0x00};
            // About 3, 1.5 and 6 buffers: the last holds a group of 2.5 buffers.
            const int groups = file == 1 ? 30 : 60;
            for (int g = 0; g < groups; ++g) {
                const std::size_t length = file == 2 && g == 7 ? 5 * ScriptFileCache::kFlushBytes / 4 : kLengths[g % 6];
                std::u16string text(length, static_cast<char16_t>(u'a' + g % 26));
                text.back() = static_cast<char16_t>(u'0' + file);
                ASSERT_GT(AppendStatementGroup(session, text, path, 1), 0);
                ++rows;
                for (char16_t c : text) expected[file].insert(expected[file].end(), {static_cast<std::uint8_t>(c), 0});
            }
        }
        EXPECT_TRUE(FlushStatementGroups(session));
        EXPECT_EQ(session.ScriptFiles().RowsWritten(), rows);
        for (int file = 0; file < 3; ++file) {
            EXPECT_EQ(test::ReadAll(folder / ("Data" + std::to_string(file) + ".sql")), expected[file]) << file;
        }
    }
}

// Fails the second write into Data0.sql, before any byte of it is written.
int gData0Writes = 0;
int FailSecondData0Write(int fd, std::size_t) {
    return test::FileNameOf(fd) == "Data0.sql" && ++gData0Writes == 2 ? ENOSPC : 0;
}

// A disk that fills up at the write after a direct one: that one ended inside a group,
// which is cut off with the rest, so the file ends on the last group wholly before it
// and only those groups count. Through the page cache the first write ends on a group.
TEST(ScriptFile, AFullDiskAfterADirectWriteCutsOffTheGroupItEndedInside) {
    test::ScratchDir dir;
    if (!TakesDirectWrites(dir)) GTEST_SKIP() << "the scratch folder's file system takes no direct writes";
    const std::u16string group(50, u'g');  // 100 bytes
    constexpr std::uint64_t kFirstBuffer = (ScriptFileCache::kFlushBytes - 4 + 99) / 100;  // groups, after the mark
    constexpr std::uint64_t kWholeBlocks = (4 + 100 * kFirstBuffer) / 4096 * 4096;
    for (const bool direct : {true, false}) {
        SCOPED_TRACE(direct ? "direct writes" : "through the page cache");
        const std::uint64_t kept = direct ? (kWholeBlocks - 4) / 100 : kFirstBuffer;
        ASSERT_LT(4 + 100 * kept, kWholeBlocks + (direct ? 0 : 100));
        CVantorSQLParser session;
        session.ScriptFiles().SetDirectWrites(direct);
        const auto path = dir / (direct ? "direct" : "cached") / "Data0.sql";
        std::filesystem::create_directories(path.parent_path());
        gData0Writes = 0;
        SetWriteFaultHook(&FailSecondData0Write);
        bool failed = false;
        for (std::uint64_t appended = 0; appended < 3 * kFirstBuffer && !failed; ++appended) {
            failed = AppendStatementGroup(session, group, path, 1) == kOutputFailed;
        }
        if (!failed) failed = !FlushStatementGroups(session);
        SetWriteFaultHook(nullptr);
        EXPECT_TRUE(failed);
        EXPECT_EQ(std::filesystem::file_size(path), 4 + 100 * kept);
        EXPECT_EQ(session.ScriptFiles().RowsWritten(), kept);
        EXPECT_EQ(session.Save().lastFileError, "cannot write " + path.string() + ": No space left on device");
        EXPECT_EQ(AppendStatementGroup(session, u"x", path, 1), static_cast<std::int64_t>(4 + 100 * kept + 2));
        EXPECT_TRUE(FlushStatementGroups(session));
        EXPECT_EQ(session.ScriptFiles().RowsWritten(), kept + 1);
    }
}

// The files a group loads are removed when the group does not reach the script: by the
// write that fails (a group a direct write ended inside went on to the next write with its
// files), and by the call that finds the failure out, for the groups waiting behind it.
TEST(ScriptFile, TheFilesAGroupLoadsGoWhenTheGroupDoesNotReachTheScript) {
    test::ScratchDir probe;
    const bool directTaken = TakesDirectWrites(probe);
    const std::u16string group(50, u'g');  // 100 bytes
    constexpr std::uint64_t kFirstBuffer = (ScriptFileCache::kFlushBytes - 4 + 99) / 100;  // groups, after the mark
    for (const bool direct : {true, false}) {
        if (direct && !directTaken) continue;
        SCOPED_TRACE(direct ? "direct writes" : "through the page cache");
        test::ScratchDir dir;
        const auto path = dir / "Data0.sql";
        const std::filesystem::path written = dir / "written", ended = dir / "ended", waiting = dir / "waiting";
        for (const auto& file : {written, ended, waiting}) test::WriteAll(file, {1});
        CVantorSQLParser session;
        session.ScriptFiles().SetDirectWrites(direct);
        const std::u16string_view parts[] = {group};
        gData0Writes = 0;
        SetWriteFaultHook(&FailSecondData0Write);
        bool failed = false;
        // The last group of the first buffer is the one its whole blocks end inside; the
        // second buffer's write fails; the last group waits in the buffer.
        for (std::uint64_t k = 1; k <= 2 * kFirstBuffer + 5 && !failed; ++k) {
            const std::filesystem::path* loads = k == 1 ? &written : k == kFirstBuffer ? &ended : nullptr;
            failed = AppendStatementGroup(session, parts, path, 1,
                                          loads ? std::span(loads, 1) : std::span<const std::filesystem::path>()) ==
                     kOutputFailed;
        }
        ASSERT_FALSE(failed);
        EXPECT_EQ(AppendStatementGroup(session, parts, path, 1, std::span(&waiting, 1)) == kOutputFailed, false);
        EXPECT_FALSE(FlushStatementGroups(session));
        SetWriteFaultHook(nullptr);
        EXPECT_TRUE(std::filesystem::exists(written));
        EXPECT_EQ(std::filesystem::exists(ended), !direct);
        EXPECT_FALSE(std::filesystem::exists(waiting));
        EXPECT_EQ(session.ScriptFiles().RowsWritten(), direct ? kFirstBuffer - 1 : kFirstBuffer);
    }
}

// Fails every write into Data0.sql, before any byte of it is written.
int FailData0Writes(int fd, std::size_t) { return test::FileNameOf(fd) == "Data0.sql" ? ENOSPC : 0; }

// The next data script is opened while the writes of the one before are still being
// made. When one of those fails, the next script gets none of its rows: a script made
// for it is removed, and a file that was there before is never touched (it is opened
// only once every write is made).
TEST(ScriptFile, AFailedWriteRemovesOnlyTheNextScriptItMade) {
    const std::u16string big(ScriptFileCache::kFlushBytes / 2 + 1, u'b');  // one buffer
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "the next script was there" : "the next script is made");
        test::ScratchDir dir;
        const auto next = dir / "Data1.sql";
        if (existing) test::WriteAll(next, {1, 2, 3});
        CVantorSQLParser session;
        SetWriteFaultHook(&FailData0Writes);
        ASSERT_GT(AppendStatementGroup(session, big, dir / "Data0.sql", 1), 0);
        const bool appended = AppendStatementGroup(session, u"n", next, 1) != kOutputFailed;
        const bool flushed = appended && FlushStatementGroups(session);
        SetWriteFaultHook(nullptr);
        EXPECT_FALSE(flushed);
        EXPECT_EQ(session.ScriptFiles().RowsWritten(), 0u);
        EXPECT_EQ(session.Save().lastFileError, "cannot write " + (dir / "Data0.sql").string() + ": No space left on device");
        EXPECT_EQ(std::filesystem::file_size(dir / "Data0.sql"), 0u);
        if (existing) {
            EXPECT_EQ(test::ReadAll(next), (std::vector<std::uint8_t>{1, 2, 3}));
        } else {
            EXPECT_FALSE(std::filesystem::exists(next));
        }
    }
}

// Groups for the next file hand the waiting ones to the writing thread, which writes
// and closes their file: every file holds exactly its own groups, in order.
TEST(ScriptFile, GroupsOfSuccessiveFilesReachTheirOwnFilesInOrder) {
    test::ScratchDir dir;
    CVantorSQLParser session;
    const std::u16string big(ScriptFileCache::kFlushBytes / 2 + 1, u'b');  // a buffer is full after two
    std::vector<std::uint8_t> expected[3];
    for (int file = 0; file < 3; ++file) {
        const auto path = dir / ("Data" + std::to_string(file) + ".sql");
        expected[file] = {0xFF, 0xFE, 0x20, 0x00};
        for (int k = 0; k < 3; ++k) {
            const std::u16string text = big + static_cast<char16_t>(u'0' + 3 * file + k);
            ASSERT_GT(AppendStatementGroup(session, text, path, 1), 0);
            for (char16_t c : text) expected[file].insert(expected[file].end(), {static_cast<std::uint8_t>(c), 0});
        }
    }
    EXPECT_TRUE(FlushStatementGroups(session));
    EXPECT_EQ(session.ScriptFiles().RowsWritten(), 9u);
    for (int file = 0; file < 3; ++file) {
        EXPECT_EQ(test::ReadAll(dir / ("Data" + std::to_string(file) + ".sql")), expected[file]) << file;
    }
}

TEST(ErrorLog, LinesAreObjectColonTwoBlanksMessageCrLf) {
    test::ScratchDir dir;
    CLogManager log(dir / "ErrorLog.txt");
    log.Log(u"dbo.Orders", u"No column is present there in the table.");
    log.LogLine(u"Process aborted.");
    log.Log(u"dbo.\u00c5r\u4e2d", u"x");
    const auto bytes = test::ReadAll(dir / "ErrorLog.txt");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              "dbo.Orders:  No column is present there in the table.\r\nProcess aborted.\r\n"
              "dbo.\xC5r\\u4E2D:  x\r\n");
}

// A line the log cannot take is counted with the reason, never dropped unseen.
TEST(ErrorLog, LinesThatCannotBeWrittenAreCounted) {
    test::ScratchDir dir;
    LogWriteFailures failures;
    const CLogManager missing(dir / "missing-folder" / "ErrorLog.txt", &failures);
    EXPECT_FALSE(missing.Log(u"dbo.A", u"x"));
    EXPECT_FALSE(missing.LogLine(u"Process aborted."));
    EXPECT_EQ(failures.lostLines, 2u);
    EXPECT_EQ(failures.lastError, (dir / "missing-folder" / "ErrorLog.txt").string() + ": No such file or directory");
    const CLogManager full(dir / "ErrorLog.txt", &failures);
    {
        WriteFault fault(ENOSPC);
        EXPECT_FALSE(full.LogLine(u"y"));
    }
    EXPECT_EQ(failures.lostLines, 3u);
    EXPECT_TRUE(full.LogLine(u"z"));
    EXPECT_EQ(failures.lostLines, 3u);
}

// The log of a run is kept beside the scripts; on a full disk no empty or partial
// ErrorLog.txt is left there, and the log moves beside the temporary folder, where
// the report then points.
TEST(ErrorLog, KeptBesideTheScriptsOrWhereTheReportSays) {
    test::ScratchDir dir;
    std::filesystem::create_directories(dir / "temp" / "run");
    std::filesystem::create_directories(dir / "out");
    const auto log = dir / "temp" / "run" / "ErrorLog.txt";
    CLogManager(log).LogLine(u"dbo.A:  No space left on device");
    const std::vector<std::uint8_t> content = test::ReadAll(log);

    std::string error;
    const auto kept = KeepErrorLog(log, dir / "out", dir / "temp", error);
    ASSERT_TRUE(kept.has_value()) << error;
    EXPECT_EQ(*kept, dir / "out" / "ErrorLog.txt");
    EXPECT_EQ(test::ReadAll(*kept), content);

    std::filesystem::create_directories(dir / "full");
    std::optional<std::filesystem::path> moved;
    {
        WriteFault fault(ENOSPC);
        moved = KeepErrorLog(log, dir / "full", dir / "temp", error);
    }
    ASSERT_TRUE(moved.has_value()) << error;
    EXPECT_NE(error.find("cannot write " + (dir / "full" / "ErrorLog.txt").string() + ": No space left on device"),
              std::string::npos)
        << error;
    EXPECT_FALSE(std::filesystem::exists(dir / "full" / "ErrorLog.txt"));
    EXPECT_EQ(moved->parent_path(), dir / "temp");
    EXPECT_EQ(test::ReadAll(*moved), content);
    EXPECT_FALSE(std::filesystem::exists(log));
}

}  // namespace
}  // namespace pendrel
