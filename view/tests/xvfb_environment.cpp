/*
 * Forks an Xvfb server before any test runs and reads the display number it picks through a pipe.
 * It then exports DISPLAY and the xcb Qt platform and creates the process's QApplication. TearDown
 * destroys the application before stopping and reaping the server.
 */
#include "view/tests/xvfb_environment.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

void XvfbEnvironment::SetUp() {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);  // no stray server when a test crashes
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        // -displayfd: the server picks a free display and writes its number.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
               "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    // Filled byte by byte until a newline or until the pipe closes; if exec fails, the child's
    // _exit closes the last write end and the number stays empty.
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    setenv("DISPLAY", (":" + number).c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // Static, because QApplication keeps using argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "zavo_view_gl_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
}

void XvfbEnvironment::TearDown() {
    // The application goes first, while its display still exists.
    app_.reset();
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}
