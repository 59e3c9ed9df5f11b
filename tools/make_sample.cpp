// Writes the deterministic sample database used by the README's run command.
#include <cstdio>
#include <exception>

#include "tests/support/sample_database.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.mdf\n", argv[0]);
        return 2;
    }
    try {
        pendrel::testsupport::sample::make().writeTo(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: cannot write the sample database: %s\n", argv[0], e.what());
        return 1;
    }
    return 0;
}
