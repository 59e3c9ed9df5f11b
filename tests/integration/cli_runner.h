#pragma once
// Runs pendrel-cli as a user would and captures what it prints.

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace pendrel::testing {

struct CliResult {
    int exitCode = -1;
    std::string out;
    std::string err;
    long peakKilobytes = 0;  // the child's peak resident memory
};

// Runs the built pendrel-cli with the arguments, no standard input.
CliResult RunCli(const std::vector<std::string>& args);
// The same with "NAME=VALUE" entries added to (or replacing those of) the environment.
CliResult RunCli(const std::vector<std::string>& args, const std::vector<std::string>& environment);
// The same, killed by SIGALRM (exit 128 + 14) when it runs longer than timeoutSeconds.
CliResult RunCli(const std::vector<std::string>& args, const std::vector<std::string>& environment,
                 unsigned timeoutSeconds);

// The real corpus folder, or empty when it is absent.
std::filesystem::path CorpusDir();

struct CorpusEntry {
    std::string fileName;
    int versionNumber = 0;
    bool hasScript = false;
};

// The --sql-version the corpus tests pass for a boot version number: the layout by
// hand for pre-release 2005 builds and servers from 2016 on, auto otherwise (the
// choice from before auto-detection knew those numbers; corpus_version_test shows
// that auto gives the same result on every corpus file).
std::string ManualVersionOption(int versionNumber);

// Test names show the file name of a corpus entry.
inline void PrintTo(const CorpusEntry& entry, std::ostream* os) { *os << entry.fileName; }

// Rows of the corpus MANIFEST.tsv.
std::vector<CorpusEntry> CorpusManifest();

}  // namespace pendrel::testing
