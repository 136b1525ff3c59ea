// Frames per second of the preview on the real zone at 1280 x 800, as the window shows it (the
// zone model of zone.s3d, textured, with its 2,829 placed objects and without them) and grey
// from its scene tree (zone.wld), against the yardstick of an empty frame (clearing and showing
// it, which every frame pays for). Each iteration turns the camera a little, asks the view for a
// frame and waits until the window has shown it. Needs OpenGL: bench/preview_bench.sh runs it on
// Xvfb with Mesa's software renderer, on two cores. `triangles` counts what the scene uploads,
// each copy counted; with the objects, the last frame's placements drawn whole, as impostors and
// left outside the view, and the triangles it drew (`drawn`).
// BM_Import... time what the window does when the real zone's archive is opened: the zone alone
// (as before the window read its objects), and with its objects and lights.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/preview/model_preview.h"
#include "app/preview/preview_view.h"
#include "app/preview/surface_format.h"
#include "app/toolkit/scripted_window_system.h"
#include "app/veldmark_app.h"
#include "app/veldmark_dlg.h"
#include "archive/archive.h"
#include "bench/best_of.h"
#include "companions/companions.h"
#include "scene/scene.h"

namespace {

using veldmark::PreviewScene;
using veldmark::PreviewView;

const std::filesystem::path kZone = std::filesystem::path(VELDMARK_CORPUS_DIR) / "zone.wld";
const std::filesystem::path kArchive = std::filesystem::path(VELDMARK_CORPUS_DIR) / "zone.s3d";
const std::filesystem::path kObjectModels =
    std::filesystem::path(VELDMARK_CORPUS_DIR) / "zone-objects.wld";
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
    // The impostors' pictures are taken while the window is idle; the frames timed come after.
    while (view.ImpostorsPending()) {
        QEventLoop wait;
        QTimer::singleShot(5, &wait, &QEventLoop::quit);
        wait.exec();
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

// The window on the scripted window system, which imports as the program does.
class Window {
public:
    Window() {
        app_.mainWindow = &window_;
        made_ = window_.Create(veldmark::CVeldmarkDlg::IDD);
    }

    // Imports the real zone's archive with what `companions` asks for; false after telling
    // `state` why it cannot.
    bool Import(benchmark::State& state, const veldmark::CompanionOptions& companions) {
        if (!made_ || !std::filesystem::exists(kArchive)) {
            state.SkipWithError("no window, or the corpus file zone.s3d is absent");
            return false;
        }
        window_.companions = companions;
        window_.OpenZone(kArchive);
        if (!windowSystem_.messageBoxes.empty()) {
            state.SkipWithError(windowSystem_.messageBoxes.front().text.c_str());
            return false;
        }
        return true;
    }
    const veldmark::ZoneModel& model() const { return window_.model(); }

private:
    veldmark::toolkit::ScriptedWindowSystem windowSystem_;
    veldmark::CVeldmarkApp app_;
    veldmark::CVeldmarkDlg window_;
    bool made_ = false;
};

// The zone alone, as the window showed it before it read the zone's objects and lights.
veldmark::CompanionOptions ZoneAlone() {
    veldmark::CompanionOptions companions;
    companions.noObjects = true;
    companions.noLights = true;
    return companions;
}

// zone-objects.wld in a work folder with the zone archive's bitmaps, the pines' among them:
// the corpus has the object archive's WLD but not its bitmaps, and the frames are to be those
// of the pines as the game draws them, textured with holes. Empty when it cannot be made.
std::filesystem::path ModelsWithBitmaps() {
    namespace fs = std::filesystem;
    const fs::path folder = veldmark::bench::WorkFolder("veldmark-preview-bench");
    std::error_code failed;
    fs::remove_all(folder, failed);
    fs::create_directories(folder, failed);
    veldmark::Archive archive;
    if (failed || !archive.Open(kArchive).ok() ||
        !fs::copy_file(kObjectModels, folder / kObjectModels.filename(), failed)) {
        return {};
    }
    for (const veldmark::ArchiveEntry& entry : archive.entries()) {
        std::vector<uint8_t> bytes;
        if (entry.content == veldmark::ContentKind::kBmp && archive.Inflate(entry, bytes).ok()) {
            std::ofstream(folder / entry.name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
        }
    }
    return folder / kObjectModels.filename();
}

// The zone with its objects, their models those of ModelsWithBitmaps, and its lights.
veldmark::CompanionOptions WithObjects() {
    static const std::filesystem::path models = ModelsWithBitmaps();
    veldmark::CompanionOptions companions;
    companions.models = models.string();
    return companions;
}

void BM_TexturedZoneFrame(benchmark::State& state) {
    Window window;
    if (window.Import(state, ZoneAlone())) {
        RunFrames(state, veldmark::PreviewOfModel(window.model()));
        state.counters["textures"] = static_cast<double>(window.model().textures.size());
    }
}
BENCHMARK(BM_TexturedZoneFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ObjectsZoneFrame(benchmark::State& state) {
    Window window;
    if (window.Import(state, WithObjects())) {
        RunFrames(state, veldmark::PreviewOfModel(window.model()));
        state.counters["placements"] = static_cast<double>(View().uploadReport().placements);
        state.counters["whole"] = static_cast<double>(View().frameReport().whole);
        state.counters["impostors"] = static_cast<double>(View().frameReport().impostors);
        state.counters["outside"] = static_cast<double>(View().frameReport().outside);
        state.counters["drawn"] = static_cast<double>(View().frameReport().triangles);
    }
}
BENCHMARK(BM_ObjectsZoneFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the window does when the zone is opened, and the preview's description of what it
// read, which the desktop makes next: the zone alone (the yardstick), and with its objects and
// lights.
void RunImports(benchmark::State& state, const veldmark::CompanionOptions& companions) {
    Window window;
    for (auto _ : state) {
        if (!window.Import(state, companions)) {
            return;
        }
        benchmark::DoNotOptimize(veldmark::PreviewOfModel(window.model()));
    }
    state.counters["placements"] = static_cast<double>(window.model().placements.size());
}

void BM_ImportZoneAlone(benchmark::State& state) {
    RunImports(state, ZoneAlone());
}
BENCHMARK(BM_ImportZoneAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImportWithObjects(benchmark::State& state) {
    RunImports(state, WithObjects());
}
BENCHMARK(BM_ImportWithObjects)->Unit(benchmark::kMillisecond)->UseRealTime();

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
