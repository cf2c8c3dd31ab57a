/*
 * A test helper that creates a folder with a random name under the system temp folder and deletes
 * it, with everything in it, when destroyed; `file()` builds paths inside it, and two free
 * functions read or write a whole file as raw bytes.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

// A fresh folder under the system temp folder, removed at the end of the test.
class TempDir {
  public:
    TempDir() {
        std::random_device rd;
        // The name joins two `random_device` draws so that separate runs rarely pick the same
        // folder.
        path_ = std::filesystem::temp_directory_path() /
                ("zavo-shell-test-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        // The `error_code` overload keeps the destructor from throwing; a folder that cannot be
        // removed is left behind silently.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Binary mode returns the bytes untranslated; a file that cannot be opened gives an empty string.
inline std::string ReadFileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

inline void WriteFileBytes(const std::string& path, const std::string& bytes) {
    // Truncates any existing file, so the file ends up holding exactly `bytes`.
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}
