// A program that hangs, for the timeout check in builds whose programs run
// under an emulator (wine, qemu): it creates the file its argument names, so
// the check knows it started, then sleeps for ever. With --exit it ends at
// once: the check runs it so first, so that an emulator's first start (wine
// making its prefix) is over before a timeout is running.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

int main(int argc, char **argv) {
    if (argc > 1 && std::strcmp(argv[1], "--exit") == 0) return 0;
    if (argc > 1) {
        if (std::FILE *started = std::fopen(argv[1], "w")) std::fclose(started);
    }
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
