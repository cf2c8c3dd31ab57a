#include "shell/run_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

const char kRunLogHeader[] =
    "Time,X,Y,Z,roll,pitch,yaw,Susp_0,Susp_1,Susp_2,Susp_3,Wheel_0,Wheel_1,Wheel_2,Wheel_3,"
    "Steer_0,Steer_1,Steer_2,Steer_3\r";

std::string RunLogPathFor(const std::string& chosenPath) {
    if (chosenPath.find('.') == std::string::npos) return chosenPath + ".csv";
    return chosenPath;
}

bool RunLogFile::open(const std::string& chosenPath) {
    close();
    lastPath_ = RunLogPathFor(chosenPath);
    lastError_.clear();
    // Locked before it is truncated, so a second run cannot cut the rows of the first;
    // the lock goes with the descriptor.
    const int fd = ::open(lastPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        lastError_ = std::strerror(errno);
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        lastError_ = errno == EWOULDBLOCK ? "another run is logging into it"
                                          : std::string(std::strerror(errno));
        ::close(fd);
        return false;
    }
    // Binary mode: the bytes written are the ones the rows spell out (CR LF line ends).
    if (::ftruncate(fd, 0) != 0 || !(file_ = ::fdopen(fd, "w+b"))) {
        lastError_ = std::strerror(errno);
        ::close(fd);
        return false;
    }
    if (std::fputs(kRunLogHeader, file_) < 0) {
        lastError_ = std::strerror(errno);
        std::fclose(file_);
        file_ = nullptr;
        return false;
    }
    return true;
}

bool RunLogFile::close() {
    if (!file_) return true;
    // fclose releases the stream even when it fails; it is never retried.
    const bool ok = std::fclose(file_) == 0;
    file_ = nullptr;
    return ok;
}
