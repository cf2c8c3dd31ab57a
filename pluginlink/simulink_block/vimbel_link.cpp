/*
 * Runs one plug-in connection for every block instance in the process. Start connects when the
 * first block starts and counts each block. Outputs is called once per block in turn: an
 * unregistered block registers its state number, a read block copies its floats from the last
 * reply, and a write block copies its inputs into the next request. The exchange of request and
 * reply happens when block 0's turn comes round. Terminate closes the connection only when the
 * last block ends.
 */
#include "vimbel_link.h"

#include <algorithm>
#include <cerrno>

namespace vimbel {

using plugin::PluginConnection;

// A function-local static, so every block instance in the process shares this one link, and it is
// created on first use.
VimbelLink& TheLink() {
    static VimbelLink link;
    return link;
}

// The message is kept in message_, so the returned pointer stays valid until the next Fail
// overwrites it.
Outcome VimbelLink::Fail(Outcome::Kind kind, std::string message) {
    message_ = std::move(message);
    return {kind, message_.c_str()};
}

// On NoResponse the connection is dropped and blockCount_ is cleared, so a later Start reconnects
// from scratch. The other failures stop with the connection's own text, or with a fallback text if
// that is empty, and they leave connection_ in place.
Outcome VimbelLink::Check(Environment& env, const PluginConnection::Result& r) {
    switch (r.status) {
        case PluginConnection::Status::Ok:
            return {};
        case PluginConnection::Status::NoResponse:
            connection_->Abort();
            connection_.reset();
            env.Print(plugin::kConnectionClosedText);
            blockCount_ = 0;
            env.Sleep(timing_.endDelayMs);
            return Fail(Outcome::Kind::Stop, plugin::kNoResponseText);
        case PluginConnection::Status::NoSocket:
        case PluginConnection::Status::Closed:
        case PluginConnection::Status::Failed:
            break;
    }
    return Fail(Outcome::Kind::Stop, r.message.empty() ? plugin::kUnknownCodeText : r.message);
}

Outcome VimbelLink::Start(Environment& env) {
    // Only the first block of a run sets up the connection; each later block only takes the next
    // table slot.
    if (blockCount_ == 0) {
        env.Print("Initializing communication\n");
        env.Sleep(timing_.startDelayMs);
        std::string title = env.Variable("title").value_or(plugin::kDefaultTitle);
        std::string hostText = env.Variable("host").value_or(plugin::kDefaultHost);
        // Clearing the table and the step drops any registration left over from an earlier run.
        numbers_.fill(0);
        step_.Reset();
        std::string host;
        uint16_t port;
        connection_ = std::make_unique<PluginConnection>(timing_.client);
        // A host text that SplitHostPort refuses ends with the error status before any connection
        // is tried; the tests show "h:0" and ":9001" refused, and "localhost" taking port 9001.
        if (!plugin::SplitHostPort(hostText, host, port)) {
            connection_.reset();
            return Fail(Outcome::Kind::ErrorStatus, kCouldNotCreateSocket);
        }
        PluginConnection::Result r = connection_->Connect(host, port);
        if (r.status == PluginConnection::Status::NoSocket) {
            connection_.reset();
            return Fail(Outcome::Kind::ErrorStatus, kCouldNotCreateSocket);
        }
        if (r.ok()) {
            env.Sleep(timing_.greetDelayMs);
            std::string greeting = plugin::GreetingFor(title);
            r = connection_->Send(reinterpret_cast<const uint8_t*>(greeting.data()),
                                  greeting.size());
        }
        // A failed connect or greeting goes through Check, which may stop the simulation;
        // connection_ is reset in every case, so connected() reports false.
        if (!r.ok()) {
            Outcome o = Check(env, r);
            connection_.reset();
            return o;
        }
    }
    if (connection_) connection_->ResetWouldBlock();
    if (blockCount_ >= plugin::kClientMaxBlocks)
        return Fail(Outcome::Kind::ErrorStatus, kTooManyBlocks);
    // A number of 0 marks the new slot as unregistered. current_ returns to 0 so that the next
    // Outputs call serves block 0 first.
    numbers_[static_cast<std::size_t>(blockCount_++)] = 0;
    current_ = 0;
    return {};
}

Outcome VimbelLink::Exchange(Environment& env) {
    return Check(env, step_.Exchange(*connection_));
}

// Blocks whose number Fits refuses are never sent. A duplicate write number is still recorded,
// sent and added, so both ends stay aligned, and the error is returned only at the end.
Outcome VimbelLink::RegisterBlock(Environment& env, int b, const double* u, double* y) {
    // The number is decided once, from the float that goes on the wire, so
    // both ends agree on it (-999.99999999 is sent as -1000: a vector read).
    const float sent = static_cast<float>(u[0]);
    const int n = plugin::StateNumberFromFloat(sent);
    if (!step_.Fits(n)) return Fail(Outcome::Kind::ErrorStatus, plugin::kTooManyValuesText);
    Outcome outcome;
    if (n > 0 && std::find(numbers_.begin(), numbers_.begin() + b, n) != numbers_.begin() + b) {
        outcome = Fail(Outcome::Kind::ErrorStatus, plugin::kDuplicateText);
    }
    numbers_[static_cast<std::size_t>(b)] = n;
    uint8_t bytes[12];
    plugin::PutFloat(bytes, sent);
    // The 12-byte buffer and the 3-wide output bound what a block can carry: FloatsOf must not
    // exceed 3.
    PluginConnection::Result r = connection_->Send(bytes, plugin::kRegistrationBytes);
    if (!r.ok()) return Check(env, r);
    // Both ends keep the blocks in registration order: the offsets follow it.
    const int at = step_.Add(n);
    offset_[static_cast<std::size_t>(b)] = at;
    // The reply to a read registration already holds its current values. They are kept in reads()
    // so Outputs can repeat them before the first exchange, and they are also copied to y.
    if (n < 0) {
        const int floats = plugin::FloatsOf(n);
        r = connection_->Receive(bytes, 4 * static_cast<std::size_t>(floats));
        if (!r.ok()) return Check(env, r);
        for (int i = 0; i < floats; ++i) {
            const float v = plugin::GetFloat(bytes + 4 * i);
            step_.reads()[static_cast<std::size_t>(at + i)] = v;
            y[i] = v;
        }
    }
    return outcome;
}

Outcome VimbelLink::Outputs(Environment& env, const double* u, double* y) {
    // Zeroing first means that a block that returns early, or writes nothing, outputs zeros.
    y[0] = y[1] = y[2] = 0.0;
    if (!connection_ || blockCount_ == 0) {
        return Fail(Outcome::Kind::Stop, plugin::SocketErrorText(ENOTCONN));
    }
    const int b = current_;
    // Example with 3 blocks: b runs 0, 1, 2, 0, … so the exchange happens once per round. Block
    // 0's own writes are copied after the exchange and go out in the next round.
    current_ = (current_ + 1) % blockCount_;
    if (b == 0 && numbers_[0] != 0) {
        Outcome o = Exchange(env);
        if (!o.ok()) return o;
    }
    const int n = numbers_[static_cast<std::size_t>(b)];
    const std::size_t at = static_cast<std::size_t>(offset_[static_cast<std::size_t>(b)]);
    if (n < 0) {
        for (int i = 0; i < plugin::FloatsOf(n); ++i)
            y[i] = step_.reads()[at + static_cast<std::size_t>(i)];
    } else if (n > 0) {
        for (int i = 0; i < plugin::FloatsOf(n); ++i)
            step_.writes()[at + static_cast<std::size_t>(i)] = static_cast<float>(u[1 + i]);
    } else if (!step_.registrationEnded()) {
        // Blocks register until the registration has ended; later ones stay out.
        return RegisterBlock(env, b, u, y);
    }
    return {};
}

// Terminate is called once per block; only the call for the last remaining block closes the
// connection.
void VimbelLink::Terminate(Environment& env) {
    if (blockCount_ > 1) {
        --blockCount_;
        return;
    }
    if (connection_) {
        env.Sleep(timing_.endDelayMs);
        connection_->CloseSending();
        connection_.reset();
        env.Print(plugin::kConnectionClosedText);
    }
    blockCount_ = 0;
}

}  // namespace vimbel
