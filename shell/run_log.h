#pragma once

#include <cstdio>
#include <string>

// The run log's file: chosen by the user, truncated, headed, and kept open while
// logging is on. The rows are written by the model's WriteLogRow into handle().

// Header line; it ends with a lone carriage return, as the program has always written it.
extern const char kRunLogHeader[];

// ".csv" is appended when the chosen path holds no "." anywhere.
std::string RunLogPathFor(const std::string& chosenPath);

class RunLogFile {
  public:
    RunLogFile() = default;
    ~RunLogFile() { close(); }
    RunLogFile(const RunLogFile&) = delete;
    RunLogFile& operator=(const RunLogFile&) = delete;

    // Opens (truncating) the file for the chosen path and writes the header. On
    // failure nothing is open, false is returned and lastError() says why. The path
    // actually used is kept as lastPath() either way. A file another run is logging
    // into (in this process or another) is refused, not truncated.
    bool open(const std::string& chosenPath);
    // Closes the file; false when buffered rows could not be written.
    bool close();

    bool isOpen() const { return file_ != nullptr; }
    std::FILE* handle() const { return file_; }
    const std::string& lastPath() const { return lastPath_; }
    const std::string& lastError() const { return lastError_; }

  private:
    std::FILE* file_ = nullptr;
    std::string lastPath_;
    std::string lastError_;
};
