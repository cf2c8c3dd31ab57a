// zavo-engine-sound: a small engine sound synthesiser. It reads one speed
// position 0..100 per line on standard input and plays an engine whose firing
// frequency and loudness follow it. It prints "ready" once the audio device is
// open and ends at the end of its input.
#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/sound/engine_synth.h"

namespace {

std::atomic<int> g_position{0};

void Fill(void* userdata, Uint8* stream, int len) {
    auto* synth = static_cast<EngineSynth*>(userdata);
    synth->SetPosition(g_position.load(std::memory_order_relaxed));
    synth->Render(reinterpret_cast<int16_t*>(stream), len / static_cast<int>(sizeof(int16_t)));
}

// The manual page zavo-engine-sound(1) is written from this text.
const char* kHelp = R"(NAME
    zavo-engine-sound - engine sound synthesiser of the zavo simulator

SYNOPSIS
    zavo-engine-sound

DESCRIPTION
    Plays the sound of an engine on the default audio device (SDL). It reads
    one speed position 0..100 per line on standard input, and the firing
    frequency and loudness follow it; it prints "ready" once the audio device
    is open and ends at the end of its input. zavo starts it when "Engine
    Sound" is ticked; it is not meant to be started by hand.

EXIT STATUS
    0 at the end of the input; 1 when no audio device can be opened.

SEE ALSO
    zavo(1)
)";

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (SDL_Init(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "zavo-engine-sound: no audio: %s\n", SDL_GetError());
        return 1;
    }
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = EngineSynth::kSampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    EngineSynth synth(EngineSynth::kSampleRate);
    want.callback = Fill;
    want.userdata = &synth;
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (device == 0) {
        std::fprintf(stderr, "zavo-engine-sound: cannot open audio: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    SDL_PauseAudioDevice(device, 0);
    std::printf("ready\n");
    std::fflush(stdout);

    char line[64];
    bool partial = false;  // the rest of an over-long line is dropped
    while (std::fgets(line, sizeof line, stdin)) {
        const bool complete = std::strchr(line, '\n') != nullptr;
        if (!partial) {
            char* end = nullptr;
            const long value = std::strtol(line, &end, 10);
            if (end != line)
                g_position.store(static_cast<int>(value < 0 ? 0 : value > 100 ? 100 : value));
        }
        partial = !complete;
    }
    SDL_CloseAudioDevice(device);
    SDL_Quit();
    return 0;
}
