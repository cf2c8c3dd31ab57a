// zavo-plug: reads and writes simulator states over the plug-in link.
//
//   zavo-plug [--host H] [--port P] [--title T] read N... [--every MS] [--count K]
//   zavo-plug [...] write N=V[,V,V]... [--hold MS]
//   zavo-plug [...] write N... --stdin
//
// Read numbers may be given with or without their minus sign.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "plugin_client.h"
#include "protocol.h"
#include "socket_io.h"

namespace {

// Set by OnSignal on SIGINT or SIGTERM; the exchange loops test it between exchanges, so a signal
// ends the loop and the session is still closed.
volatile std::sig_atomic_t stopRequested = 0;
void OnSignal(int) {
    stopRequested = 1;
}

// The full help; the manual page zavo-plug(1) is written from it.
const char* kHelp = R"(NAME
    zavo-plug - read and write simulator states over the plug-in link

SYNOPSIS
    zavo-plug [--host H] [--port P] [--title T] read N... [--every MS] [--count K]
    zavo-plug [options] write N=V[,V,V]... [--hold MS]
    zavo-plug [options] write N... --stdin

DESCRIPTION
    Connects to a running simulator (zavo, or zavo --headless) as a plug-in,
    with the protocol of the Simulink block, and exchanges model states by
    number: negative numbers read, positive numbers write, magnitudes from
    1000 name 3-vectors. A written state is the simulator's value while the
    connection lasts; when it ends the model goes on from the last value
    written.

COMMANDS
    read N...            print the values of the states, one line per
                         exchange (a number's sign does not matter)
    write N=V[,V,V]...   write the values and print the reads among the
                         numbers (N negative)
    write N... --stdin   one exchange per line of standard input, each line
                         holding the values of the written states in order

OPTIONS
    --host NAME          simulator host (default localhost)
    --port N             plug-in port (default 9001)
    --title TEXT         title shown on the simulator's plug-in panel
    --every MS           read: repeat every MS milliseconds
    --count K            read: stop after K exchanges (with --every)
    --hold MS            write: repeat the exchange for MS milliseconds
    --stdin              write: take the values from standard input
    --help               this text

EXAMPLES
    zavo-plug read -1001 -9 -5
    zavo-plug read -9 --every 100 --count 50
    zavo-plug write 1=0.4 3=0.05 --hold 2000
    printf '0.2\n0.4\n' | zavo-plug write 1 -9 --stdin

EXIT STATUS
    0 on success, 1 on a connection or protocol error, 2 on bad arguments.
)";

// Prints the problem, if any, and the usage to standard error, and returns 2, the bad-arguments
// exit status.
int Usage(const std::string& problem) {
    if (!problem.empty()) std::cerr << "zavo-plug: " << problem << "\n";
    std::cerr << "usage: zavo-plug [--host H] [--port P] [--title T] read N... [--every MS] "
                 "[--count K]\n"
                 "       zavo-plug [options] write N=V[,V,V]... [--hold MS]\n"
                 "       zavo-plug [options] write N... --stdin\n";
    return 2;
}

// Uses base-10 strtol and fails on empty text, trailing characters, overflow (errno) or a value
// outside [lo, hi]: "12x" fails, and so does "65536" as a port.
bool ParseInt(const std::string& text, long lo, long hi, long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && errno == 0 && value >= lo && value <= hi;
}

// Accepts any number strtof reads with nothing after it, so "1.5x" fails; there is no range check.
bool ParseFloat(const std::string& text, float& value) {
    char* end = nullptr;
    value = std::strtof(text.c_str(), &end);
    return !text.empty() && *end == '\0';
}

void PrintValues(const std::vector<float>& values) {
    // %g prints 1001.5 as 1001.5 and -1 as -1, separated by spaces; the flush lets a pipe see each
    // exchange as it happens.
    for (std::size_t i = 0; i < values.size(); ++i) std::printf(i ? " %g" : "%g", values[i]);
    std::printf("\n");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    std::string host = plugin::kDefaultHost;
    long port = plugin::kDefaultPort;
    std::string title = "zavo-plug";
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument as the option's value and moves i past it; gives null when the
        // option is the last argument.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        // Connection options may stand anywhere, before or after the command; all other arguments
        // keep their order for the second pass.
        if (a == "--host" || a == "--port" || a == "--title") {
            const char* v = value();
            if (!v) return Usage(a + " needs a value");
            if (a == "--host") host = v;
            if (a == "--title") title = v;
            // The 1..65535 range makes the later cast to uint16_t exact.
            if (a == "--port" && !ParseInt(v, 1, 65535, port)) return Usage("bad port");
        } else if (a == "--help" || a == "-h") {
            std::cout << kHelp;
            return 0;
        } else {
            args.push_back(a);
        }
    }
    if (args.empty()) return Usage("no command");
    const std::string command = args[0];
    long every = -1, count = -1, hold = 0;
    bool fromStdin = false;
    std::vector<int> numbers;
    std::vector<float> writes;
    // args[0] is the command; the rest are state numbers, values and the command's own options.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        long v;
        if (a == "--every" || a == "--count" || a == "--hold") {
            // Each of these takes 0 to 86400000; the ternary below picks the variable to set, and
            // ++i skips the value.
            if (i + 1 >= args.size() || !ParseInt(args[i + 1], 0, 86400000L, v))
                return Usage(a + " needs a number");
            (a == "--every" ? every : a == "--count" ? count : hold) = v;
            ++i;
        } else if (a == "--stdin") {
            fromStdin = true;
        } else if (command == "read") {
            if (!ParseInt(a, -1000000, 1000000, v) || v == 0) return Usage("bad state number " + a);
            // Reads are stored negative whatever sign was given: 5 and -5 both become -5.
            numbers.push_back(static_cast<int>(v < 0 ? v : -v));
        } else if (command == "write") {
            // With no '=', substr(0, npos) is the whole argument, a bare state number.
            auto eq = a.find('=');
            if (!ParseInt(a.substr(0, eq), -1000000, 1000000, v) || v == 0)
                return Usage("bad state number " + a);
            numbers.push_back(static_cast<int>(v));
            if (eq == std::string::npos) continue;  // values from standard input
            // Only positive numbers take values, so -3=1 is refused.
            if (v < 0) return Usage("a read number takes no value: " + a);
            std::stringstream list(a.substr(eq + 1));
            std::string item;
            int given = 0;
            while (std::getline(list, item, ',')) {
                float f;
                if (!ParseFloat(item, f)) return Usage("bad value in " + a);
                writes.push_back(f);
                ++given;
            }
            // The number of values must match the state's size; the tests expect 1001=1,2 to be
            // refused.
            if (given != plugin::FloatsOf(static_cast<int>(v)))
                return Usage(a + ": state " + std::to_string(v) + " takes " +
                             std::to_string(plugin::FloatsOf(static_cast<int>(v))) + " value(s)");
        } else {
            return Usage("unknown command " + command);
        }
    }
    // Catches an unknown command given with no further arguments, such as fly alone.
    if (command != "read" && command != "write") return Usage("unknown command " + command);
    if (numbers.empty()) return Usage("no state numbers");

    int writeFloats = 0;
    // Counts the floats sent per exchange, from the positive numbers only; writes was filled in
    // that same order of numbers.
    for (int n : numbers) writeFloats += n > 0 ? plugin::FloatsOf(n) : 0;
    // Without --stdin every written state needs N=V: a bare write 3 leaves writes empty and is
    // refused.
    if (command == "write" && !fromStdin && static_cast<int>(writes.size()) != writeFloats)
        return Usage("give every written state its values (N=V) or use --stdin");

    // The handlers are installed only once the arguments have passed every check.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    plugin::PluginSession session;
    std::string error;
    // The signed numbers tell the session which states are read and which are written.
    if (!session.Open(host, static_cast<uint16_t>(port), title, numbers, error)) {
        std::cerr << "zavo-plug: " << error << "\n";
        return 1;
    }
    std::vector<float> reads;
    int status = 0;
    if (command == "read") {
        // Without --every a single exchange is made; with --every and no --count it runs until a
        // signal; --count K stops after K lines.
        for (long done = 0; !stopRequested; ++done) {
            if (!session.Step({}, reads, error)) {
                status = 1;
                break;
            }
            PrintValues(reads);
            if (every < 0 ? true : (count >= 0 && done + 1 >= count)) break;
            // The sleep comes after the stop test, so none follows the last exchange.
            plugin::SleepMs(static_cast<int>(every));
        }
    } else if (fromStdin) {
        std::string line;
        // Each line holds whitespace-separated floats; parsing stops at the first non-number, so
        // "1 x 2" yields one value and, when more are expected, ends the run with status 1.
        while (!stopRequested && std::getline(std::cin, line)) {
            std::stringstream in(line);
            std::vector<float> values;
            float f;
            while (in >> f) values.push_back(f);
            // Blank lines, and lines that start with a non-number, are skipped with no exchange.
            if (values.empty()) continue;
            if (static_cast<int>(values.size()) != writeFloats) {
                std::cerr << "zavo-plug: expected " << writeFloats << " values per line\n";
                status = 1;
                break;
            }
            if (!session.Step(values, reads, error)) {
                status = 1;
                break;
            }
            // Nothing is printed when every number is a write.
            if (!reads.empty()) PrintValues(reads);
        }
    } else {
        const int64_t until = plugin::MonotonicMs() + hold;
        // The do-while makes at least one exchange even with --hold 0; after that the same values
        // are sent again until hold ms have passed.
        do {
            if (!session.Step(writes, reads, error)) {
                status = 1;
                break;
            }
            if (!reads.empty()) PrintValues(reads);
        } while (!stopRequested && plugin::MonotonicMs() < until);
    }
    // The session's error text, when there is any, is reported only for a failed run.
    if (status != 0 && !error.empty()) std::cerr << "zavo-plug: " << error << "\n";
    // Close runs on every path after a successful Open, including errors and signals.
    session.Close();
    return status;
}
