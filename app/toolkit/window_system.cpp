#include "app/toolkit/window_system.h"

#include <cstdio>
#include <cstdlib>

namespace veldmark::toolkit {
namespace {

WindowSystem* current = nullptr;

}  // namespace

std::vector<FileFilter> ParseFileFilter(std::string_view filter) {
    std::vector<std::string_view> fields;
    for (;;) {
        const size_t bar = filter.find('|');
        fields.push_back(filter.substr(0, bar));
        if (bar == std::string_view::npos) {
            break;
        }
        filter.remove_prefix(bar + 1);
    }
    std::vector<FileFilter> filters;
    for (size_t i = 0; i + 1 < fields.size() && !fields[i].empty(); i += 2) {
        FileFilter entry{std::string(fields[i]), {}};
        std::string_view patterns = fields[i + 1];
        while (!patterns.empty()) {
            const size_t semicolon = patterns.find(';');
            const std::string_view pattern = patterns.substr(0, semicolon);
            if (!pattern.empty()) {
                entry.patterns.emplace_back(pattern);
            }
            patterns.remove_prefix(semicolon == std::string_view::npos ? patterns.size()
                                                                       : semicolon + 1);
        }
        filters.push_back(std::move(entry));
    }
    return filters;
}

std::string NameFilter(const FileFilter& filter) {
    std::string patterns;
    for (const std::string& pattern : filter.patterns) {
        patterns += patterns.empty() ? "" : " ";
        patterns += pattern;
    }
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
