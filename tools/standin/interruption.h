// Ctrl-C (and Ctrl-Break, or the console closing) at any moment of a run:
// no temporary file is left, and the exit code tells whether the output was
// put in place. Between outputs the run ends at once (kExitInterrupted);
// while an output's temporary file exists the main thread is told and ends
// the run itself once the file is gone; once an output is in place the
// interrupt waits for the start of the next file, so that a run whose last
// output is in place ends with its own code.
#pragma once

namespace standin {

/// Installs the handler; the run starts in the stretch where an interrupt
/// ends it at once. Call once, first thing.
void InstallInterruptHandler();

/// Whether an interrupt came.
bool Interrupted();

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

}  // namespace standin
