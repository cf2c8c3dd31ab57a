/*
 * Runs the engine sound program as a child: Start spawns it with pipes on its standard input and
 * output, polls for its "ready" line, then keeps only a non-blocking write end. SendPosition
 * writes one short line per call. Stop closes that input, which ends the child's read loop, and
 * reaps it, escalating to SIGTERM and SIGKILL. Start calls Stop first and the destructor calls it,
 * so one object owns at most one child.
 */
#include "shell/sound/engine_sound_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// A passed deadline gives 0, making poll return at once.
int RemainingMs(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// Waits for the child to end, up to `ms`; true when it was reaped.
bool ReapWithin(pid_t pid, int ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        // A waitpid error other than EINTR counts as reaped, so no one waits on a pid that cannot
        // be waited for; it polls every 10 ms.
        if (r == pid || (r < 0 && errno != EINTR)) return true;
        if (Clock::now() >= deadline) return false;
        usleep(10000);
    }
}

// Gives the child a second to end on its own, then a second after SIGTERM, then SIGKILL.
void EndChild(pid_t pid) {
    if (ReapWithin(pid, 1000)) return;
    kill(pid, SIGTERM);
    if (ReapWithin(pid, 1000)) return;
    kill(pid, SIGKILL);
    ReapWithin(pid, 1000);
}

}  // namespace

bool EngineSoundProcess::Start(const std::string& program, int timeoutMs) {
    Stop();
    // A sound program that went away must not take the simulator with it.
    signal(SIGPIPE, SIG_IGN);

    int in[2], out[2];
    // O_CLOEXEC keeps the pipe ends out of the child apart from the two that dup2 installs as its
    // standard input and output.
    if (pipe2(in, O_CLOEXEC) != 0) return false;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes the child's ends so that a child that exits shows end-of-file on out[0].
    close(in[0]);
    close(out[1]);
    if (rc != 0) {
        close(in[1]);
        close(out[0]);
        return false;
    }

    // Wait for the ready line.
    bool ready = false;
    std::string got;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!ready) {
        pollfd p{out[0], POLLIN, 0};
        const int n = poll(&p, 1, RemainingMs(deadline));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        char buf[128];
        const ssize_t r = read(out[0], buf, sizeof buf);
        if (r <= 0) break;  // the program ended without being ready
        got.append(buf, static_cast<size_t>(r));
        if (got.find("ready\n") != std::string::npos) ready = true;
        // Output past 4096 bytes without a ready line ends the wait.
        if (got.size() > 4096) break;
    }
    close(out[0]);
    if (!ready) {
        close(in[1]);
        kill(pid, SIGTERM);
        EndChild(pid);
        return false;
    }
    // Non-blocking, so a full pipe makes write fail instead of stalling the tick.
    fcntl(in[1], F_SETFL, fcntl(in[1], F_GETFL) | O_NONBLOCK);
    pid_ = pid;
    input_ = in[1];
    return true;
}

void EngineSoundProcess::SendPosition(int p) {
    if (input_ < 0) return;
    if (p < 0) p = 0;
    if (p > 100) p = 100;
    char line[8];
    const int len = std::snprintf(line, sizeof line, "%d\n", p);
    // Lines are shorter than PIPE_BUF, so a write is all or nothing.
    const ssize_t r = write(input_, line, static_cast<size_t>(len));
    (void)r;
}

void EngineSoundProcess::Stop() {
    if (input_ >= 0) {
        close(input_);
        input_ = -1;
    }
    if (pid_ > 0) {
        EndChild(pid_);
        pid_ = -1;
    }
}
