// Names of the temporary files that hold an output until it is put in place,
// and how a stale one is told from a file of someone else's. Platform-free:
// the program supplies the random bits and lists the folder.
#pragma once

#include <cstdint>
#include <string>

/// The temporary name beside an output called file_name (its name only, no
/// folder): ".NAME.cnp-XXXXXXXXXXXXXXXX.tmp", sixteen hex digits of random.
/// Hidden by the leading dot, and named after its output so that a person
/// who finds one knows what it was. random should come from the system's
/// generator: two runs, or a run and an interrupted one, must never pick the
/// same name (the process id alone repeats in every fresh Wine session).
std::wstring TemporaryNameFor(const std::wstring& file_name, uint64_t random);

/// Whether candidate (a name in the output's folder) is one of the names
/// TemporaryNameFor gives for file_name, whatever its random part. Letter
/// case is compared as given; the caller folds it where the file system
/// does.
bool IsTemporaryNameOf(const std::wstring& candidate, const std::wstring& file_name);

/// The glob pattern (for FindFirstFile) that lists every candidate for
/// IsTemporaryNameOf; the listing must still be checked with it.
std::wstring TemporaryPatternFor(const std::wstring& file_name);

/// How long to wait, in milliseconds, before rename attempt number attempt
/// (1 for the first retry) after a sharing error, another process having the
/// destination open for a moment; 0 once the attempts are used up. The waits
/// grow, and together come to about two seconds.
unsigned RenameRetryDelayMs(unsigned attempt);
