#pragma once

// The client side of the plug-in link: one TCP connection to the simulator,
// with the would-block counting and time-out of the Simulink block, and a
// session (connect, greet, register, step, close) for tools and tests.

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
    bool Exchange(const std::vector<float>* writes, std::vector<float>& reads, std::string& error);

    PluginConnection connection_;
    int readFloats_ = 0;
    int writeFloats_ = 0;
    bool ended_ = false;  // registration end sent
    std::vector<float> initialValues_;
};

// The greeting for a title: at most 48 characters, then the carriage return.
std::string GreetingFor(const std::string& title);

}  // namespace plugin
