// The engine sound link with the real synthesiser, its audio written by SDL's
// disk driver so the pitch can be measured.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "shell/sound/engine_sound_process.h"
#include "shell/sound/engine_synth.h"

namespace fs = std::filesystem;

namespace {

struct TempDir {
    fs::path path;
    TempDir() {
        char tmpl[] = "/tmp/zavo-sound-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(path); }
};

std::vector<int16_t> ReadSamples(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// Fundamental frequency by autocorrelation: the shortest lag that comes close
// to the best correlation.
double Pitch(const std::vector<int16_t>& s, size_t from, size_t count) {
    const int rate = EngineSynth::kSampleRate;
    const int minLag = rate / 400, maxLag = rate / 20;
    std::vector<double> r(maxLag + 1, 0.0);
    for (int lag = minLag; lag <= maxLag; ++lag) {
        double sum = 0, e0 = 0, e1 = 0;
        for (size_t i = from; i < from + count; ++i) {
            sum += double(s[i]) * s[i + lag];
            e0 += double(s[i]) * s[i];
            e1 += double(s[i + lag]) * s[i + lag];
        }
        r[lag] = sum / std::sqrt(e0 * e1 + 1e-9);
    }
    double best = 0;
    for (int lag = minLag; lag <= maxLag; ++lag) best = std::max(best, r[lag]);
    for (int lag = minLag + 1; lag < maxLag; ++lag) {
        if (r[lag] >= 0.9 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1])
            return double(rate) / lag;
    }
    return 0;
}

// Runs the program through the link at one position and returns its samples.
std::vector<int16_t> Record(const fs::path& dir, int position) {
    const fs::path out = dir / ("audio" + std::to_string(position) + ".raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    EngineSoundProcess link;
    EXPECT_TRUE(link.Start(ZAVO_ENGINE_SOUND_PROGRAM));
    EXPECT_TRUE(link.Connected());
    for (int i = 0; i < 30; ++i) {  // about 1.2 s of ticks
        link.SendPosition(position);
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    link.Stop();
    EXPECT_FALSE(link.Connected());
    return ReadSamples(out);
}

TEST(EngineSound, HigherPositionSoundsHigher) {
    TempDir dir;
    const int rate = EngineSynth::kSampleRate;
    std::vector<double> pitches;
    for (int position : {10, 90}) {
        const auto samples = Record(dir.path, position);
        ASSERT_GT(samples.size(), size_t(rate * 0.8)) << "position " << position;
        const size_t window = rate / 4;
        const double f = Pitch(samples, samples.size() - window - rate / 20 - 1, window);
        EXPECT_NEAR(f, EngineSynth::FiringFrequency(position),
                    0.1 * EngineSynth::FiringFrequency(position));
        pitches.push_back(f);
    }
    EXPECT_GT(pitches[1], 2.0 * pitches[0]);
}

TEST(EngineSound, PositionFromEngineSpeed) {
    EXPECT_EQ(EngineSoundProcess::PositionForEngineSpeed(0.0), -5);  // at rest
    EXPECT_EQ(EngineSoundProcess::PositionForEngineSpeed(3050.0), 25);
    EXPECT_EQ(EngineSoundProcess::PositionForEngineSpeed(10500.0), 100);
}

TEST(EngineSound, StartFailsWithoutReadyLine) {
    TempDir dir;
    EngineSoundProcess link;
    EXPECT_FALSE(link.Start((dir.path / "missing-program").string(), 500));
    EXPECT_FALSE(link.Connected());

    // A program that never says it is ready is ended after the wait.
    const fs::path silent = dir.path / "silent.sh";
    std::ofstream(silent) << "#!/bin/sh\nexec sleep 30\n";
    fs::permissions(silent, fs::perms::owner_all);
    EXPECT_FALSE(link.Start(silent.string(), 300));
    EXPECT_FALSE(link.Connected());
}

TEST(EngineSound, SendingNeverBlocksOnAProgramThatDoesNotRead) {
    TempDir dir;
    const fs::path deaf = dir.path / "deaf.sh";
    std::ofstream(deaf) << "#!/bin/sh\necho ready\nexec sleep 30\n";
    fs::permissions(deaf, fs::perms::owner_all);
    EngineSoundProcess link;
    ASSERT_TRUE(link.Start(deaf.string(), 2000));
    // Far more than a pipe holds: the excess is dropped, the loop goes on.
    for (int i = 0; i < 100000; ++i) link.SendPosition(i % 101);
    link.Stop();
    EXPECT_FALSE(link.Connected());
    // A new copy starts after a stop.
    ASSERT_TRUE(link.Start(deaf.string(), 2000));
    EXPECT_TRUE(link.Connected());
}

}  // namespace
