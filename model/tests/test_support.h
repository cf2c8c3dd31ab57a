// Helpers shared by the model tests: a temporary folder and a notifier that
// records the messages instead of showing them.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "notifier.h"

// Creates a uniquely named folder under the system temp directory and removes it with all its
// contents on destruction; copying is deleted so only one object removes it.
class TempDir {
  public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "zavo-model-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in place, which is why it needs the writable
        // buffer; without the folder no test can run, so a failure aborts.
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    ~TempDir() {
        // The error_code overload keeps a failed cleanup from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string File(const std::string& name) const { return (path_ / name).string(); }
    std::string Write(const std::string& name, const std::string& bytes) const {
        const std::string p = File(name);
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before the path is returned.
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Keeps every shown message in call order so tests can check its text, caption and icon.
struct RecordingNotifier : Notifier {
    struct Message {
        std::string text, caption;
        MessageIcon icon;
    };
    std::vector<Message> messages;
    void ShowMessage(const std::string& text, const std::string& caption,
                     MessageIcon icon) override {
        messages.push_back({text, caption, icon});
    }
};
