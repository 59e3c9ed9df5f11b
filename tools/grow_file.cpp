// Grows a real database file for measuring the save on real tables and values:
//   pendrel-grow-file SOURCE OUT --size-mb N
// OUT is SOURCE followed by copies of the data pages of its user tables, taken in
// turn, until OUT holds N MB (see tests/support/grown_database.h). Prints one line per
// table (name, rows) and "total ROWS".
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "tests/support/grown_database.h"

namespace {

int Usage(const char* program) {
    std::fprintf(stderr, "usage: %s SOURCE OUT --size-mb N\n", program);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> paths;
    std::uint64_t sizeMb = 0;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string_view arg = argv[i];
            if (arg == "--size-mb" && i + 1 < argc) {
                sizeMb = std::stoull(argv[++i]);
            } else if (arg.starts_with("-")) {
                return Usage(argv[0]);
            } else {
                paths.emplace_back(arg);
            }
        }
    } catch (const std::exception&) {
        return Usage(argv[0]);
    }
    if (paths.size() != 2 || sizeMb == 0 || sizeMb > (1u << 20)) return Usage(argv[0]);
    char folderName[] = "/tmp/pendrel-grow-XXXXXX";
    if (::mkdtemp(folderName) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    int status = 0;
    try {
        const pendrel::testsupport::GrownDatabase grown =
            pendrel::testsupport::GrowDatabase(paths[0], paths[1], sizeMb << 20, folderName);
        for (const pendrel::testsupport::GrownTable& table : grown.tables) {
            std::printf("%s\t%llu rows\n", table.name.c_str(), static_cast<unsigned long long>(table.rows));
        }
        std::printf("total %llu\n", static_cast<unsigned long long>(grown.rows()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        status = 1;
    }
    std::error_code ignored;
    std::filesystem::remove_all(folderName, ignored);
    return status;
}
