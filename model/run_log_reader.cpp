/*
 * Turns run log text into rows of 23 floats, stopping at the first bad line with a message that
 * names the source and the line. ReadRows loads the file with a size cap and hands the text to
 * ParseRows. ParseRows splits the lines, checks the header once and parses each other non-blank
 * line with ParseRow. A line that fails ends the read and empties the rows, with one exception: a
 * failing last line with no line end after at least one good row is dropped, with an optional
 * note.
 */
#include "run_log_reader.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include "text_file.h"

namespace run_log {

namespace {

// The size cap passed to ReadWholeFile is 4 << 30 bytes, that is 4 GiB.
constexpr std::size_t kMaxLogBytes = std::size_t{4} << 30;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Quotes at most the first 40 characters of a value. Control characters are shown as '?', and
// "..." is added when the value was cut.
std::string Shown(std::string_view s) {
    std::string out(s.substr(0, 40));
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 0x20) c = '?';
    }
    return s.size() > 40 ? out + "..." : out;
}

// Parses one row; false with the reason.
bool ParseRow(std::string_view line, Row& row, std::string& why) {
    int count = 0;
    while (true) {
        const auto comma = line.find(',');
        const std::string_view piece = Trim(line.substr(0, comma));
        const bool last = comma == std::string_view::npos;
        // A trailing comma leaves an empty last piece, which ends the row. An empty piece anywhere
        // else, as in "1,,2", is reported below as an empty value.
        if (last && piece.empty() && count > 0) break;  // after the last comma
        // Any piece beyond the 23rd fails here before it is parsed, unless it is the empty piece
        // after a final comma.
        if (count == kValues) {
            why = "more than 23 values; a run log row has 23";
            return false;
        }
        float value = 0;
        const char* end = piece.data() + piece.size();
        const auto r = std::from_chars(piece.data(), end, value);
        if (piece.empty()) {
            why = "value " + std::to_string(count + 1) + " is empty";
            return false;
        }
        // r.ptr != end catches trailing text such as "1.5x". from_chars also rejects a leading
        // '+'.
        if (r.ec == std::errc::invalid_argument || r.ptr != end) {
            why = "\"" + Shown(piece) + "\" is not a number";
            return false;
        }
        // A value too large for float, such as "1e99", gives result_out_of_range. "inf" and "nan"
        // parse, but the isfinite test rejects them.
        if (r.ec == std::errc::result_out_of_range || !std::isfinite(value)) {
            why = "\"" + Shown(piece) + "\" is out of range";
            return false;
        }
        row[count++] = value;
        if (last) break;
        line.remove_prefix(comma + 1);
    }
    if (count != kValues) {
        why = std::to_string(count) + " values; a run log row has 23";
        return false;
    }
    return true;
}

}  // namespace

bool ParseRows(std::string_view text, const std::string& source, std::vector<Row>& rows,
               std::string& error, std::string* note) {
    rows.clear();
    if (note) note->clear();
    // A capacity hint of one row per 200 bytes of text.
    rows.reserve(text.size() / 200);
    std::size_t pos = 0;
    int lineNumber = 0;
    bool header = true;
    while (pos < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", pos);
        const std::string_view line =
            text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        ++lineNumber;
        if (end == std::string_view::npos) {
            pos = text.size();
        } else {
            // CR LF is one line end; a lone CR (after the header) or LF is one too.
            pos =
                end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
        }
        if (header) {
            header = false;
            // Only the first 10 characters are compared, so any header that goes on after
            // "Time,X,Y,Z" is accepted.
            if (line.substr(0, 10) != "Time,X,Y,Z") {
                error = source + ":1: not a run log (it does not start with \"Time,X,Y,Z\")";
                return false;
            }
            continue;
        }
        // Lines holding only spaces or tabs count as blank and are skipped.
        if (Trim(line).empty()) continue;
        Row row{};
        std::string why;
        if (!ParseRow(line, row, why)) {
            // A failing line counts as cut short only when no line end follows it and an earlier
            // row parsed. The same fault on a line that has a line end, or on the only row, is an
            // error.
            if (end == std::string_view::npos && !rows.empty()) {
                if (note)
                    *note = source + ":" + std::to_string(lineNumber) +
                            ": the last row is cut short (" + why +
                            "), as when the run was stopped while writing it; it is left out";
                break;
            }
            error = source + ":" + std::to_string(lineNumber) + ": " + why;
            // Empties the rows so that a failed parse leaves no partial result.
            rows.clear();
            return false;
        }
        rows.push_back(row);
    }
    // header is still true only when the loop never ran, that is, when the text is empty.
    if (header) {
        error = source + ": the file is empty, not a run log";
        return false;
    }
    if (rows.empty()) {
        error = source + ": the run log holds no rows (logging was stopped at once?)";
        return false;
    }
    return true;
}

bool ReadRows(const std::string& path, std::vector<Row>& rows, std::string& error,
              std::string* note) {
    std::string text;
    // errno is cleared first, so a failure that sets no errno gets the "too large" message rather
    // than a leftover code.
    errno = 0;
    if (!ReadWholeFile(path, text, kMaxLogBytes)) {
        const char* reason = errno == EINVAL ? "not a regular file (a pipe or device)"
                             : errno         ? std::strerror(errno)
                                             : "too large";
        error = "cannot read the run log \"" + path + "\": " + reason;
        return false;
    }
    return ParseRows(text, path, rows, error, note);
}

}  // namespace run_log
