// The game as its own process, as a player starts it: for the app's tests, which are built
// with BARNHOLD_EXE naming the `barnhold` executable.
#pragma once

#include "support/spawn.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace bh::test {

namespace fs = std::filesystem;

// The game as its own process, its output in files of `logs`.
class GameProcess {
public:
    GameProcess(const std::vector<std::string>& args, const fs::path& logs, const std::string& tag)
        : out_(logs / (tag + ".out")), err_(logs / (tag + ".err")) {
        pid_ = SpawnProgram(BARNHOLD_EXE, args, -1, out_.string(), err_.string());
        EXPECT_GT(pid_, 0) << "cannot start " << BARNHOLD_EXE;
    }
    ~GameProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    // The exit status, or nullopt (after a failure) when it has not ended within `bound`. The
    // bound only stops a hung test; no result depends on how long the game took.
    std::optional<int> Wait(std::chrono::seconds bound = std::chrono::seconds(60)) {
        const auto end = std::chrono::steady_clock::now() + bound;
        while (pid_ > 0) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                if (WIFEXITED(status)) return WEXITSTATUS(status);
                ADD_FAILURE() << "the game died of signal " << WTERMSIG(status);
                return 128 + WTERMSIG(status);
            }
            if (std::chrono::steady_clock::now() > end) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "the game has not ended";
        return std::nullopt;
    }
    // True once standard output shows `text` (false, after a failure, if it does not in `bound`).
    bool WaitForOutput(const std::string& text, std::chrono::seconds bound = std::chrono::seconds(60)) {
        const auto end = std::chrono::steady_clock::now() + bound;
        while (std::chrono::steady_clock::now() < end) {
            if (Slurp(out_).find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << "the game never printed " << text;
        return false;
    }
    void Signal(int sig) { ::kill(pid_, sig); }
    std::string Err() const { return Slurp(err_); }
    std::string Out() const { return Slurp(out_); }

private:
    fs::path out_, err_;
    pid_t pid_ = -1;
};

}  // namespace bh::test
