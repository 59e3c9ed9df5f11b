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
        {"show", "print a table's rows, 500 per list page",
         std::string("Usage: pendrel-cli show [OPTIONS] FILE TABLE\n"
                     "\n"
                     "Recovers the file and prints the rows of TABLE as the record list shows them,\n"
                     "one list page of 500 rows at a time. TABLE is the owner-qualified name that\n"
                     "'pendrel-cli list' prints, such as dbo.Orders.\n"
                     "\n"
                     "  --page N             print list page N (default 1)\n"
                     "  --all                print every row\n"
                     "  --format table|tsv|csv|json\n"
                     "                       aligned table for a terminal (default), tab-separated,\n"
                     "                       comma-separated (RFC 4180) or one JSON object per row\n"
                     "\n") +
             kRecoveryOptionsHelp,
         RunShow},
    };
    return commands;
}

}  // namespace pendrel::cli
