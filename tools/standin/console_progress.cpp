#include "console_progress.h"

#include "interruption.h"

#include <windows.h>

#include <io.h>

#include <cstdio>

namespace standin {
namespace {

// Counts from an arbitrary start, so only differences between two calls mean anything.
double Seconds() {
    LARGE_INTEGER t;
    LARGE_INTEGER f;
    QueryPerformanceCounter(&t);
    QueryPerformanceFrequency(&f);
    return double(t.QuadPart) / double(f.QuadPart);
}

void Show(const std::string& text) {
    if (!text.empty()) {
        std::fwrite(text.data(), 1, text.size(), stderr);
        // Flushed at once so that a partial line appears without waiting for a newline.
        std::fflush(stderr);
    }
}

}  // namespace

bool StderrIsTerminal() {
    DWORD mode = 0;
    // A Windows console answers GetConsoleMode; Wine maps a Unix terminal
    // on standard error to a character device, which _isatty reports.
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0 || _isatty(_fileno(stderr)) != 0;
}

void ConsoleProgressBegin(ConsoleProgress* progress, const std::string& label) {
    progress->Enabled = StderrIsTerminal();
    // The meter is started even when it will not be shown.
    ProgressBegin(&progress->Meter, label, Seconds());
}

void ConsoleProgressReport(void* context, uint64_t done, uint64_t total) {
    // Reads, parses and encodes report here often: the step at which an
    // interrupt between outputs ends the run.
    EndRunIfInterrupted();
    auto* progress = static_cast<ConsoleProgress*>(context);
    if (progress->Enabled) {
        Show(ProgressUpdate(&progress->Meter, done, total, Seconds()));
    }
}

void ConsoleProgressStage(ConsoleProgress* progress, const std::string& stage) {
    ProgressStage(&progress->Meter, stage);
}

void ConsoleProgressBreak(ConsoleProgress* progress) {
    if (progress->Enabled) {
        Show(ProgressBreak(&progress->Meter));
    }
}

void ConsoleProgressEnd(ConsoleProgress* progress, uint64_t total) {
    if (progress->Enabled) {
        Show(ProgressEnd(&progress->Meter, total));
    }
}

}  // namespace standin
