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
    static thread_local std::random_device device;
    unsigned char guid[16];
    for (int i = 0; i < 16; i += 4) {
        const std::uint32_t word = device();
        for (int k = 0; k < 4; ++k) guid[i + k] = static_cast<unsigned char>(word >> (8 * k));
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
