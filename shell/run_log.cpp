#include "shell/run_log.h"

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
    // Binary mode: the bytes written are the ones the rows spell out (CR LF line ends).
    file_ = std::fopen(lastPath_.c_str(), "w+b");
    if (!file_) return false;
    if (std::fputs(kRunLogHeader, file_) < 0) {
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
