#pragma once
// Running a recovery session on a corpus file from a test.

#include <filesystem>
#include <string>

#include "cli_runner.h"
#include "engine/recovery_session.h"

namespace pendrel::testing {

// The layout to recover a corpus file with (see ManualVersionOption).
SqlVersion CorpusVersion(int versionNumber);

// Gives the session a fresh temporary folder and removes it afterwards.
class TempOwner : public ISessionOwner {
public:
    TempOwner();
    ~TempOwner() override;
    TempOwner(const TempOwner&) = delete;
    TempOwner& operator=(const TempOwner&) = delete;

    std::intptr_t SendMessage(UserMessage, std::uintptr_t, std::intptr_t) override { return 0; }
    void PostMessage(UserMessage, std::uintptr_t, std::intptr_t) override {}
    std::filesystem::path TemporaryFolder() override { return folder_; }

private:
    std::filesystem::path folder_;
};

}  // namespace pendrel::testing
