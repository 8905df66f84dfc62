// Starts a program as its own process, without a shell: for the tests and tools that run
// the game as a player would. No test framework here, so the kill test can use it too.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <unistd.h>  // environ (a GNU extension, on by default in g++)

#include <string>
#include <vector>

namespace bh::test {

// Starts `program` with `args`, standard input from /dev/null, standard output to the
// descriptor `out` (or the file `outFile` when `out` < 0) and standard error to `errFile`.
// The process id, or -1 when it cannot start.
inline pid_t SpawnProgram(const std::string& program, const std::vector<std::string>& args, int out,
                          const std::string& outFile, const std::string& errFile) {
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    if (out >= 0)
        posix_spawn_file_actions_adddup2(&files, out, 1);
    else
        posix_spawn_file_actions_addopen(&files, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&files);
    return pid;
}

}  // namespace bh::test
