#include "shell/sound/engine_synth.h"

#include <cmath>
#include <numbers>

EngineSynth::EngineSynth(int sampleRate) : rate_(sampleRate) {}

void EngineSynth::SetPosition(int position) {
    target_ = position < 0 ? 0 : position > 100 ? 100 : position;
}

void EngineSynth::Render(int16_t* out, int count) {
    // The position glides with a time constant of about 80 ms, like an engine's inertia.
    const double glide = 1.0 - std::exp(-1.0 / (0.08 * rate_));
    for (int i = 0; i < count; ++i) {
        position_ += (target_ - position_) * glide;
        const double f = FiringFrequency(position_);
        phase_ += f / rate_;
        if (phase_ >= 1.0) phase_ -= 1.0;
        const double w = 2.0 * std::numbers::pi * phase_;
        // Fundamental with decaying harmonics: a rough, buzzing tone.
        double s = std::sin(w) + 0.45 * std::sin(2 * w + 0.3) + 0.25 * std::sin(3 * w + 0.9) +
                   0.12 * std::sin(5 * w);
        // Noise bursts at each firing, as the exhaust sounds.
        noise_ = noise_ * 1664525u + 1013904223u;
        const double n = (static_cast<double>(noise_ >> 8) / 8388608.0 - 1.0);
        s += 0.15 * n * std::exp(-6.0 * phase_);
        const double loudness = 0.25 + 0.35 * position_ / 100.0;
        double v = s * loudness * 0.5;
        if (v > 1.0) v = 1.0;
        if (v < -1.0) v = -1.0;
        out[i] = static_cast<int16_t>(v * 32767.0);
    }
}
