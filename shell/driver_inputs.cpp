/*
 * Replays a CSV table of driver inputs (time, steer, pedal, optional button mask) into
 * ControllerState by simulation time. Reader parses and validates one row at a time from a stream.
 * check runs a Reader once over the whole source to count rows; rewind then opens a fresh Reader
 * over the stored text or the file path and primes next_. apply moves through the rows as time
 * grows and starts again from the top when time goes back. setConstant replaces the table with one
 * row held for good.
 */
#include "shell/driver_inputs.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Blanks around a field or line.
std::string_view Trim(std::string_view s) {
    // Carriage returns count as blanks, so CRLF files read the same.
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

bool ParseNumber(std::string_view field, double& out) {
    std::string_view t = Trim(field);
    // from_chars does not take a leading '+', so it is dropped: "+0.5" reads as 0.5.
    if (!t.empty() && t[0] == '+') t.remove_prefix(1);
    if (t.empty()) return false;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), out);
    // The whole field must be used: "1.5x", "nan" and "inf" are refused.
    return r.ec == std::errc() && r.ptr == t.data() + t.size() && std::isfinite(out);
}

}  // namespace

// Reads and checks the rows of a stream one at a time.
class DriverInputTable::Reader {
  public:
    explicit Reader(std::unique_ptr<std::istream> in) : in_(std::move(in)) {}

    // The next row; nothing at the end or on an error (then error() says why).
    std::optional<DriverInputRow> next() {
        while (error_.empty() && std::getline(*in_, line_)) {
            ++lineNo_;
            const std::string_view t = Trim(line_);
            // Blank and '#' lines are skipped, but lineNo_ still counts them.
            if (t.empty() || t[0] == '#') continue;
            double v[4] = {0, 0, 0, 0};
            std::size_t fields = 0;
            bool ok = true;
            std::size_t start = 0;
            for (;;) {
                const std::size_t comma = t.find(',', start);
                const std::string_view f =
                    t.substr(start, comma == std::string_view::npos ? comma : comma - start);
                // Every field is counted but only the first four are parsed, so five fields fail
                // on the count. With three fields the buttons stay 0.
                if (fields < 4) ok = ParseNumber(f, v[fields]) && ok;
                ++fields;
                if (comma == std::string_view::npos) break;
                start = comma + 1;
            }
            ok = ok && (fields == 3 || fields == 4);
            if (!ok) {
                // One header line of names is allowed before the first row.
                double unused;
                // Only the first content line can be a header, and only when its first field is
                // not a number: "time,steer,pedal" is skipped, while "0,abc,1" is an error.
                if (first_ && !ParseNumber(t.substr(0, t.find(',')), unused)) {
                    first_ = false;
                    continue;
                }
                return fail("expected time,steer,pedal[,buttons] as numbers");
            }
            first_ = false;
            // Equal times in a row are allowed.
            if (v[0] < 0 || (seen_ && v[0] < lastTime_))
                return fail("time must not be negative or decrease");
            if (std::fabs(v[1]) > 1 || std::fabs(v[2]) > 1)
                return fail("steer and pedal must lie within -1..1");
            // The mask's four bits become buttons 1..4.
            if (v[3] < 0 || v[3] > 15 || v[3] != std::floor(v[3]))
                return fail("buttons must be an integer mask 0..15");
            seen_ = true;
            lastTime_ = v[0];
            return DriverInputRow{v[0], v[1], v[2], static_cast<int>(v[3])};
        }
        // Reaching the end is not an error; only a stream in a bad state is.
        if (error_.empty() && in_->bad()) error_ = "cannot read the file";
        return std::nullopt;
    }

    const std::string& error() const { return error_; }

  private:
    std::optional<DriverInputRow> fail(const std::string& what) {
        // lineNo_ counts every line read, the header and comments included, so the number matches
        // the line in the file.
        error_ = "line " + std::to_string(lineNo_) + ": " + what;
        return std::nullopt;
    }

    std::unique_ptr<std::istream> in_;
    std::string line_;
    long long lineNo_ = 0;
    bool first_ = true;
    bool seen_ = false;
    double lastTime_ = 0;
    std::string error_;
};

DriverInputTable::DriverInputTable() = default;
DriverInputTable::~DriverInputTable() = default;

std::string DriverInputTable::check(std::unique_ptr<std::istream> in) {
    Reader reader(std::move(in));
    long long rows = 0;
    while (reader.next()) ++rows;
    if (!reader.error().empty()) return reader.error();
    // A source with no rows, or only a header, is refused; nothing here changes on failure.
    if (rows == 0) return "no input rows";
    rows_ = rows;
    // A successful check ends any constant row and restarts the replay.
    constant_.reset();
    rewind();
    return {};
}

std::string DriverInputTable::parse(const std::string& text) {
    const std::string err = check(std::make_unique<std::istringstream>(text));
    if (err.empty()) {
        text_ = text;
        path_.clear();
        // check rewound before text_ held the new text, so this rewind makes the reader use it.
        rewind();
    }
    return err;
}

std::string DriverInputTable::load(const std::string& path) {
    // The file is read twice (checked, then replayed): a pipe or a device cannot be.
    std::error_code ec;
    if (std::filesystem::exists(path, ec) && !std::filesystem::is_regular_file(path, ec))
        return path + ": not a regular file (a folder, device or pipe); give a CSV file";
    auto file = std::make_unique<std::ifstream>(path, std::ios::binary);
    if (!*file) return "cannot open " + path;
    // path_ is set before check, so check's rewind reopens this file.
    path_ = path;
    text_.clear();
    const std::string err = check(std::move(file));
    if (!err.empty()) {
        path_.clear();
        // A refused file leaves neither a path nor a row count.
        rows_ = 0;
        return path + ": " + err;
    }
    return {};
}

void DriverInputTable::setConstant(const DriverInputRow& row) {
    constant_ = row;
    rows_ = 1;
    // Replaying a constant row needs no reader.
    reader_.reset();
    rewind();
}

void DriverInputTable::rewind() {
    current_ = DriverInputRow{};
    lastTime_ = 0;
    next_.reset();
    if (constant_) {
        next_ = constant_;
        return;
    }
    if (!path_.empty())
        reader_ =
            std::make_unique<Reader>(std::make_unique<std::ifstream>(path_, std::ios::binary));
    else
        reader_ = std::make_unique<Reader>(std::make_unique<std::istringstream>(text_));
    // next_ holds the first row not yet applied.
    next_ = reader_->next();
}

void DriverInputTable::apply(double t, ControllerState& state) {
    if (t < lastTime_) rewind();  // time went back: read from the start again
    lastTime_ = t;
    // Last row at or before t; a small tolerance absorbs the rounding of summed substeps.
    while (next_ && next_->time <= t + 1e-9) {
        current_ = *next_;
        // Several rows at or before t pass in one call and only the last counts. Before the first
        // row's time the default row stays in effect, and a constant row is taken once and then
        // kept.
        next_ = constant_ ? std::nullopt : reader_->next();
    }
    state.steerInput = current_.steer;
    state.throttleBrake = current_.pedal;
    // Mask 5 sets buttons[0] and buttons[2], the reverse and reset buttons.
    for (int i = 0; i < 4; ++i) state.buttons[i] = (current_.buttons >> i) & 1;
}
