// A writer in a process of its own, for the tests of the replacing writer:
//   replacing_file_helper hold DESTINATION       starts the file, prints its temporary's name and
//                                                waits to be killed
//   replacing_file_helper write DESTINATION TEXT writes TEXT to DESTINATION and prints "ok" or
//                                                "error: " and why
#include "common/ReplacingFile.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    tb::codec::ReplacingFile file;
    if (!file.create(argv[2])) {
        std::printf("error: %s\n", file.error().c_str());
        return 1;
    }
    if (std::strcmp(argv[1], "hold") == 0) {
        std::fputs("unfinished", file.stream());
        std::fflush(file.stream());
        std::printf("%s\n", file.temporaryName().c_str());
        std::fflush(stdout);
        for (;;)
            ::pause();
    }
    if (argc > 3)
        std::fputs(argv[3], file.stream());
    if (!file.commit()) {
        std::printf("error: %s\n", file.error().c_str());
        return 1;
    }
    std::printf("ok\n");
    return 0;
}
