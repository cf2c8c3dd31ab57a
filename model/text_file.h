// Whole-file reading and text-mode writing shared by the model's file formats.
#pragma once

#include <cstddef>
#include <string>

// Reads the file's bytes. False when it cannot be opened or read (no
// permission), is not a regular file (a directory, pipe or device: errno EISDIR
// or EINVAL) or is larger than maxBytes.
bool ReadWholeFile(const std::string& path, std::string& content, std::size_t maxBytes);

// The bytes a text-mode write of text produces on Windows: each LF becomes CR LF.
std::string TextModeBytes(const std::string& text);

// Creates or truncates the file and writes TextModeBytes(text). False when the
// file cannot be created or a write fails.
bool WriteTextModeFile(const std::string& path, const std::string& text);
