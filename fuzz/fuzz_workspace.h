#pragma once
// The fuzz targets' scratch space: one temporary folder per fuzzing process,
// emptied after every input, removed when the process ends. It also stands in
// for the window that owns a recovery session.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string_view>

#include "engine/session_owner.h"

namespace pendrel::fuzz {

class FuzzWorkspace : public ISessionOwner {
public:
    // The process's workspace, made on first use.
    static FuzzWorkspace& Get();

    FuzzWorkspace(const FuzzWorkspace&) = delete;
    FuzzWorkspace& operator=(const FuzzWorkspace&) = delete;
    ~FuzzWorkspace() override;

    std::intptr_t SendMessage(UserMessage, std::uintptr_t, std::intptr_t) override { return 0; }
    void PostMessage(UserMessage, std::uintptr_t, std::intptr_t) override {}
    // The session's temporary folder (scratch files, column layout files, error log).
    std::filesystem::path TemporaryFolder() override { return root_ / "temp"; }

    const std::filesystem::path& Root() const { return root_; }
    // Writes the bytes to a file of the workspace and returns its path.
    std::filesystem::path WriteFile(std::string_view name, std::span<const std::uint8_t> bytes);
    // Removes everything the last input left in the workspace.
    void Clear();

private:
    FuzzWorkspace();
    std::filesystem::path root_;
};

// Total size of the files under a folder (0 when it does not exist).
std::uintmax_t FolderBytes(const std::filesystem::path& folder);

}  // namespace pendrel::fuzz

// A property every input must keep; its failure is a finding like a crash.
#define PENDREL_FUZZ_CHECK(condition)                                                                   \
    do {                                                                                                 \
        if (!(condition)) {                                                                              \
            std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", __FILE__, __LINE__, #condition);     \
            std::abort();                                                                                \
        }                                                                                                \
    } while (false)
