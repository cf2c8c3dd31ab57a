#pragma once

// Definitions shared by both ends of the plug-in link: port, limits, value
// encoding and the meaning of state numbers.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace plugin {

inline constexpr uint16_t kDefaultPort = 9001;
// Largest message either end sends or accepts.
inline constexpr std::size_t kBufferBytes = 1000;
// Floats per direction and step that fit into one message.
inline constexpr int kMaxFloats = static_cast<int>(kBufferBytes / 4);
// Blocks a connection registers at the simulator / in one Simulink model.
inline constexpr int kServerMaxBlocks = 100;
inline constexpr int kClientMaxBlocks = 256;
// Title text before its carriage return.
inline constexpr std::size_t kMaxTitle = 48;
inline constexpr char kTitleEnd = '\r';
inline constexpr const char* kDefaultTitle = "Simulink Console";
inline constexpr const char* kDefaultHost = "localhost";
// Connections the simulator serves at a time.
inline constexpr int kMaxPlugins = 6;

// Lengths of the fixed messages.
inline constexpr std::size_t kRegistrationBytes = 4;
inline constexpr std::size_t kRegistrationEndBytes = 1;
inline constexpr std::size_t kEmptyRequestBytes = 2;
inline constexpr std::size_t kEmptyReplyBytes = 1;

// Values travel as IEEE single precision, least significant byte first.
inline void PutFloat(uint8_t* out, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    out[0] = static_cast<uint8_t>(bits);
    out[1] = static_cast<uint8_t>(bits >> 8);
    out[2] = static_cast<uint8_t>(bits >> 16);
    out[3] = static_cast<uint8_t>(bits >> 24);
}

inline float GetFloat(const uint8_t* in) {
    uint32_t bits = static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
                    static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// A state number as sent: the float truncated toward zero. Values that do not
// fit an int (NaN, infinities, huge numbers) name no state and give 0.
int StateNumberFromFloat(float value);
int StateNumberFromDouble(double value);

// Magnitudes from 1000 name 3-vectors, below 1000 single floats.
inline bool IsVectorState(int n) {
    return n >= 1000 || n <= -1000;
}
// Floats one block moves per step (0 for the state number 0).
inline int FloatsOf(int n) {
    return n == 0 ? 0 : (IsVectorState(n) ? 3 : 1);
}
inline int IndexOf(int n) {
    return n < 0 ? -n : n;
}

}  // namespace plugin
