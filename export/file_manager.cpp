#include "export/file_manager.h"

#include <cstdint>
#include <cstdio>
#include <random>

#include "platform/folders.h"

namespace pendrel {
namespace {

std::filesystem::path InFolder(const std::filesystem::path& folder, std::string_view name) {
    CreateFolderPath(folder);
    return folder / (name.empty() ? CFileManager::MakeGuidName() : std::string(name));
}

}  // namespace

std::string CFileManager::GuidName(const unsigned char (&g)[16]) {
    const std::uint32_t data1 = g[0] | (g[1] << 8) | (g[2] << 16) | (static_cast<std::uint32_t>(g[3]) << 24);
    const unsigned data2 = g[4] | (g[5] << 8);
    const unsigned data3 = g[6] | (g[7] << 8);
    char text[64];
    std::snprintf(text, sizeof text, "%X-%X-%X-%X%X-%X%X%X%X%X%X", data1, data2, data3, g[8], g[9], g[10], g[11], g[12],
                  g[13], g[14], g[15]);
    return text;
}

std::string CFileManager::MakeGuidName() {
    // The system's random source is slow (on a virtual machine a read of it cost more
    // than writing the value it named): each thread seeds a generator from it once. The
    // 256 bits of seed keep two runs, and two threads, from meeting the same names.
    static thread_local std::mt19937_64 generator = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }();
    unsigned char guid[16];
    for (int i = 0; i < 16; i += 8) {
        const std::uint64_t word = generator();
        for (int k = 0; k < 8; ++k) guid[i + k] = static_cast<unsigned char>(word >> (8 * k));
    }
    return GuidName(guid);
}

std::filesystem::path CFileManager::ScratchFilePath(std::string_view name) const { return InFolder(ScratchFolder(), name); }

std::filesystem::path CFileManager::ColumnInfoFilePath(std::string_view name) const {
    return InFolder(ColumnInfoFolder(), name);
}

std::filesystem::path CFileManager::ColumnLayoutPath(std::int32_t objectId) const {
    return ColumnInfoFilePath("ColumnInfo_" + std::to_string(objectId) + "_Temp");
}

}  // namespace pendrel
