#pragma once
// The owner of a recovery session run without a window: a fixed temporary folder, and
// no one to tell of progress or to ask.

#include <filesystem>
#include <utility>

#include "engine/recovery_session.h"

namespace pendrel::testsupport {

class FolderOwner : public ISessionOwner {
public:
    explicit FolderOwner(std::filesystem::path folder) : folder_(std::move(folder)) {}
    std::intptr_t SendMessage(UserMessage, std::uintptr_t, std::intptr_t) override { return 0; }
    void PostMessage(UserMessage, std::uintptr_t, std::intptr_t) override {}
    std::filesystem::path TemporaryFolder() override { return folder_; }

private:
    std::filesystem::path folder_;
};

}  // namespace pendrel::testsupport
