#pragma once

#include <cstdint>

// Engine sound: a firing pulse train shaped by a few harmonics plus a little
// combustion noise. Pitch and loudness glide towards the speed position.
class EngineSynth {
  public:
    static constexpr int kSampleRate = 22050;

    explicit EngineSynth(int sampleRate);
    void SetPosition(int position);  // 0..100, clamped
    void Render(int16_t* out, int count);

    // Firing frequency in Hz for a speed position.
    static double FiringFrequency(double position) { return 28.0 + 1.7 * position; }

  private:
    double rate_;
    double target_ = 0.0;
    double position_ = 0.0;
    double phase_ = 0.0;
    uint32_t noise_ = 22222u;
};
