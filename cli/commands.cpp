#include "cli/command.h"
#include "cli/recovery.h"

namespace pendrel::cli {

const std::vector<Command>& Commands() {
    static const std::vector<Command> commands = {
        {"info", "show what a data file is: size, pages, version, catalog layout",
         "Usage: pendrel-cli info FILE\n"
         "\n"
         "Prints the file's size, its number of pages, the version number of its boot\n"
         "page and the catalog layout that number maps to, and the count of pages by\n"
         "page type. Reads the file only.\n",
         RunInfo},
        {"list", "recover the catalog and print the object tree",
         std::string("Usage: pendrel-cli list [OPTIONS] FILE\n"
                     "\n"
                     "Recovers the file's catalog and prints the object tree: the categories with\n"
                     "their counts, the objects under their owner-qualified names, and under each\n"
                     "table its keys, constraints and defaults. Tables show their row counts.\n"
                     "Ctrl+C stops the run and prints what was found so far.\n"
                     "\n"
                     "  --json               print the tree as JSON\n"
                     "\n") +
             kRecoveryOptionsHelp,
         RunList},
    };
    return commands;
}

}  // namespace pendrel::cli
