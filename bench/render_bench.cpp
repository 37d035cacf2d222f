// Our gauge renderer against peers, drawing one panel (every gauge of the
// modules in the gauges folder, bench/scene.h) at 100 %, 75 % and 150 % of
// its native width:
// - Ours: each gauge's renderer redraws what changed, and only the changed
//   parts go onto the panel (bench/ours.h);
// - CairoCompositor: cairo draws the whole frame, every frame;
// - CarefulCairo: cairo with the static parts drawn once per size, redrawing
//   only the damaged boxes (bench/cairo_peers.h);
// - PixmanFloor: pixman compositing the backdrop and the 25 finished gauge
//   pictures, the whole frame every frame (bench/pixman_floor.h).
// Every case has a scene with modules of its own, and the moving cases draw
// the same frames: frames 1 to 2 periods of the scene's token sequence after
// an untimed first frame that draws everything. Times are CPU time of the
// drawing alone: the moving cases time each frame's drawing apart from its
// updates ("Time" is that, "CPU" includes the updates); at rest nothing
// changes, so those cases draw again without updates, and Updates times the
// updates alone. After the run, a table gives ours against each peer from
// the medians of the repetitions:
//   build/linux/bin/orvane_bench --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true
// Before timing, the pictures of ours and each peer are compared on the same
// frame (bench/picture_check.h); --check does only that, and --no-check
// leaves it out (to profile the timed cases alone).
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "cairo_peers.h"
#include "ours.h"
#include "picture_check.h"
#include "pixman_floor.h"
#include "scene.h"

using namespace bench;

namespace {

// The CPU time of this thread: the machine is shared, and wall time says
// more about the other jobs than about the drawing.
double thread_seconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Moving frames: the updates untimed, the drawing timed.
template <typename Draw>
void moving_frames(benchmark::State& state, Scene& scene, Draw draw)
{
    for (auto _ : state) {
        scene.advance();
        double start = thread_seconds();
        draw();
        state.SetIterationTime(thread_seconds() - start);
    }
}

void count_redrawn(benchmark::State& state, long redrawn)
{
    state.counters["redrawn"] = benchmark::Counter(double(redrawn), benchmark::Counter::kAvgIterations);
}

// Moving frames of a renderer that redraws only changed gauges, counting them.
template <typename Renderer>
void moving_redrawn(benchmark::State& state)
{
    Scene scene(gauges_folder(), int(state.range(0)));
    Renderer renderer(scene);
    scene.advance();
    renderer.draw();
    long redrawn = 0;
    moving_frames(state, scene, [&] {
        renderer.draw();
        redrawn += renderer.changed_gauges();
    });
    count_redrawn(state, redrawn);
}

// The same renderer drawing a panel at rest again and again.
template <typename Renderer>
void at_rest(benchmark::State& state)
{
    Scene scene(gauges_folder(), int(state.range(0)));
    Renderer renderer(scene);
    scene.advance();
    scene.settle();
    renderer.draw();
    long redrawn = 0;
    for (auto _ : state) {
        renderer.draw();
        redrawn += renderer.changed_gauges();
    }
    count_redrawn(state, redrawn);
}

void BM_CairoCompositor(benchmark::State& state)
{
    Scene scene(gauges_folder(), int(state.range(0)));
    CairoCompositor cairo(scene);
    scene.advance();
    cairo.draw();
    moving_frames(state, scene, [&] { cairo.draw(); });
}

void BM_PixmanFloor(benchmark::State& state)
{
    Scene scene(gauges_folder(), int(state.range(0)));
    Ours ours(scene);
    scene.advance();
    ours.draw();
    PixmanFloor floor(scene, ours);
    for (auto _ : state) floor.draw();
}

// What every frame costs before any drawing.
void BM_Updates(benchmark::State& state)
{
    Scene scene(gauges_folder(), 100);
    for (auto _ : state) scene.advance();
}

void widths(benchmark::internal::Benchmark* b)
{
    b->Arg(100)->Arg(75)->Arg(150)->Unit(benchmark::kMicrosecond);
}

void moving(benchmark::internal::Benchmark* b)
{
    widths(b);
    b->UseManualTime()->Iterations(2 * Scene::kPeriod);
}

BENCHMARK(BM_Updates)->Unit(benchmark::kMicrosecond);
// The names are the ones the table of ratios below looks for.
BENCHMARK(moving_redrawn<Ours>)->Name("BM_Ours")->Apply(moving);
BENCHMARK(at_rest<Ours>)->Name("BM_OursAtRest")->Apply(widths);
BENCHMARK(BM_CairoCompositor)->Apply(moving);
BENCHMARK(moving_redrawn<CarefulCairo>)->Name("BM_CarefulCairo")->Apply(moving);
BENCHMARK(at_rest<CarefulCairo>)->Name("BM_CarefulCairoAtRest")->Apply(widths);
BENCHMARK(BM_PixmanFloor)->Apply(widths);

// Keeps each case's time per repetition (or, when only aggregates are
// reported, their median) for the table of ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            std::string key = r.run_name.function_name + "/" + r.run_name.args;
            // Manual time is the drawing's CPU time (see above).
            bool manual = r.run_name.time_type == "manual_time";
            double seconds = (manual ? r.GetAdjustedRealTime() : r.GetAdjustedCPUTime()) /
                             benchmark::GetTimeUnitMultiplier(r.time_unit);
            if (r.run_type == Run::RT_Iteration)
                repetitions_[key].push_back(seconds);
            else if (r.aggregate_name == "median" && r.aggregate_unit == benchmark::kTime)
                medians_[key] = seconds;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Median seconds of a case; 0 when it did not run.
    double median(const std::string& key) const
    {
        auto it = repetitions_.find(key);
        if (it != repetitions_.end() && !it->second.empty()) {
            std::vector<double> v = it->second;
            std::sort(v.begin(), v.end());
            size_t n = v.size();
            return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
        }
        auto m = medians_.find(key);
        return m == medians_.end() ? 0 : m->second;
    }

private:
    std::map<std::string, std::vector<double>> repetitions_;
    std::map<std::string, double> medians_;
};

void print_ratios(const RatioReporter& r)
{
    struct Row {
        const char* state;
        const char* ours;
        const char* peer;
        const char* name;
    };
    const Row rows[] = {
        {"moving", "BM_Ours", "BM_CairoCompositor", "cairo compositor"},
        {"moving", "BM_Ours", "BM_CarefulCairo", "careful cairo"},
        {"moving", "BM_Ours", "BM_PixmanFloor", "pixman floor"},
        {"at rest", "BM_OursAtRest", "BM_CarefulCairoAtRest", "careful cairo at rest"},
    };
    std::printf(
        "\nDrawing CPU time per frame, median of the repetitions (us); ratio = peer / ours, above 1 "
        "when ours is faster\n");
    std::printf("%-38s %10s %10s %8s\n", "case", "ours", "peer", "ratio");
    for (const char* width : {"100", "75", "150"})
        for (const Row& row : rows) {
            double ours = r.median(std::string(row.ours) + "/" + width);
            double peer = r.median(std::string(row.peer) + "/" + width);
            if (!(ours > 0 && peer > 0)) continue;
            std::string name = std::string(width) + "% " + row.state + " vs " + row.name;
            std::printf("%-38s %10.1f %10.1f %8.2f\n", name.c_str(), ours * 1e6, peer * 1e6, peer / ours);
        }
    if (double updates = r.median("BM_Updates/"); updates > 0)
        std::printf("Updates of every gauge, before any drawing: %.1f us per frame\n", updates * 1e6);
}

}  // namespace

int main(int argc, char** argv)
{
    bool check_only = false, check = true;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--check") == 0)
            check_only = true;
        else if (std::strcmp(argv[i], "--no-check") == 0)
            check = false;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    try {
        if (check || check_only) {
            // Timing pictures that disagree would compare different work.
            bool same = check_pictures(gauges_folder(), stdout);
            if (!same) std::fprintf(stderr, "orvane_bench: ours and a peer draw different pictures\n");
            if (check_only || !same) return same ? 0 : 1;
        }
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        print_ratios(reporter);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orvane_bench: %s\n", e.what());
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}
