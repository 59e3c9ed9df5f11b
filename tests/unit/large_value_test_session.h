#pragma once
// A recovery session over a data file made by the test-support writer, with a
// temporary folder for the scratch files of large values.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/recovery_session.h"
#include "scratch_dir.h"
#include "tests/support/mdf_builder.h"

namespace pendrel::test {

class LargeValueSession : public ISessionOwner {
public:
    explicit LargeValueSession(const testsupport::MdfBuilder& mdf, SqlVersion version = SqlVersion::Sql2008) {
        const std::filesystem::path file = dir_ / "data.mdf";
        mdf.writeTo(file);
        session.version = version;
        session.owner = this;
        EXPECT_TRUE(session.SourceFile().Open(file, CFile64::OpenMode::SourceReadOnly));
    }

    std::intptr_t SendMessage(UserMessage, std::uintptr_t, std::intptr_t) override { return 0; }
    void PostMessage(UserMessage, std::uintptr_t, std::intptr_t) override {}
    std::filesystem::path TemporaryFolder() override { return dir_ / "temp"; }

    std::filesystem::path ScratchFolder() { return TemporaryFolder() / "HOLMARSQL"; }
    // The files of the scratch folder.
    std::vector<std::filesystem::path> ScratchFiles() {
        std::vector<std::filesystem::path> files;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(ScratchFolder(), ignored)) {
            files.push_back(entry.path());
        }
        return files;
    }

private:
    ScratchDir dir_;  // before the session, so that it outlives the open source file's use

public:
    CVantorSQLParser session;
};

}  // namespace pendrel::test
