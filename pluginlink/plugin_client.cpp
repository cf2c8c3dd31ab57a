/*
 * Implements the client side of a TCP link to the simulator. PluginConnection sends and receives
 * whole buffers over a socket that can answer would-block, and counts consecutive waits until a
 * limit ends the attempt. ClientStep sums the floats each registered block adds to requests
 * (positive numbers) or replies (negative numbers) and performs one request and reply.
 * PluginSession checks the state numbers, connects, greets, sends each number and reads initial
 * values, then Step runs exchanges. Open must succeed before Step, and the first Step also sends
 * the registration end.
 */
#include "plugin_client.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace plugin {

// Maps errno values to the texts the block reports; zero has its own text and any unlisted code
// falls back to strerror.
std::string SocketErrorText(int error) {
    switch (error) {
        case 0:
            return "A successful AfxSocketInit must occur before using this API.";
        case ENETDOWN:
            return "The Windows Sockets implementation detected that the network subsystem "
                   "failed.";
        case ENOTCONN:
            return "The socket is not connected.";
        case EALREADY:
        case EINPROGRESS:
            return "A blocking Windows Sockets operation is in progress.";
        case ENOTSOCK:
        case EBADF:
            return "The descriptor is not a socket.";
        case EOPNOTSUPP:
            return "MSG_OOB was specified, but the socket is not of type SOCK_STREAM.";
        case EPIPE:
        case ESHUTDOWN:
            return "The socket has been shut down; it is not possible to call Receive on a "
                   "socket after ShutDown has been invoked with nHow set to 0 or 2.";
        case EMSGSIZE:
            return "The datagram was too large to fit into the specified buffer and was "
                   "truncated.";
        case EINVAL:
            return "The socket has not been bound with Bind.";
        case ECONNABORTED:
        case ETIMEDOUT:
            return "The virtual circuit was aborted due to timeout or other failure.";
        case ECONNRESET:
            return "The virtual circuit was reset by the remote side. ";
        default:
            return std::string("ZAVO connection failed: ") + std::strerror(error);
    }
}

// The last colon splits, so "a:b:80" gives host "a:b" and port 80. "host:" or "host:70000" fail,
// the latter after stoul, since the five-digit limit only prevents overflow. port is set to the
// default first, even when parsing fails.
bool SplitHostPort(const std::string& text, std::string& host, uint16_t& port) {
    port = kDefaultPort;
    auto colon = text.rfind(':');
    if (colon == std::string::npos) {
        host = text;
        return !host.empty();
    }
    host = text.substr(0, colon);
    std::string digits = text.substr(colon + 1);
    if (host.empty() || digits.empty() || digits.size() > 5 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    unsigned long value = std::stoul(digits);
    if (value == 0 || value > 65535) return false;
    port = static_cast<uint16_t>(value);
    return true;
}

// The title is cut to kMaxTitle characters before kTitleEnd is appended, so the terminator is
// always present.
std::string GreetingFor(const std::string& title) {
    return title.substr(0, kMaxTitle) + kTitleEnd;
}

PluginConnection::Result PluginConnection::Fail(Status status, std::string message) {
    return {status, std::move(message)};
}

// One poll of pollIntervalMs; a ready socket leaves the counter alone, and only callers reset it,
// after progress.
PluginConnection::Result PluginConnection::Wait(bool forReading) {
    bool ready = forReading ? WaitReadable(socket_.fd(), timing_.pollIntervalMs)
                            : WaitWritable(socket_.fd(), timing_.pollIntervalMs);
    if (!ready && ++wouldBlock_ > timing_.maxWouldBlock) {
        return Fail(Status::NoResponse, kNoResponseText);
    }
    return {};
}

PluginConnection::Result PluginConnection::Connect(const std::string& host, uint16_t port) {
    std::string error;
    socket_ = ConnectTcp(host, port, error);
    if (!socket_.valid()) return Fail(Status::NoSocket, error);
    // Wait for the connection to be made before the first send.
    while (!WaitWritable(socket_.fd(), timing_.pollIntervalMs)) {
        if (++wouldBlock_ > timing_.maxWouldBlock) return Fail(Status::NoResponse, kNoResponseText);
    }
    int soError = 0;
    socklen_t len = sizeof soError;
    getsockopt(socket_.fd(), SOL_SOCKET, SO_ERROR, &soError, &len);
    if (soError != 0) {
        socket_.Close();
        return Fail(Status::Failed, SocketErrorText(soError));
    }
    // Clears the waits spent connecting so they do not count against the first send.
    wouldBlock_ = 0;
    return {};
}

// A size of zero returns Ok without touching the socket. Each partial send resets the counter, so
// the limit applies to consecutive stalls only.
PluginConnection::Result PluginConnection::Send(const uint8_t* data, std::size_t size) {
    if (!socket_.valid()) return Fail(Status::Failed, SocketErrorText(ENOTCONN));
    std::size_t sent = 0;
    while (sent < size) {
        IoResult r = SendSome(socket_.fd(), data + sent, size - sent);
        if (r.status == IoStatus::Done) {
            sent += r.bytes;
            wouldBlock_ = 0;
        } else if (r.status == IoStatus::WouldBlock) {
            Result w = Wait(false);
            if (!w.ok()) return w;
        } else if (r.error == EPIPE) {
            return Fail(Status::Closed, kClosedText);  // the simulator has gone
        } else {
            return Fail(Status::Failed, SocketErrorText(r.error));
        }
    }
    return {};
}

// Returns only when exactly size bytes have arrived. If the peer closes early, the bytes already
// read stay in data and the result is Closed.
PluginConnection::Result PluginConnection::Receive(uint8_t* data, std::size_t size) {
    if (!socket_.valid()) return Fail(Status::Failed, SocketErrorText(ENOTCONN));
    std::size_t got = 0;
    while (got < size) {
        IoResult r = ReceiveSome(socket_.fd(), data + got, size - got);
        if (r.status == IoStatus::Done) {
            got += r.bytes;
            wouldBlock_ = 0;
        } else if (r.status == IoStatus::WouldBlock) {
            Result w = Wait(true);
            if (!w.ok()) return w;
        } else if (r.status == IoStatus::Closed) {
            return Fail(Status::Closed, kClosedText);
        } else {
            return Fail(Status::Failed, SocketErrorText(r.error));
        }
    }
    return {};
}

// Shutting down the write side first lets the peer see an orderly end of stream.
void PluginConnection::CloseSending() {
    socket_.Shutdown(SHUT_WR);
    socket_.Close();
}

void PluginConnection::Abort() {
    socket_.Shutdown(SHUT_RDWR);
    socket_.Close();
}

// The sign of n picks the direction; the block fits if the new total stays at or below kMaxFloats.
bool ClientStep::Fits(int n) const {
    return (n < 0 ? readFloats_ : writeFloats_) + FloatsOf(n) <= kMaxFloats;
}

// Returns the block's offset before counting it: after write blocks of 1 and 3 floats, the next
// write block starts at float 4.
int ClientStep::Add(int n) {
    int& count = n < 0 ? readFloats_ : writeFloats_;
    const int at = count;
    count += FloatsOf(n);
    return at;
}

// The first call sends 3 bytes: the registration end plus an empty request. Later calls send 2
// zero bytes when nothing is written, else 4 bytes per float, so 4 write floats give 16 bytes.
PluginConnection::Result ClientStep::Exchange(PluginConnection& connection) {
    uint8_t bytes[kRegistrationEndBytes + kBufferBytes];
    std::size_t size = 0;
    const bool first = !ended_;
    if (first) bytes[size++] = 0;  // the registration end, sent with the first request
    if (first || writeFloats_ == 0) {
        bytes[size++] = 0;
        bytes[size++] = 0;
    } else {
        for (int i = 0; i < writeFloats_; ++i, size += 4)
            PutFloat(bytes + size, writes_[static_cast<std::size_t>(i)]);
    }
    // Set before sending, so a failed send never resends the registration end.
    ended_ = true;
    PluginConnection::Result r = connection.Send(bytes, size);
    if (!r.ok()) return r;
    size = readFloats_ == 0 ? kEmptyReplyBytes : 4 * static_cast<std::size_t>(readFloats_);
    r = connection.Receive(bytes, size);
    if (!r.ok()) return r;
    for (int i = 0; i < readFloats_; ++i)
        reads_[static_cast<std::size_t>(i)] = GetFloat(bytes + 4 * i);
    return r;
}

// All numbers are checked before any network activity, so a bad list fails without connecting.
bool PluginSession::Open(const std::string& host, uint16_t port, const std::string& title,
                         const std::vector<int>& numbers, std::string& error) {
    if (numbers.size() > static_cast<std::size_t>(kClientMaxBlocks)) {
        error = "Too many ZAVO blocks: at most 256.";
        return false;
    }
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        // A number must survive conversion to float and back unchanged, and zero is rejected.
        const int n = StateNumberFromFloat(static_cast<float>(numbers[i]));
        if (n == 0 || n != numbers[i]) {
            error = "State number " + std::to_string(numbers[i]) + " names no state.";
            return false;
        }
        // Only write numbers (positive) are checked against earlier entries; read numbers may
        // repeat.
        if (n > 0 && std::find(numbers.begin(), numbers.begin() + static_cast<std::ptrdiff_t>(i),
                               n) != numbers.begin() + static_cast<std::ptrdiff_t>(i)) {
            error = kDuplicateText;
            return false;
        }
        if (!step_.Fits(n)) {
            error = kTooManyValuesText;
            return false;
        }
        step_.Add(n);
    }
    PluginConnection::Result r = connection_.Connect(host, port);
    if (r.ok()) {
        std::string greeting = GreetingFor(title);
        r = connection_.Send(reinterpret_cast<const uint8_t*>(greeting.data()), greeting.size());
    }
    // Each number goes out as a 4-byte float. A read number is answered at once with its initial
    // floats, and the 12-byte buffer holds up to three of them.
    for (std::size_t i = 0; r.ok() && i < numbers.size(); ++i) {
        uint8_t bytes[12];
        PutFloat(bytes, static_cast<float>(numbers[i]));
        r = connection_.Send(bytes, 4);
        if (r.ok() && numbers[i] < 0) {
            int floats = FloatsOf(numbers[i]);
            r = connection_.Receive(bytes, 4 * static_cast<std::size_t>(floats));
            for (int k = 0; r.ok() && k < floats; ++k)
                initialValues_.push_back(GetFloat(bytes + 4 * k));
        }
    }
    // Any failure in connecting, greeting or registering aborts the socket, so connected() is
    // false afterwards.
    if (!r.ok()) {
        error = r.message;
        connection_.Abort();
        return false;
    }
    return true;
}

// Aborting on failure makes later Step calls fail at once with the not-connected text.
bool PluginSession::Exchange(std::string& error) {
    PluginConnection::Result r = step_.Exchange(connection_);
    if (!r.ok()) {
        error = r.message;
        connection_.Abort();
        return false;
    }
    return true;
}

bool PluginSession::Step(const std::vector<float>& writes, std::vector<float>& reads,
                         std::string& error) {
    if (!connection_.connected()) {
        error = SocketErrorText(ENOTCONN);
        return false;
    }
    // The first request after the registration carries no values.
    if (!step_.registrationEnded() && !Exchange(error)) return false;
    // Missing write values are sent as 0.0f, and extra ones are ignored.
    for (int i = 0; i < step_.writeFloats(); ++i) {
        const auto at = static_cast<std::size_t>(i);
        step_.writes()[at] = at < writes.size() ? writes[at] : 0.0f;
    }
    if (!Exchange(error)) return false;
    reads.assign(step_.reads(), step_.reads() + step_.readFloats());
    return true;
}

// Does nothing if the connection was never made or was already aborted.
void PluginSession::Close() {
    if (connection_.connected()) connection_.CloseSending();
}

}  // namespace plugin
