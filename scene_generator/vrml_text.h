// Text helpers of the world writer: C-locale formatted output, the Windows
// text-mode line ends, quoting of outside texts and the run-time's date form.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

// Makes the calling thread format and scan numbers in the "C" locale while it
// lives, whatever locale the program set (a GUI program may set the user's).
class CNumericLocale {
  public:
    CNumericLocale();
    ~CNumericLocale();
    CNumericLocale(const CNumericLocale&) = delete;
    CNumericLocale& operator=(const CNumericLocale&) = delete;

  private:
    void* previous_ = nullptr;
};

// Appends printf-formatted text to `out` (the caller holds a CNumericLocale).
void AppendF(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The bytes a text-mode file receives for `text`: every line feed becomes CR LF.
std::string TextModeBytes(std::string_view text);

// An outside text made safe inside a quoted VRML string: quote and backslash
// are escaped, line breaks become spaces (the world's readers scan lines).
std::string QuotedText(std::string_view text);

// True when `name` can stand as a VRML node type name.
bool IsVrmlIdentifier(std::string_view name);

// The 24-character date of `t` in local time as the Windows run-time's ctime
// prints it ("Sat Dec 05 09:07:03 2026", day of month with a leading zero),
// followed by a line feed.
std::string RuntimeCtime(std::time_t t);
