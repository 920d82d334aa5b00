// Cost of drawing comic pages: one page at the heights the viewer asks for (720 px: a 1280x720
// window shows a page about 636 px high; 1080 px is the most it ever draws), and every page of
// the longest comic.
#include <benchmark/benchmark.h>

#include "game/frontend/comic_art.h"

namespace {

void BM_ComicPage(benchmark::State& state) {
    const int height = static_cast<int>(state.range(0));
    for (auto _ : state) {
        game::comic_art::ClearCache();
        benchmark::DoNotOptimize(game::comic_art::Page(0, 0, height));
    }
}
BENCHMARK(BM_ComicPage)->Arg(636)->Arg(954)->Arg(1080)->Unit(benchmark::kMillisecond);

void BM_WholeComic(benchmark::State& state) {
    for (auto _ : state) {
        game::comic_art::ClearCache();
        for (int p = 0; p < game::comic_art::PageCount(4); ++p)
            benchmark::DoNotOptimize(game::comic_art::Page(4, p, 954));
    }
}
BENCHMARK(BM_WholeComic)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
