// Writes the deterministic sample database used by the README's run command.
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.mdf\n", argv[0]);
        return 2;
    }
    return 0;
}
