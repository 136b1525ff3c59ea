#pragma once

#include <cerrno>
#include <filesystem>
#include <type_traits>

#include "base/failure.h"
#include "io/replacement_file.h"
#include "scene/text_sink.h"

namespace veldmark {

// Writes `target` with the text that `write(TextSink&)` makes, new-then-rename: an existing
// target stays as it was unless every byte is written. What `write` returns (the writer's
// report), or why the file could not be written.
template <typename Write>
Result<std::invoke_result_t<Write&, TextSink&>, OutputError> WriteTextFile(
    const std::filesystem::path& target, Write&& write) {
    ReplacementFile output;
    if (OutputResult opened = output.Open(target); !opened.ok()) {
        return opened;
    }
    TextSink out(output.stream());
    auto made = write(out);
    const bool written = out.Finish();
    if (OutputResult committed =
            output.Commit(written ? 0 : (out.error() != 0 ? out.error() : EIO));
        !committed.ok()) {
        return committed;
    }
    return made;
}

}  // namespace veldmark
