#include "view/world_files.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

bool ReadWorldFile(const std::string& path, std::string& text, std::string& error) {
    std::error_code ec;
    const auto status = fs::status(path, ec);
    if (ec || !fs::exists(status)) {
        error = "cannot open \"" + path + "\": no such file";
        return false;
    }
    if (!fs::is_regular_file(status)) {
        error = "cannot open \"" + path + "\": not a file";
        return false;
    }
    const uintmax_t size = fs::file_size(path, ec);
    if (ec) {
        error = "cannot read \"" + path + "\"";
        return false;
    }
    if (size > kMaxWorldFileBytes) {
        error = "\"" + path + "\" is too large (" + std::to_string(size) + " bytes)";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open \"" + path + "\"";
        return false;
    }
    text.assign(static_cast<size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(size));
    text.resize(static_cast<size_t>(in.gcount()));
    if (in.bad()) {
        error = "cannot read \"" + path + "\"";
        return false;
    }
    return true;
}

bool HasVrml2Header(const std::string& text) {
    return text.rfind("#VRML V2.0", 0) == 0;
}

std::string UrlFragment(const std::string& url) {
    const auto hash = url.find('#');
    return hash == std::string::npos ? "" : url.substr(hash + 1);
}

std::string FolderOf(const std::string& path) {
    return fs::path(path).parent_path().string();
}

std::string ResolveWorldUrl(const std::string& url, const std::string& worldFolder,
                            const std::string& homeFolder) {
    std::string p = url.substr(0, url.find('#'));
    if (p.rfind("file://", 0) == 0) {
        p = p.substr(7);
    } else if (p.rfind("file:", 0) == 0) {
        p = p.substr(5);
    } else if (const auto colon = p.find(':');
               colon != std::string::npos && colon > 1 && p.find('/') > colon) {
        return "";  // http:, urn: ... (a one-letter scheme is a drive letter)
    }
    if (p.empty()) return "";
    std::error_code ec;
    const fs::path given(p);
    if (given.is_absolute()) return fs::exists(given, ec) ? given.string() : "";
    for (const std::string& folder : {worldFolder, homeFolder}) {
        if (folder.empty()) continue;
        const fs::path candidate = fs::path(folder) / given;
        if (fs::exists(candidate, ec)) return candidate.lexically_normal().string();
    }
    if (worldFolder.empty() && fs::exists(given, ec)) return given.string();
    return "";
}
