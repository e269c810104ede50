// The module's one command: a whole merge from the modeller's call to the
// final report.
//
// Agreement with the modeller: every array it hands over in answer to a get
// request comes from HeapAlloc(GetProcessHeap(), ...); from then on the
// module owns it and releases it exactly once with HeapFree on the process
// heap, in every ending of the run. The mode value stays the modeller's.
#pragma once

#include <cstdint>

/// Runs one merge: mode query, parameters dialog, the three fetches, the merge,
/// the three hand-backs and the result box. Returns 1 when the run ended
/// normally (also when cancelled or with nothing to do), 0 when the mode was
/// wrong, a request was refused, the modeller's data were unusable or the work
/// storage could not be allocated.
int32_t RunMergeCommand() noexcept;
