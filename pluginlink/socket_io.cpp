/*
 * Wraps POSIX TCP calls for the plug-in link. ListenTcp, AcceptConnection and ConnectTcp each pass
 * their socket through PrepareStream, so ReceiveSome and SendSome on those sockets return at once.
 * Callers wait with WaitReadable or WaitWritable before retrying. Results come back as IoResult
 * statuses, and EINTR is retried inside each call. Socket owns its descriptor and closes it on
 * destruction or on move-assignment.
 */
#include "socket_io.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace plugin {

namespace {

// O_NONBLOCK is required, and failing to set it fails the socket. A failed TCP_NODELAY is ignored,
// since it would only delay small messages.
bool PrepareStream(int fd) {
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return false;
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return true;
}

// A signal restarts the poll with the full timeout. Both a timeout (0) and an error give false.
bool WaitFor(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    int r;
    do {
        r = poll(&p, 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    return r > 0;
}

}  // namespace

// Without the self-check, Close would shut the descriptor that is about to be kept.
Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

void Socket::Shutdown(int how) {
    if (fd_ >= 0) shutdown(fd_, how);
}

void Socket::Close() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

IoResult ReceiveSome(int fd, void* buffer, std::size_t size) {
    for (;;) {
        ssize_t n = recv(fd, buffer, size, 0);
        if (n > 0) return {IoStatus::Done, static_cast<std::size_t>(n), 0};
        // recv returning 0 is an orderly close by the peer. EAGAIN on a non-blocking socket means
        // no data has arrived yet.
        if (n == 0) return {IoStatus::Closed, 0, 0};
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return {IoStatus::WouldBlock, 0, errno};
        return {IoStatus::Failed, 0, errno};
    }
}

IoResult SendSome(int fd, const void* data, std::size_t size) {
    for (;;) {
        // MSG_NOSIGNAL turns writing to a closed peer into a Failed result instead of a SIGPIPE.
        // Done may report fewer bytes than asked for, so callers loop.
        ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n >= 0) return {IoStatus::Done, static_cast<std::size_t>(n), 0};
        if (errno == EINTR) continue;
        // ENOTCONN also counts as would-block, so a caller waits and retries on a connection that
        // ConnectTcp left in progress.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOTCONN)
            return {IoStatus::WouldBlock, 0, errno};
        return {IoStatus::Failed, 0, errno};
    }
}

bool IsIPv4Address(const std::string& text) {
    in_addr addr{};
    return inet_pton(AF_INET, text.c_str(), &addr) == 1;
}

Socket ListenTcp(const std::string& address, uint16_t port, int backlog, std::string& error) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (address.empty()) {
        addr.sin_addr.s_addr = htonl(INADDR_ANY);
    } else if (inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1) {
        error = "not an IPv4 address: " + address;
        return Socket();
    }
    Socket s(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!s.valid()) {
        error = std::strerror(errno);
        return Socket();
    }
    int one = 1;
    // SO_REUSEADDR lets the port be bound again while old connections on it linger.
    setsockopt(s.fd(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(s.fd(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 ||
        listen(s.fd(), backlog) < 0 || !PrepareStream(s.fd())) {
        error = std::strerror(errno);
        return Socket();
    }
    return s;
}

// Gives the port actually chosen after listening on port 0, as the tests use it, and gives 0 on
// failure.
uint16_t LocalPort(int fd) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) < 0) return 0;
    return ntohs(addr.sin_port);
}

Socket AcceptConnection(int listenFd) {
    for (;;) {
        int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            Socket s(fd);
            // If PrepareStream fails, s goes out of scope and closes the accepted descriptor.
            if (!PrepareStream(fd)) return Socket();
            return s;
        }
        if (errno != EINTR) return Socket();
    }
}

Socket ConnectTcp(const std::string& host, uint16_t port, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (rc != 0 || !found) {
        error = std::string("cannot resolve ") + host + ": " + gai_strerror(rc);
        return Socket();
    }
    // Only the first IPv4 result is used. The port is set afterwards because the lookup was given
    // no service.
    sockaddr_in addr = *reinterpret_cast<sockaddr_in*>(found->ai_addr);
    freeaddrinfo(found);
    addr.sin_port = htons(port);
    Socket s(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!s.valid() || !PrepareStream(s.fd())) {
        error = std::strerror(errno);
        return Socket();
    }
    // EINPROGRESS is normal for a non-blocking connect; whether it succeeds shows only at the
    // first wait or I/O.
    if (connect(s.fd(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 &&
        errno != EINPROGRESS) {
        error = std::strerror(errno);
        return Socket();
    }
    return s;
}

bool WaitReadable(int fd, int timeoutMs) {
    return WaitFor(fd, POLLIN, timeoutMs);
}
bool WaitWritable(int fd, int timeoutMs) {
    return WaitFor(fd, POLLOUT, timeoutMs);
}

void SleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The steady clock measures elapsed time unaffected by changes to the wall clock.
int64_t MonotonicMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace plugin
