// Times the per-load precomputation of the grid overlays on the full 29-step sample: every step's
// wind barbs, pressure marks and wind-speed numbers compiled into display lists, as after a load,
// plus each layer alone and the pressure layer with isobar labels switched on. Prints figures;
// asserts nothing.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <GL/glew.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "DataVariable.h"
#include "ForecastData.h"
#include "GlContext.h"
#include "NumberField.h"
#include "PressureLabels.h"
#include "Texture.h"
#include "WindBarbField.h"

#include "BenchSample.h"

namespace {

// The application's overlay configuration over one loaded forecast.
struct Scene {
    ForecastData data;
    Texture ramp{GL_TEXTURE_2D};
    DataVariable pressure{UNIT_PASCAL, "Pressure", PRESSURE};
    DataVariable wind{UNIT_METRES_PER_SECOND, "Wind speed", WIND_SPEED};
    float colour[4] = {0.8f, 1, 1, 0.8f};
    std::unique_ptr<NumberField> numbers;
    std::unique_ptr<WindBarbField> barbs;
    std::unique_ptr<PressureLabels> labels;

    // The load comes first because every overlay is sized from the loaded grid's rows, columns and
    // step count. A failed load ends the process with status 1 rather than timing an empty
    // forecast.
    Scene() {
        if (!data.load(samplePath().c_str())) std::exit(1);
        ramp.levels = 18;
        pressure.setColormapTexture(&ramp);
        pressure.setStep(4, UNIT_MILLIBAR);
        pressure.setCentre(1016, UNIT_KEEP);
        wind.setLow(0, UNIT_KNOTS);
        wind.setHigh(40, UNIT_KEEP);
        // ForecastData::setRegion clips these bounds to the grid and also resets the search area
        // of any finders that already exist. It therefore runs before the finders are made, so
        // their own narrower area set on the next line stands.
        data.setRegion(58, 328, 99, 588);
        data.createExtremaFinders(90, 324, 99, 584);
        const int rows = data.numRows(), cols = data.numCols(), steps = data.numTimes();
        numbers = std::make_unique<NumberField>(rows, cols, steps, 1, 3);
        numbers->setRegion(58, 328, 99, 588);
        numbers->setBottomLimit(-0.81f);
        numbers->setColour(colour);
        numbers->setVariable(&wind);
        numbers->setMaximaThreshold(24);
        numbers->setSpacing(10, 2);
        numbers->attachDataset(&data);
        barbs = std::make_unique<WindBarbField>(rows, cols, steps, 10.0f);
        barbs->setRegion(58, 328, 99, 588);
        barbs->setVariable(&wind);
        barbs->attachDataset(&data);
        barbs->setDepth(0.5f);
        labels = std::make_unique<PressureLabels>(rows, cols, steps);
        labels->setRegion(58, 328, 99, 588);
        labels->setVariable(&pressure);
        labels->attachDataset(&data);
        labels->setDepth(0.1f);
        labels->setShowHL(true);
        labels->setShowLabels(false);
    }

    // Reads step i's wind-speed plane and the wind maxima at the forecast's current time, which
    // everyStep has just set to i.
    void buildNumbers(int i) { numbers->buildFrame(i, data.stepPlane(WIND_SPEED, i), data.windSpeedMaxima(), 0); }
};

// Built on the first call and never freed, so every benchmark shares one loaded forecast and its
// overlays. The sample must exist and the GL context must work before the Scene is constructed;
// otherwise the process exits with status 1.
Scene& scene() {
    static Scene* s = [] {
        ensureSample();
        testsupport::GlContext& gl = testsupport::GlContext::instance();
        if (!gl.ok()) {
            std::fprintf(stderr, "no GL context: %s\n", gl.error().c_str());
            std::exit(1);
        }
        gl.reset();
        return new Scene;
    }();
    return *s;
}

template <typename Build>
void everyStep(benchmark::State& state, Build build) {
    Scene& s = scene();
    // Each iteration is one pass over every step. setTime(i) comes before the build because the
    // maxima search reads the current time, and setTime makes sure the steps it needs have been
    // read.
    for (auto _ : state) {
        for (int i = 0; i < s.data.numTimes(); ++i) {
            s.data.setTime(i);
            build(s, i);
        }
        // Waits for queued GL work so that its cost falls inside the timed iteration.
        glFinish();
    }
    // Records the steps per pass, 29 for the sample, so a pass's time can be read per step.
    state.counters["steps"] = s.data.numTimes();
}

void BM_AllThreeLayers(benchmark::State& state) {
    everyStep(state, [](Scene& s, int i) {
        s.barbs->buildFrame(i, 1.0f);
        s.labels->buildFrame(i, 1.0f);
        s.buildNumbers(i);
    });
}
void BM_WindBarbs(benchmark::State& state) { everyStep(state, [](Scene& s, int i) { s.barbs->buildFrame(i, 1.0f); }); }
void BM_PressureMarks(benchmark::State& state) {
    everyStep(state, [](Scene& s, int i) { s.labels->buildFrame(i, 1.0f); });
}
void BM_Numbers(benchmark::State& state) { everyStep(state, [](Scene& s, int i) { s.buildNumbers(i); }); }
// The wind-maxima search the application runs for the numbers each step, on its own.
void BM_WindMaximaSearch(benchmark::State& state) {
    // DoNotOptimize keeps the returned pointer live, so the search is not dropped.
    everyStep(state, [](Scene& s, int) { benchmark::DoNotOptimize(s.data.windSpeedMaxima()); });
}
void BM_PressureMarksAndLabels(benchmark::State& state) {
    // Labels are switched on only for this run and off again after it, since the benchmarks that
    // follow share the same scene.
    scene().labels->setShowLabels(true);
    everyStep(state, [](Scene& s, int i) { s.labels->buildFrame(i, 1.0f); });
    scene().labels->setShowLabels(false);
}

// Each benchmark runs exactly three full passes, reported in milliseconds.
BENCHMARK(BM_AllThreeLayers)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WindBarbs)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PressureMarks)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Numbers)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WindMaximaSearch)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PressureMarksAndLabels)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// Supplies main, which runs the registered benchmarks.
BENCHMARK_MAIN();
