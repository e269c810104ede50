// The progress meter on standard error, when standard error is a terminal
// (a console under Windows, a tty under Wine); silent when it is a file or
// a pipe, so logs and tests see only the program's own lines.
#pragma once

#include <cstdint>
#include <string>

#include "progress_meter.h"

namespace standin {

struct ConsoleProgress {
    ProgressMeter Meter;
    bool Enabled = false;
};

/// Whether standard error is a terminal.
bool StderrIsTerminal();

/// Starts a meter labelled label; it shows only when standard error is a terminal.
void ConsoleProgressBegin(ConsoleProgress* progress, const std::string& label);

/// Reports done of total bytes (context is a ConsoleProgress*); the shape of
/// a progress function of the mesh formats.
void ConsoleProgressReport(void* context, uint64_t done, uint64_t total);

/// The next stage of the work ("loading", "parsing", ...); see ProgressStage.
void ConsoleProgressStage(ConsoleProgress* progress, const std::string& stage);

/// Ends the meter's line, if it showed one.
void ConsoleProgressEnd(ConsoleProgress* progress, uint64_t total);

/// Ends the meter's line of work that failed, before its message.
void ConsoleProgressBreak(ConsoleProgress* progress);

}  // namespace standin
