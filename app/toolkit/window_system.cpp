/*
 * Tracks the current window system as a chain: the constructor remembers the one before it and
 * takes its place, and the destructor puts that one back if this one is still current.
 */
#include "app/toolkit/window_system.h"

#include <cstdio>
#include <cstdlib>

namespace veldmark::toolkit {
namespace {

WindowSystem* current = nullptr;

}  // namespace

std::string NameFilter(const FileFilter& filter) {
    std::string patterns;
    for (const std::string& pattern : filter.patterns) {
        patterns += patterns.empty() ? "" : " ";
        patterns += pattern;
    }
    // The patterns {"*.wld", "*.s3d"} give "(*.wld *.s3d)", so "Zones" becomes "Zones (*.wld
    // *.s3d)". A description listing them in another order gets the ending appended as well.
    const std::string ending = "(" + patterns + ")";
    if (filter.description.ends_with(ending)) {
        return filter.description;
    }
    return filter.description + " " + ending;
}

WindowSystem::WindowSystem() : previous_(current) {
    current = this;
}

WindowSystem::~WindowSystem() {
    if (current == this) {
        current = previous_;
    }
}

WindowSystem& WindowSystem::Current() {
    if (current == nullptr) {
        std::fputs("veldmark: the dialog toolkit was used without a window system\n", stderr);
        std::abort();
    }
    return *current;
}

void WindowSystem::PostQuit(int exitCode) {
    quitCode_ = exitCode;
}

}  // namespace veldmark::toolkit
