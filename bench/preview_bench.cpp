// Frames per second of the preview on the real zone at 1280 x 800, as the window shows it (the
// zone model of zone.s3d, textured) and grey from its scene tree (zone.wld), against the
// yardstick of an empty frame (clearing and showing it, which every frame pays for). Each iteration
// turns the camera a little, asks the view for a frame and waits until the window has shown it.
// Needs OpenGL: bench/preview_bench.sh runs it on Xvfb with Mesa's software renderer, on two cores.
// BM_Import times what the window does when the real zone's archive is opened.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <cmath>
#include <filesystem>
#include <memory>

#include "app/preview/model_preview.h"
#include "app/preview/preview_view.h"
#include "app/preview/surface_format.h"
#include "app/toolkit/scripted_window_system.h"
#include "app/veldmark_app.h"
#include "app/veldmark_dlg.h"
#include "archive/wld_input.h"
#include "model/build_model.h"
#include "scene/scene.h"

namespace {

using veldmark::PreviewScene;
using veldmark::PreviewView;

const std::filesystem::path kZone = std::filesystem::path(VELDMARK_CORPUS_DIR) / "zone.wld";
const std::filesystem::path kArchive = std::filesystem::path(VELDMARK_CORPUS_DIR) / "zone.s3d";
constexpr int kWidth = 1280;
constexpr int kHeight = 800;

// One view for every benchmark, made by main once the application is there.
PreviewView* view = nullptr;

PreviewView& View() {
    return *view;
}

// Shows one frame of the view and waits for it, sleeping in an event loop (a loop that spins
// would take the cores from the renderer); false after a second without one.
bool ShowFrame(PreviewView& view, int frame) {
    const double angle = 0.01 * frame;
    view.LookFrom({1.21 * std::cos(angle) + 0.23 * std::sin(angle),
                   1.21 * std::sin(angle) - 0.23 * std::cos(angle), 1.0});
    QEventLoop wait;
    bool shown = false;
    view.onFrameShown = [&] {
        shown = true;
        wait.quit();
    };
    QTimer::singleShot(1000, &wait, &QEventLoop::quit);
    view.RequestFrame();
    wait.exec();
    view.onFrameShown = nullptr;
    return shown;
}

void RunFrames(benchmark::State& state, PreviewScene scene) {
    QString why;
    if (!PreviewView::OpenGlAvailable(&why)) {
        state.SkipWithError(why.toStdString().c_str());
        return;
    }
    PreviewView& view = View();
    view.SetScene(std::move(scene));
    // The first frame uploads the scene.
    if (!ShowFrame(view, 0)) {
        state.SkipWithError("the window shows no frames");
        return;
    }
    int frame = 1;
    for (auto _ : state) {
        if (!ShowFrame(view, frame++)) {
            state.SkipWithError("a frame did not come within a second");
            return;
        }
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["triangles"] = static_cast<double>(view.uploadReport().triangles);
}

void BM_EmptyFrame(benchmark::State& state) {
    RunFrames(state, PreviewScene());
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZoneFrame(benchmark::State& state) {
    veldmark::Scene scene;
    if (!std::filesystem::exists(kZone) || !scene.loadedFile.Load(kZone)) {
        state.SkipWithError("the corpus file zone.wld is absent or unreadable");
        return;
    }
    scene.BuildTree();
    RunFrames(state, veldmark::PreviewOfScene(scene));
}
BENCHMARK(BM_ZoneFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TexturedZoneFrame(benchmark::State& state) {
    veldmark::ZoneInput zone;
    veldmark::WldFile file;
    if (!zone.Open(kArchive.string()) || !zone.Load(file, {})) {
        state.SkipWithError("the corpus file zone.s3d is absent or unreadable");
        return;
    }
    veldmark::ModelOptions options;
    options.invisible = true;  // as the window builds it; hidden unless asked for
    const veldmark::ModelResult built =
        veldmark::BuildZoneModel(file, zone.BitmapsOf(veldmark::FolderTextureSource), options);
    RunFrames(state, veldmark::PreviewOfModel(built.model));
    state.counters["textures"] = static_cast<double>(built.model.textures.size());
}
BENCHMARK(BM_TexturedZoneFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// Import of the real zone's archive as the window does it, and the preview's description of
// what it read, which the desktop makes next.
void BM_Import(benchmark::State& state) {
    if (!std::filesystem::exists(kArchive)) {
        state.SkipWithError("the corpus file zone.s3d is absent");
        return;
    }
    veldmark::toolkit::ScriptedWindowSystem windowSystem;
    veldmark::CVeldmarkApp app;
    veldmark::CVeldmarkDlg window;
    app.mainWindow = &window;
    if (!window.Create(veldmark::CVeldmarkDlg::IDD)) {
        state.SkipWithError("the window cannot be made");
        return;
    }
    for (auto _ : state) {
        window.OpenZone(kArchive);
        benchmark::DoNotOptimize(veldmark::PreviewOfModel(window.model()));
    }
    if (!windowSystem.messageBoxes.empty()) {
        state.SkipWithError(windowSystem.messageBoxes.front().text.c_str());
    }
}
BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    veldmark::UsePreviewSurfaceFormat();
    QApplication app(argc, argv);
    PreviewView shown;
    const int width =
        qEnvironmentVariableIntValue("W") ? qEnvironmentVariableIntValue("W") : kWidth;
    const int height =
        qEnvironmentVariableIntValue("H") ? qEnvironmentVariableIntValue("H") : kHeight;
    shown.resize(width, height);
    shown.show();
    view = &shown;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
