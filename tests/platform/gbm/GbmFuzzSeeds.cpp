// Writes the fuzz target's seed corpus, one file per seed, into the directory given.
#include "ImageFiles.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    int number = 0;
    for (const std::string& seed : fixtures::SeedImages())
        if (!fixtures::WriteFile(std::string(argv[1]) + "/seed" + std::to_string(number++), seed))
            return 1;
    return 0;
}
