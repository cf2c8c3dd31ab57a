/*
 * Text helpers for the world writer. CNumericLocale switches the calling thread to one shared "C"
 * locale, so the printf formatting in AppendF always writes a full stop for decimals. The other
 * functions escape outside text, build the date line and turn finished text into CR LF line ends.
 */
#include "vrml_text.h"

#include <locale.h>

#include <cstdarg>
#include <cstdio>

namespace {

locale_t CLocale() {
    // Created once on first use and kept for the program's life; if newlocale fails it stays 0 and
    // the guard makes no switch.
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

}  // namespace

CNumericLocale::CNumericLocale() {
    // uselocale returns the thread's previous locale, which the destructor puts back, so nested
    // guards unwind in reverse order.
    if (locale_t c = CLocale()) previous_ = uselocale(c);
}

CNumericLocale::~CNumericLocale() {
    if (previous_) uselocale(static_cast<locale_t>(previous_));
}

void AppendF(std::string& out, const char* format, ...) {
    char local[512];
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf consumes args, so a copy is kept for a second pass.
    va_copy(again, args);
    int n = std::vsnprintf(local, sizeof local, format, args);
    va_end(args);
    if (n > 0 && static_cast<size_t>(n) < sizeof local) {
        out.append(local, static_cast<size_t>(n));
    } else if (n > 0) {
        size_t start = out.size();
        out.resize(start + static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data() + start, static_cast<size_t>(n) + 1, format, again);
        out.resize(start + static_cast<size_t>(n));
    }
    va_end(again);
}

std::string TextModeBytes(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size() + text.size() / 64 + 16);
    for (char ch : text) {
        // A CR already standing before a line feed is not checked, so "\r\n" becomes "\r\r\n";
        // lone CRs are kept as they are.
        if (ch == '\n') bytes.push_back('\r');
        bytes.push_back(ch);
    }
    return bytes;
}

std::string QuotedText(std::string_view text) {
    std::string quoted;
    quoted.reserve(text.size());
    for (char ch : text) {
        if (ch == '"' || ch == '\\') {
            quoted.push_back('\\');
            quoted.push_back(ch);
        } else if (ch == '\r' || ch == '\n') {
            // Example: a"b followed by CR LF becomes a\"b and two spaces.
            quoted.push_back(' ');
        } else {
            quoted.push_back(ch);
        }
    }
    return quoted;
}

bool IsVrmlIdentifier(std::string_view name) {
    if (name.empty()) return false;
    for (size_t k = 0; k < name.size(); ++k) {
        unsigned char ch = static_cast<unsigned char>(name[k]);
        if (ch <= 0x20 || ch == 0x22 || ch == 0x23 || ch == 0x27 || ch == 0x2c || ch == 0x2e ||
            ch == 0x5b || ch == 0x5c || ch == 0x5d || ch == 0x7b || ch == 0x7d || ch == 0x7f)
            return false;
        // Besides the rejected bytes above, the first byte may not be a digit, plus or minus;
        // bytes from 0x80 up pass.
        if (k == 0 && ((ch >= '0' && ch <= '9') || ch == '+' || ch == '-')) return false;
    }
    return true;
}

std::string RuntimeCtime(std::time_t t) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm tm{};
    if (!localtime_r(&t, &tm) || tm.tm_wday < 0 || tm.tm_wday > 6 || tm.tm_mon < 0 ||
        tm.tm_mon > 11)
        return "\n";
    char text[64];
    std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %04d\n", kDays[tm.tm_wday],
                  kMonths[tm.tm_mon], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  tm.tm_year + 1900);
    return text;
}
