// Child processes that stand for other writers: one that runs a step and waits (alive until
// released or killed), and the pid of one that has ended.
#pragma once

#include <csignal>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// Forks a child that runs `step`, reports, and waits for Release before it runs `finish` and ends
// with finish's result as its exit status. Killed with SIGKILL on destruction if still running.
class WriterProcess {
public:
    template <typename Step, typename Finish>
    WriterProcess(Step step, Finish finish) {
        int toParent[2], toChild[2];
        if (pipe(toParent) != 0 || pipe(toChild) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            close(toParent[0]);
            close(toChild[1]);
            char mark = step() ? 'y' : 'n';
            if (write(toParent[1], &mark, 1) != 1)
                _exit(3);
            if (read(toChild[0], &mark, 1) != 1)
                _exit(4);
            _exit(finish() ? 0 : 1);
        }
        close(toParent[1]);
        close(toChild[0]);
        release = toChild[1];
        char mark = 0;
        stepDone = read(toParent[0], &mark, 1) == 1 && mark == 'y';
        close(toParent[0]);
    }
    ~WriterProcess() {
        if (pid > 0 && !ended)
            Kill();
        if (release >= 0)
            close(release);
    }
    WriterProcess(const WriterProcess&) = delete;
    WriterProcess& operator=(const WriterProcess&) = delete;

    // SIGKILL in the middle of its work; returns once the process is gone (reaped).
    void Kill() {
        kill(pid, SIGKILL);
        Wait();
    }
    // Lets it finish; its exit status (0 when `finish` succeeded).
    int Release() {
        char mark = 'g';
        if (write(release, &mark, 1) != 1)
            return -1;
        return Wait();
    }

    pid_t pid = -1;
    bool stepDone = false; // the step returned true

private:
    int Wait() {
        int status = 0;
        waitpid(pid, &status, 0);
        ended = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    int release = -1;
    bool ended = false;
};

// The pid of a process that has ended and been reaped.
inline pid_t GonePid() {
    pid_t child = fork();
    if (child == 0)
        _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}
