// Writes a large generated database for measuring speed and memory:
//   pendrel-make-large FILE [--size-mb N] [--tables T] [--seed S] [--files F]
// With F files (default 1) FILE is the primary file and F - 1 secondary files
// <stem>_3.ndf, <stem>_4.ndf, ... are written beside it, the tables' pages alternating
// between them all. Prints one line per table (name, rows, pages), one per file (its
// id, path and bytes) when there are several, and the totals.
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "tests/support/large_database.h"

namespace {

int Usage(const char* program) {
    std::fprintf(stderr, "usage: %s FILE [--size-mb N] [--tables T] [--seed S] [--files F]\n", program);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    namespace large = pendrel::testsupport::large;
    large::Options options;
    std::string path;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string_view arg = argv[i];
            const bool hasValue = i + 1 < argc;
            if (arg == "--size-mb" && hasValue) {
                options.sizeBytes = std::stoull(argv[++i]) << 20;
            } else if (arg == "--tables" && hasValue) {
                options.tables = std::stoul(argv[++i]);
            } else if (arg == "--seed" && hasValue) {
                options.seed = std::stoull(argv[++i]);
            } else if (arg == "--files" && hasValue) {
                options.files = std::stoul(argv[++i]);
            } else if (arg.starts_with("-") || !path.empty()) {
                return Usage(argv[0]);
            } else {
                path = arg;
            }
        }
    } catch (const std::exception&) {
        return Usage(argv[0]);
    }
    // A database holds at most 32,767 files, its log file among them.
    if (path.empty() || options.tables == 0 || options.files == 0 || options.files > 32766) return Usage(argv[0]);
    try {
        const large::Summary summary = large::write(path, options);
        for (const large::TableSummary& t : summary.tables) {
            std::printf("%s\t%llu rows\t%llu pages\n", t.name.c_str(), static_cast<unsigned long long>(t.rows),
                        static_cast<unsigned long long>(t.pages));
        }
        if (summary.files.size() > 1) {
            for (const large::DataFileSummary& file : summary.files) {
                std::printf("file %u\t%s\t%llu bytes\n", static_cast<unsigned>(file.fileId), file.path.c_str(),
                            static_cast<unsigned long long>(file.bytes));
            }
        }
        std::printf("total\t%llu rows\t%llu bytes\n", static_cast<unsigned long long>(summary.rows()),
                    static_cast<unsigned long long>(summary.fileBytes));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", argv[0], path.c_str(), e.what());
        return 1;
    }
    return 0;
}
