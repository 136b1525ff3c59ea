#pragma once

namespace veldmark {

// The files that this process is writing beside their targets ("zone.obj.1a2b3c4d.part"), so
// that a signal that ends it (SIGINT, SIGTERM, SIGHUP) removes them first. The handler only
// unlinks fixed buffers of paths, which is safe in a signal handler.

// Records `path` until ForgetTemporaryFile; returns its slot, or -1 when every slot is taken
// (the file is then removed as before, only not on a signal).
int RecordTemporaryFile(const char* path);
void ForgetTemporaryFile(int slot);

// Installs the handler of SIGINT, SIGTERM and SIGHUP: it removes the recorded files, then ends
// the process by the signal as if no handler were there (status 128 + the signal's number).
void RemoveTemporaryFilesOnSignals();

}  // namespace veldmark
