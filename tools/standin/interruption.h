// Ctrl-C (and Ctrl-Break, or the console closing) at any moment of a run:
// no temporary file is left, and the exit code tells whether the output was
// put in place. Between outputs the run ends at once (kExitInterrupted): the
// main thread ends it at its next step (a progress report, the end of a
// merge, a pause), and only when it reaches none within three seconds (a
// long merge, a dialog left open) does the handler's thread end it;
// while an output's temporary file exists the main thread is told and ends
// the run itself once the file is gone; once an output is in place the
// interrupt waits for the start of the next file, so that a run whose last
// output is in place ends with its own code.
//
// For tests, the environment variable CNP_STANDIN_PAUSE_AT=MOMENT (read,
// weld, write or placed) makes the run stop the first time it reaches that
// moment, say so on stderr ("cnp-standin: paused at MOMENT ...") and wait
// there for an interrupt (at most kPauseSeconds), so that a test's Ctrl-C
// lands at that moment and no other.
#pragma once

namespace standin {

/// How long a pause asked for by CNP_STANDIN_PAUSE_AT waits for an interrupt
/// before the run goes on (saying so).
constexpr unsigned kPauseSeconds = 300;

/// Installs the handler; the run starts in the stretch where an interrupt
/// ends it at once. Call once, first thing, on the main thread.
void InstallInterruptHandler();

/// Whether an interrupt came.
bool Interrupted();

/// Main thread: ends the run (kExitInterrupted) when an interrupt came in the
/// stretch where it ends the run at once; otherwise does nothing. Called
/// at every progress report and after each merge, so that the main thread,
/// not the handler's, ends the process.
void EndRunIfInterrupted();

/// A file's work begins: from now on an interrupt ends the run at once.
/// Returns false, changing nothing, when an interrupt came already (the run
/// must stop before this file).
bool BeginFileWork();

/// A temporary file is about to exist, until EndTemporary: meanwhile an
/// interrupt only raises Interrupted(), which the writer checks between
/// steps, removing its file before it stops.
void BeginTemporary();

/// The temporary file is gone: put in place (placed; an interrupt then waits
/// for the next BeginFileWork) or removed.
void EndTemporary(bool placed);

/// The run has reached moment (a name of CNP_STANDIN_PAUSE_AT): pauses there
/// when that variable names it, the first time only; otherwise does nothing.
void ReachedMoment(const char* moment);

}  // namespace standin
