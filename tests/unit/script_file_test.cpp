#include "export/script_file.h"

#include <gtest/gtest.h>

#include "engine/recovery_session.h"
#include "export/log_manager.h"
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
    EXPECT_EQ(AppendScript(session, u"x", dir / "missing-folder" / "a.sql"), 0);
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
    EXPECT_EQ(AppendScript(session, u"INSERT INTO t VALUES (1)", "/dev/full"), kDiskFull);
    EXPECT_EQ(owner.posted, (std::vector<UserMessage>{UM_ABORTPROCESS}));
    EXPECT_FALSE(session.Save().lastFileError.empty());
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

}  // namespace
}  // namespace pendrel
