#include "fuzz/fuzz_workspace.h"

#include <fstream>
#include <string>
#include <system_error>

#include <unistd.h>

namespace pendrel::fuzz {

FuzzWorkspace& FuzzWorkspace::Get() {
    static FuzzWorkspace workspace;
    return workspace;
}

FuzzWorkspace::FuzzWorkspace() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pendrel-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("pendrel fuzz: cannot create a temporary folder");
        std::abort();
    }
    root_ = pattern;
}

FuzzWorkspace::~FuzzWorkspace() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

std::filesystem::path FuzzWorkspace::WriteFile(std::string_view name, std::span<const std::uint8_t> bytes) {
    const std::filesystem::path path = root_ / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "pendrel fuzz: cannot write %s\n", path.c_str());
        std::abort();
    }
    return path;
}

void FuzzWorkspace::Clear() {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(root_, ignored)) {
        std::filesystem::remove_all(entry.path(), ignored);
    }
}

std::uintmax_t FolderBytes(const std::filesystem::path& folder) {
    std::uintmax_t total = 0;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_regular_file(error)) total += it->file_size(error);
    }
    return total;
}

}  // namespace pendrel::fuzz
