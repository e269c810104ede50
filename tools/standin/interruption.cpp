#include "interruption.h"

#include <windows.h>

#include <cstdio>

#include "exit_codes.h"

namespace standin {
namespace {

enum class Stretch { EndsAtOnce, Temporary, Settled };

SRWLOCK g_lock = SRWLOCK_INIT;
Stretch g_stretch = Stretch::EndsAtOnce;  // under g_lock
volatile LONG g_interrupted = 0;
HANDLE g_interrupt_came = nullptr;  // manual-reset event, set by the first interrupt
bool g_paused = false;
constexpr DWORD kHandOverMilliseconds = 3000;  // the main thread's time to end the run itself            // main thread only: the one pause asked for has been made

void SayOnStderr(const char* text) {
    DWORD wrote = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, DWORD(lstrlenA(text)), &wrote, nullptr);
}

// Ends the process with the interrupt's code. Called by the main thread at a
// step of its own; the handler's thread calls it only when the main thread
// reached none in time (the plug-in busy in a long merge, a dialog left to
// the person at the desk). Not ExitProcess: the plug-in's DLL must not be
// told to detach under a merge. Ending the process from another thread
// while the main thread runs can crash Wine's teardown (exit 139), and
// stopping the main thread first with SuspendThread can deadlock under Wine
// (a thread suspended while it holds one of Wine's locks), so the main
// thread is given the chance first.
void EndProcessNow() {
    SayOnStderr("cnp-standin: interrupted; the output under way was not written\n");
    TerminateProcess(GetCurrentProcess(), kExitInterrupted);
}

// Runs on a thread of its own. Holding the lock while the process ends keeps
// the main thread from creating a temporary file meanwhile.
BOOL WINAPI OnConsoleEvent(DWORD /*event*/) {
    InterlockedExchange(&g_interrupted, 1);
    AcquireSRWLockExclusive(&g_lock);
    if (g_interrupt_came != nullptr) {
        SetEvent(g_interrupt_came);
    }
    const bool at_once = g_stretch == Stretch::EndsAtOnce;
    ReleaseSRWLockExclusive(&g_lock);
    if (at_once) {
        // The main thread ends the run at its next step (EndRunIfInterrupted);
        // only if it reached none in time does this thread end it.
        Sleep(kHandOverMilliseconds);
        AcquireSRWLockExclusive(&g_lock);
        if (g_stretch == Stretch::EndsAtOnce) {
            EndProcessNow();
        }
        ReleaseSRWLockExclusive(&g_lock);
    }
    return TRUE;
}

void SetStretch(Stretch stretch) {
    AcquireSRWLockExclusive(&g_lock);
    g_stretch = stretch;
    ReleaseSRWLockExclusive(&g_lock);
}

// The moment CNP_STANDIN_PAUSE_AT names, or an empty text.
void PauseMoment(char* moment, DWORD size) {
    const DWORD length = GetEnvironmentVariableA("CNP_STANDIN_PAUSE_AT", moment, size);
    if (length == 0 || length >= size) {
        moment[0] = '\0';
    }
}

}  // namespace

void InstallInterruptHandler() {
    g_interrupt_came = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool Interrupted() { return InterlockedCompareExchange(&g_interrupted, 0, 0) != 0; }

void EndRunIfInterrupted() {
    if (!Interrupted()) {
        return;
    }
    AcquireSRWLockExclusive(&g_lock);
    if (g_stretch == Stretch::EndsAtOnce) {
        EndProcessNow();
    }
    ReleaseSRWLockExclusive(&g_lock);
}

bool BeginFileWork() {
    AcquireSRWLockExclusive(&g_lock);
    const bool go_on = !Interrupted();
    if (go_on) {
        g_stretch = Stretch::EndsAtOnce;
    }
    ReleaseSRWLockExclusive(&g_lock);
    return go_on;
}

void BeginTemporary() {
    AcquireSRWLockExclusive(&g_lock);
    if (Interrupted() && g_stretch == Stretch::EndsAtOnce) {
        EndProcessNow();  // no temporary file was begun
    }
    g_stretch = Stretch::Temporary;
    ReleaseSRWLockExclusive(&g_lock);
}

void EndTemporary(bool placed) {
    // Removed because of an interrupt: the writer reports it and the run
    // stops; removed for another reason: the run goes on to its next file.
    SetStretch(placed ? Stretch::Settled : Stretch::EndsAtOnce);
}

void ReachedMoment(const char* moment) {
    char wanted[32];
    PauseMoment(wanted, sizeof wanted);
    if (g_paused || lstrcmpA(wanted, moment) != 0) {
        return;
    }
    g_paused = true;
    char line[160];
    std::snprintf(line, sizeof line, "cnp-standin: paused at %s until an interrupt comes\n", moment);
    SayOnStderr(line);
    if (g_interrupt_came == nullptr || WaitForSingleObject(g_interrupt_came, kPauseSeconds * 1000) != WAIT_OBJECT_0) {
        std::snprintf(line, sizeof line, "cnp-standin: no interrupt came within %u s of the pause at %s; going on\n",
                      kPauseSeconds, moment);
        SayOnStderr(line);
    }
    EndRunIfInterrupted();
}

}  // namespace standin
