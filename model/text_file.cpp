/*
 * Reads whole files into a string and writes text with Windows text-mode line ends. Reading
 * refuses anything but a regular file without blocking and stops past a size limit. Writing adds a
 * CR before each LF, then writes once in binary mode.
 */
#include "text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

namespace {
// Closes the stream when a FilePtr leaves scope; after a successful fdopen, the stream owns fd.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;
}  // namespace

bool ReadWholeFile(const std::string& path, std::string& content, std::size_t maxBytes) {
    content.clear();
    // Opened without waiting: a pipe would block until a writer comes, and a
    // device may never end.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    // fstat on the open descriptor checks the same file that is then read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    FilePtr file(::fdopen(fd, "rb"));
    if (!file) {
        ::close(fd);
        return false;
    }
    char buffer[65536];
    for (;;) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
        if (n > 0) {
            // Fails as soon as the total passes maxBytes; a file of exactly maxBytes is accepted.
            if (content.size() + n > maxBytes) {
                content.clear();
                return false;
            }
            content.append(buffer, n);
        }
        // A short read means end of file or an error; ferror below tells which.
        if (n < sizeof buffer) break;
    }
    if (std::ferror(file.get())) {  // e.g. a directory
        content.clear();
        return false;
    }
    return true;
}

std::string TextModeBytes(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        // An existing CR is kept, so CR LF in text becomes CR CR LF.
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

bool WriteTextModeFile(const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const std::string bytes = TextModeBytes(text);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = std::fclose(file) == 0;
    return written && closed;
}
