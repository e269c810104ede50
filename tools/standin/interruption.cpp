#include "interruption.h"

#include <windows.h>

#include "exit_codes.h"

namespace standin {
namespace {

enum class Stretch { EndsAtOnce, Temporary, Settled };

SRWLOCK g_lock = SRWLOCK_INIT;
Stretch g_stretch = Stretch::EndsAtOnce;  // under g_lock
volatile LONG g_interrupted = 0;

void SayOnStderr(const char* text) {
    DWORD wrote = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, DWORD(lstrlenA(text)), &wrote, nullptr);
}

// Runs on a thread of its own. Holding the lock while the process ends keeps
// the main thread from creating a temporary file meanwhile.
BOOL WINAPI OnConsoleEvent(DWORD /*event*/) {
    InterlockedExchange(&g_interrupted, 1);
    AcquireSRWLockExclusive(&g_lock);
    if (g_stretch == Stretch::EndsAtOnce) {
        SayOnStderr("cnp-standin: interrupted; the output under way was not written\n");
        // Not ExitProcess: the plug-in's thread may be in the middle of a
        // merge, and its DLL must not be told to detach under it.
        TerminateProcess(GetCurrentProcess(), kExitInterrupted);
    }
    ReleaseSRWLockExclusive(&g_lock);
    return TRUE;
}

void SetStretch(Stretch stretch) {
    AcquireSRWLockExclusive(&g_lock);
    g_stretch = stretch;
    ReleaseSRWLockExclusive(&g_lock);
}

}  // namespace

void InstallInterruptHandler() {
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool Interrupted() { return InterlockedCompareExchange(&g_interrupted, 0, 0) != 0; }

bool BeginFileWork() {
    AcquireSRWLockExclusive(&g_lock);
    const bool go_on = !Interrupted();
    if (go_on) {
        g_stretch = Stretch::EndsAtOnce;
    }
    ReleaseSRWLockExclusive(&g_lock);
    return go_on;
}

void BeginTemporary() { SetStretch(Stretch::Temporary); }

void EndTemporary(bool placed) {
    // Removed because of an interrupt: the writer reports it and the run
    // stops; removed for another reason: the run goes on to its next file.
    SetStretch(placed ? Stretch::Settled : Stretch::EndsAtOnce);
}

}  // namespace standin
