// Time to synthesise each music track (the game makes each once, on first use), and with
// --wav DIR, the tracks written as WAV files to listen to.
#include <benchmark/benchmark.h>

#include <cstring>
#include <iostream>
#include <string>

#include "engine/audio/clip.h"
#include "engine/audio/synth.h"

namespace {

constexpr const char* kNames[] = {"menu", "garage", "level", "level2", "mission", "mission2", "comic"};

void BM_MusicTrack(benchmark::State& state) {
    auto theme = static_cast<wt::synth::Theme>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(wt::synth::Music(theme));
    state.SetLabel(kNames[state.range(0)]);
}
BENCHMARK(BM_MusicTrack)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--wav") == 0) {
            for (int t = 0; t < 7; ++t) {
                auto clip = wt::synth::Music(static_cast<wt::synth::Theme>(t));
                std::string path = std::string(argv[i + 1]) + "/music_" + kNames[t] + ".wav";
                std::string err;
                if (!wt::WriteWav(*clip, path, &err)) std::cerr << err << "\n";
                else std::cout << path << " " << clip->length() << " s\n";
            }
            return 0;
        }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
