#pragma once

// The client side of the plug-in link: one TCP connection to the simulator,
// with the would-block counting and time-out of the Simulink block, and a
// session (connect, greet, register, step, close) for tools and tests.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol.h"
#include "socket_io.h"

namespace plugin {

inline constexpr const char* kClosedText = "ZAVO Closed. Please stop Simulation first.";
inline constexpr const char* kNoResponseText = "The ZAVO host does not respond.";
inline constexpr const char* kUnknownCodeText =
    "Unknown return code. Please stop Simulation first.";
inline constexpr const char* kDuplicateText =
    "Duplicate Output node. Can only write a ZAVO state once in a Simulink model.";
inline constexpr const char* kTooManyValuesText =
    "Too many ZAVO states: at most 250 values per step in each direction.";
inline constexpr const char* kConnectionClosedText = "Connection Closed.\n";

struct ClientTiming {
    // One would-block answer waits this long; more than maxWouldBlock in a row
    // give up (1500 x 10 ms, about 15 s).
    int pollIntervalMs = 10;
    int maxWouldBlock = 1500;
};

// The text for a socket error, as the block reports it.
std::string SocketErrorText(int error);

// Splits "name" or "name:port" (the port defaults to 9001).
bool SplitHostPort(const std::string& text, std::string& host, uint16_t& port);

class PluginConnection {
  public:
    enum class Status { Ok, NoSocket, Closed, NoResponse, Failed };
    struct Result {
        Status status = Status::Ok;
        std::string message;  // for everything but Ok
        bool ok() const { return status == Status::Ok; }
    };

    explicit PluginConnection(ClientTiming timing = {}) : timing_(timing) {}

    // Starts the connection and waits (counting would-blocks) until it is made.
    Result Connect(const std::string& host, uint16_t port);
    bool connected() const { return socket_.valid(); }
    // Sends all bytes; every wait counts as one would-block.
    Result Send(const uint8_t* data, std::size_t size);
    // Receives exactly size bytes.
    Result Receive(uint8_t* data, std::size_t size);
    // Shuts down sending (the orderly end) or both directions, then forgets the socket.
    void CloseSending();
    void Abort();
    int wouldBlockCount() const { return wouldBlock_; }
    void ResetWouldBlock() { wouldBlock_ = 0; }

  private:
    Result Wait(bool forReading);
    Result Fail(Status status, std::string message);

    ClientTiming timing_;
    Socket socket_;
    int wouldBlock_ = 0;
};

// The client's side of the step exchange, shared by the command-line session
// and the Simulink block: the floats of the registered blocks in registration
// order, the request built from the write values and the reply decoded into
// the read values.
class ClientStep {
  public:
    // Whether one more block with number n fits into requests and replies.
    bool Fits(int n) const;
    // Counts a registered block; its float position in the request (n > 0)
    // or the reply (n < 0).
    int Add(int n);
    // Forgets every block (a new run).
    void Reset() { *this = ClientStep{}; }

    // The registration end (the first time), one request and its reply. The
    // first request after the registration carries no values.
    PluginConnection::Result Exchange(PluginConnection& connection);

    bool registrationEnded() const { return ended_; }
    int readFloats() const { return readFloats_; }
    int writeFloats() const { return writeFloats_; }
    float* writes() { return writes_.data(); }
    float* reads() { return reads_.data(); }

  private:
    int readFloats_ = 0;
    int writeFloats_ = 0;
    bool ended_ = false;
    std::array<float, kMaxFloats> writes_{};
    std::array<float, kMaxFloats> reads_{};
};

// A whole conversation for tools: the blocks of one model given as a list of
// state numbers in registration order.
class PluginSession {
  public:
    explicit PluginSession(ClientTiming timing = {}) : connection_(timing) {}

    // Connects, greets with title and registers every number. Read numbers
    // fill initialValues (1 or 3 floats each, in order).
    bool Open(const std::string& host, uint16_t port, const std::string& title,
              const std::vector<int>& numbers, std::string& error);
    // One exchange: writes (the floats of the write blocks in order) go to the
    // simulator, reads receive the floats of the read blocks.
    bool Step(const std::vector<float>& writes, std::vector<float>& reads, std::string& error);
    void Close();

    const std::vector<float>& initialValues() const { return initialValues_; }

  private:
    bool Exchange(std::string& error);

    PluginConnection connection_;
    ClientStep step_;
    std::vector<float> initialValues_;
};

// The greeting for a title: at most 48 characters, then the carriage return.
std::string GreetingFor(const std::string& title);

}  // namespace plugin
