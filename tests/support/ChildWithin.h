// Runs a call in a child process with a bounded wait, so that a call that blocks fails its test
// instead of hanging the run.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// True when `body` returned true in the child within `seconds`.
inline bool InChildWithin(int seconds, const std::function<bool()>& body) {
    pid_t child = fork();
    if (child == 0)
        _exit(body() ? 0 : 1);
    if (child < 0)
        return false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            ADD_FAILURE() << "the call did not return within " << seconds << " s";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
