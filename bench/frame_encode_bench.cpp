// What a served frame costs to encode: the patches `serve` sends while the
// shipped panel flies the demo flight, encoded as PNG the way the page gets
// them. Counters give the bytes per frame, so speed and size can be weighed
// together. Run it with:
//   build/linux/bin/orvane_frame_encode_bench
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "host/panel/panel_draw.h"
#include "host/panel/session.h"
#include "host/web/png_encode.h"

namespace {

using gaugehost::Image;

// The patches of two seconds of the demo flight at full power, after the
// engine has settled: what `serve` encodes 18 times a second.
const std::vector<std::vector<Image>>& demo_frames()
{
    static const std::vector<std::vector<Image>> frames = [] {
        gaugehost::Session session(ORVANE_SOURCE_DIR "/panels/orvane.cfg", ORVANE_GAUGES_DIR);
        session.aircraft().preset_running();
        session.aircraft().start_demo_flight(/*work_levers=*/true);
        gaugehost::PanelCompositor compositor;
        for (auto& w : session.panel().windows()) compositor.refresh(w);
        session.run_until(60);
        std::vector<std::vector<Image>> out;
        for (int tick = 0; tick < 36; ++tick) {
            session.tick();
            std::vector<Image> patches;
            for (auto& w : session.panel().windows()) {
                if (!w.visible) continue;
                for (const gaugehost::Rect& r : compositor.refresh(w))
                    patches.push_back(compositor.compose(w, r));
            }
            out.push_back(std::move(patches));
        }
        return out;
    }();
    return frames;
}

void BM_EncodeDemoFrame(benchmark::State& state)
{
    const auto& frames = demo_frames();
    size_t bytes = 0, pixels = 0, patches = 0, encoded = 0;
    size_t i = 0;
    for (auto _ : state) {
        for (const Image& p : frames[i % frames.size()]) {
            std::string png = gaugehost::web::encode_png(p, 0, 0, p.width, p.height);
            bytes += png.size();
            pixels += size_t(p.width) * size_t(p.height);
            ++patches;
            benchmark::DoNotOptimize(png);
        }
        ++encoded;
        ++i;
    }
    state.counters["bytes_per_frame"] = double(bytes) / double(encoded);
    state.counters["pixels_per_frame"] = double(pixels) / double(encoded);
    state.counters["patches_per_frame"] = double(patches) / double(encoded);
}
BENCHMARK(BM_EncodeDemoFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
