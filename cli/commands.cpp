#include "cli/command.h"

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
    };
    return commands;
}

}  // namespace pendrel::cli
