#pragma once

// Thin layer over POSIX TCP sockets: non-blocking, TCP_NODELAY, polled.

#include <cstddef>
#include <cstdint>
#include <string>

namespace plugin {

// Owns one socket descriptor.
class Socket {
  public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() { Close(); }
    Socket(Socket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    int fd() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // SHUT_RD, SHUT_WR or SHUT_RDWR; ignored on a closed socket.
    void Shutdown(int how);
    void Close();

  private:
    int fd_ = -1;
};

enum class IoStatus { Done, WouldBlock, Closed, Failed };

struct IoResult {
    IoStatus status = IoStatus::Failed;
    std::size_t bytes = 0;  // bytes moved when Done
    int error = 0;          // errno when Failed
};

IoResult ReceiveSome(int fd, void* buffer, std::size_t size);
IoResult SendSome(int fd, const void* data, std::size_t size);

// True for a dotted IPv4 address ("127.0.0.1"), the form ListenTcp takes.
bool IsIPv4Address(const std::string& text);

// Listens on address:port ("" = all local addresses; port 0 = any free one).
// Returns an invalid socket and sets error on failure.
Socket ListenTcp(const std::string& address, uint16_t port, int backlog, std::string& error);
uint16_t LocalPort(int fd);

// Accepts one waiting connection as a non-blocking, no-delay socket.
Socket AcceptConnection(int listenFd);

// Starts a non-blocking connection to host:port (IPv4); a connection still in
// progress counts as started.
Socket ConnectTcp(const std::string& host, uint16_t port, std::string& error);

// Waits at most timeoutMs for the socket to become readable (or writable).
bool WaitReadable(int fd, int timeoutMs);
bool WaitWritable(int fd, int timeoutMs);

void SleepMs(int ms);
int64_t MonotonicMs();

}  // namespace plugin
