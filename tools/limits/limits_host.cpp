// cnp-limits: how large a mesh the module can merge inside a 32-bit process, one
// run at a time, for scripts/measure-limits.sh, which bisects over these runs.
//
// Each run plays the modeller (tools/modeller_side) for "Connect near
// points.dll" on a generated triangle soup, holding nothing but the three
// arrays it hands over, and reports how much memory the run took and how it
// ended; see Usage() for the options.
//
// The module's imports of HeapAlloc, HeapFree and MessageBoxA are routed
// through this program: its heap blocks are counted (live and peak bytes), and
// its message boxes are recorded instead of shown.
#include <windows.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dialog_driver.h"
#include "host_messages.h"
#include "import_patch.h"
#include "mesh_records.h"
#include "modeller_side.h"
#include "plugin_exports_table.h"

namespace {

// Exit codes.
constexpr int kExitMerged = 0;        // result 1, the three arrays handed back with the expected counts
constexpr int kExitModuleFailed = 1;  // result 0, the failure box, no set request, every block released
constexpr int kExitUsage = 2;
constexpr int kExitHostFull = 3;      // this program could not allocate the arrays it hands over
constexpr int kExitNoPlugin = 4;
constexpr int kExitUnexpected = 6;    // any other ending: a fault of the module
constexpr int kExitCrash = 8;

const char kUsage[] =
    "Usage: cnp-limits --vertices N [--layout far|welded] [--distance TEXT] [--middle-point on|off]\n"
    "                  [--plugin DLL]\n"
    "       cnp-limits --probe\n"
    "\n"
    "Runs the plug-in once on a generated triangle soup, every vertex selected, no bound records:\n"
    "  far      N vertices (rounded down to a multiple of 3) on a lattice of spacing 2: none joins\n"
    "           at distances below 2 and each gets an entry of its own in the search index\n"
    "  welded   a flat grid of G x G unit squares, two triangles each, emitted as a soup of\n"
    "           N = 6 G^2 vertices (G = floor(sqrt(N / 6))); the weld keeps (G + 1)^2 of them\n"
    "--probe prints the largest block of address space that can be reserved and the sum of\n"
    "all blocks of 1 MiB or more, then exits.\n"
    "Defaults: --layout far --distance 0.1 --middle-point off, the plug-in beside this program.\n"
    "\n"
    "Prints one line of key=value pairs. Exit codes: 0 merged; 1 the plug-in failed cleanly\n"
    "(result 0, its failure box, no set request, every block released); 2 bad command line;\n"
    "3 this program could not allocate the mesh; 4 the plug-in cannot be loaded; 6 any other\n"
    "ending; 8 crashed.\n";

const char kFailureText[] = "error executing dll function";

using modeller_side::ModellerSide;
using modeller_side::ImportObserver;
using modeller_side::ObservedCall;

struct Options {
    uint64_t Vertices = 0;
    bool Welded = false;
    std::string Distance = "0.1";
    int MiddlePoint = 0;
    std::string Plugin;
    bool Probe = false;
};

// Everything one run records.
struct Run {
    const Options* Opts = nullptr;
    void* Arrays[3] = {};      // vertices, faces, bound records, as handed over
    size_t ArrayBytes[3] = {};
    int32_t Counts[3] = {};
    bool ArrayReleased[3] = {};
    int SetRequests = 0;
    int32_t SetCounts[3] = {-1, -1, -1};
    bool SetPointersMatch = true;
    bool DialogAnswered = false;  // the dialog was found and answered
    int Boxes = 0;
    std::string BoxText;
    bool BoxCaptionNull = false;
    uint64_t ModuleLive = 0;
    uint64_t ModulePeak = 0;
    uint64_t HostLive = 0;
    uint64_t TotalPeak = 0;
    int ModuleAllocations = 0;
    uint64_t FailedAllocationBytes = 0;  // first request of the module that the heap refused
    int FailedAllocations = 0;
    int ForeignReleases = 0;
};

Run g_run;

void NoteTotal() {
    const uint64_t total = g_run.ModuleLive + g_run.HostLive;
    if (total > g_run.TotalPeak) g_run.TotalPeak = total;
    if (g_run.ModuleLive > g_run.ModulePeak) g_run.ModulePeak = g_run.ModuleLive;
}

// The modeller for one run. It hands over the arrays generated in place on
// the process heap (no copy: the host holds nothing else), only counts what
// comes back, and counts the module's heap blocks, live and peak.
class LimitsHost : public ModellerSide, public ImportObserver {
public:

    void* OnHeapAlloc(HANDLE heap, DWORD flags, SIZE_T size) override {
        void* block = HeapAlloc(heap, flags, size);
        ++g_run.ModuleAllocations;
        if (block == nullptr) {
            if (g_run.FailedAllocations++ == 0) g_run.FailedAllocationBytes = size;
            return nullptr;
        }
        g_run.ModuleLive += HeapSize(heap, 0, block);
        NoteTotal();
        return block;
    }

    BOOL OnHeapFree(HANDLE heap, DWORD flags, void* block) override {
        for (int a = 0; a < 3; ++a) {
            if (block != nullptr && block == g_run.Arrays[a]) {
                if (g_run.ArrayReleased[a]) {
                    ++g_run.ForeignReleases;  // a second release
                    return FALSE;
                }
                g_run.ArrayReleased[a] = true;
                g_run.HostLive -= g_run.ArrayBytes[a];
                return HeapFree(heap, flags, block);
            }
        }
        if (block != nullptr) {
            const SIZE_T size = HeapSize(heap, 0, block);
            if (size == static_cast<SIZE_T>(-1)) {
                ++g_run.ForeignReleases;
                return FALSE;
            }
            g_run.ModuleLive -= size;
        }
        return HeapFree(heap, flags, block);
    }

    int OnMessageBox(HWND, const char* text, const char* caption, UINT) override {
        if (g_run.Boxes++ == 0) {
            g_run.BoxText = text != nullptr ? text : "";
            g_run.BoxCaptionNull = caption == nullptr;
        }
        return IDOK;
    }

protected:
    bool HandOver(UINT get, void** array, int32_t* count) override {
        const int slot = modeller_side::ArrayIndex(get);
        *array = g_run.Arrays[slot];
        *count = g_run.Counts[slot];
        return true;
    }

    LRESULT TakeBack(UINT set, const void* array, int32_t count) override {
        ++g_run.SetRequests;
        const int slot = modeller_side::ArrayIndex(set);
        g_run.SetCounts[slot] = count;
        g_run.SetPointersMatch = g_run.SetPointersMatch && array == g_run.Arrays[slot];
        return 1;  // a real modeller would copy the records here; this one only counts them
    }

    void OnTick() override {
        if (g_run.DialogAnswered) return;
        HWND dialog = modeller_side::FindParametersDialog();
        if (dialog == nullptr) return;
        g_run.DialogAnswered = true;
        modeller_side::DialogAnswer answer;
        answer.SetDistance = true;
        answer.DistanceText = g_run.Opts->Distance;
        answer.MiddlePoint = g_run.Opts->MiddlePoint;
        modeller_side::AnswerDialog(dialog, answer);
    }
};

// Size of the user part of the address space: 2 GiB, or up to 4 GiB for a
// large-address-aware program on a 64-bit system.
uint64_t UserSpace() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return uint64_t(reinterpret_cast<uintptr_t>(info.lpMaximumApplicationAddress)) + 1;
}

// What the address space can still give: the largest block that can be
// reserved, then the next largest, and so on down to 1 MiB, reserved only (no
// memory is committed) and released again. VirtualQuery alone does not tell
// which reserved regions the system would hand out.
void Reservable(uint64_t* largest, uint64_t* total, int* pieces) {
    *largest = 0;
    *total = 0;
    *pieces = 0;
    void* held[4096];
    int count = 0;
    while (count < 4096) {
        uint64_t lo = 0;                   // reservable
        uint64_t hi = uint64_t(1) << 32;   // not reservable
        while (hi - lo > (uint64_t(1) << 16)) {
            const uint64_t mid = (lo + hi) / 2;
            void* block = mid <= SIZE_MAX ? VirtualAlloc(nullptr, size_t(mid), MEM_RESERVE, PAGE_NOACCESS) : nullptr;
            if (block != nullptr) {
                VirtualFree(block, 0, MEM_RELEASE);
                lo = mid;
            } else {
                hi = mid;
            }
        }
        if (lo < (uint64_t(1) << 20)) break;
        void* block = VirtualAlloc(nullptr, size_t(lo), MEM_RESERVE, PAGE_NOACCESS);
        if (block == nullptr) break;
        held[count++] = block;
        if (*largest == 0) *largest = lo;
        *total += lo;
    }
    *pieces = count;
    for (int k = 0; k < count; ++k) VirtualFree(held[k], 0, MEM_RELEASE);
}

LONG WINAPI OnCrash(EXCEPTION_POINTERS* info) {
    std::fprintf(stdout, "limits: crashed with exception 0x%08lx at %p\n",
                 static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode),
                 info->ExceptionRecord->ExceptionAddress);
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), kExitCrash);
    return EXCEPTION_EXECUTE_HANDLER;
}

bool ParseArguments(int argc, char** argv, Options* o) {
    for (int k = 1; k < argc; ++k) {
        const std::string a = argv[k];
        if (a == "--probe") {
            o->Probe = true;
            continue;
        }
        const bool has_value = k + 1 < argc;
        if (a == "--vertices" && has_value) {
            char* end = nullptr;
            o->Vertices = std::strtoull(argv[++k], &end, 10);
            if (*end != '\0' || o->Vertices < 3) return false;
        } else if (a == "--layout" && has_value) {
            const std::string v = argv[++k];
            if (v != "far" && v != "welded") return false;
            o->Welded = v == "welded";
        } else if (a == "--distance" && has_value) {
            o->Distance = argv[++k];
        } else if (a == "--middle-point" && has_value) {
            const std::string v = argv[++k];
            if (v != "on" && v != "off") return false;
            o->MiddlePoint = v == "on" ? 1 : 0;
        } else if (a == "--plugin" && has_value) {
            o->Plugin = argv[++k];
        } else {
            return false;
        }
    }
    return o->Probe || o->Vertices >= 3;
}

std::string DefaultPlugin() {
    char path[MAX_PATH * 4] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path, length);
    const size_t slash = folder.find_last_of("\\/");
    return (slash == std::string::npos ? std::string(".") : folder.substr(0, slash)) + "\\Connect near points.dll";
}

// Fills the arrays; returns the vertex count the merge must leave.
uint64_t Generate(const Options& o, uint64_t n, VertexRecord* v, FaceRecord* f) {
    if (!o.Welded) {
        const auto side = static_cast<uint64_t>(std::ceil(std::cbrt(double(n))));
        for (uint64_t k = 0; k < n; ++k) {
            v[k].X = 2.0f * float(k % side);
            v[k].Y = 2.0f * float((k / side) % side);
            v[k].Z = 2.0f * float(k / (side * side));
            v[k].HostField[0] = static_cast<uint32_t>(k);
            v[k].HostField[1] = 0;
            v[k].Selected = 1;
        }
        for (uint64_t t = 0; t < n / 3; ++t) {
            f[t] = FaceRecord{int32_t(3 * t), int32_t(3 * t + 1), int32_t(3 * t + 2), {uint32_t(t), 0}};
        }
        return n;
    }
    const auto g = static_cast<uint64_t>(std::sqrt(double(n / 6)));
    uint64_t k = 0;
    uint64_t t = 0;
    auto corner = [&](uint64_t i, uint64_t j) {
        v[k] = VertexRecord{float(i), float(j), 0.0f, {uint32_t(k), 0}, 1};
        return int32_t(k++);
    };
    for (uint64_t j = 0; j < g; ++j) {
        for (uint64_t i = 0; i < g; ++i) {
            const int32_t a = corner(i, j), b = corner(i + 1, j), c = corner(i + 1, j + 1);
            f[t++] = FaceRecord{a, b, c, {uint32_t(t), 0}};
            const int32_t d = corner(i, j), e = corner(i + 1, j + 1), h = corner(i, j + 1);
            f[t++] = FaceRecord{d, e, h, {uint32_t(t), 0}};
        }
    }
    return (g + 1) * (g + 1);
}

}  // namespace

int main(int argc, char** argv) {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(OnCrash);
    Options o;
    if (!ParseArguments(argc, argv, &o)) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    if (o.Probe) {
        uint64_t largest = 0, total = 0;
        int pieces = 0;
        Reservable(&largest, &total, &pieces);
        std::printf("limits: probe user_space=%llu largest_reservable=%llu reservable=%llu pieces=%d\n",
                    (unsigned long long)UserSpace(), (unsigned long long)largest, (unsigned long long)total, pieces);
        return kExitMerged;
    }
    if (o.Plugin.empty()) o.Plugin = DefaultPlugin();

    uint64_t n = o.Vertices / 3 * 3;
    if (o.Welded) {
        const auto g = static_cast<uint64_t>(std::sqrt(double(o.Vertices / 6)));
        n = 6 * g * g;
    }
    if (n == 0 || n > 0x7FFFFFFF) {
        std::fputs("limits: the vertex count must lie in 6..2147483647\n", stderr);
        return kExitUsage;
    }
    const uint64_t m = n / 3;

    HMODULE module = LoadLibraryA(o.Plugin.c_str());
    if (module == nullptr) {
        std::fprintf(stderr, "limits: cannot load %s (error %lu)\n", o.Plugin.c_str(), GetLastError());
        return kExitNoPlugin;
    }
    modeller_side::PluginExportsTable exports;
    modeller_side::ResolveExportsByName(module, &exports);  // GetType and GetInfo are not needed here
    LimitsHost host;
    modeller_side::SetImportObserver(&host);
    if (exports.ReturnLabel == nullptr || exports.InitWindow == nullptr || exports.ExecFunction == nullptr ||
        exports.ReturnData == nullptr || modeller_side::ObserveImport(module, ObservedCall::HeapAlloc) != 1 ||
        modeller_side::ObserveImport(module, ObservedCall::HeapFree) != 1 ||
        modeller_side::ObserveImport(module, ObservedCall::MessageBoxA) != 1) {
        std::fprintf(stderr, "limits: %s lacks the entry points or imports this program expects\n", o.Plugin.c_str());
        return kExitNoPlugin;
    }
    host.OpenWindow("CnpLimitsHost", "limits");
    host.Connect(exports);
    host.Attach(1);

    uint64_t largest_before = 0, free_before = 0;
    int pieces = 0;
    Reservable(&largest_before, &free_before, &pieces);

    g_run.Opts = &o;
    const uint64_t bytes[3] = {n * sizeof(VertexRecord), m * sizeof(FaceRecord),
                               1};  // a soup has no bound records; the block is still the module's to release
    const bool sizes_fit = bytes[0] <= SIZE_MAX && bytes[1] <= SIZE_MAX;
    g_run.Counts[0] = int32_t(n);
    g_run.Counts[1] = int32_t(m);
    g_run.Counts[2] = 0;
    for (int a = 0; a < 3 && sizes_fit; ++a) {
        g_run.ArrayBytes[a] = size_t(bytes[a]);
        g_run.Arrays[a] = HeapAlloc(GetProcessHeap(), 0, g_run.ArrayBytes[a]);
    }
    const uint64_t host_bytes = bytes[0] + bytes[1] + bytes[2];
    std::printf("limits: layout=%s middle=%s vertices=%llu faces=%llu host_bytes=%llu user_space=%llu "
                "reservable=%llu largest_reservable=%llu",
                o.Welded ? "welded" : "far", o.MiddlePoint ? "on" : "off", (unsigned long long)n,
                (unsigned long long)m, (unsigned long long)host_bytes, (unsigned long long)UserSpace(),
                (unsigned long long)free_before, (unsigned long long)largest_before);
    if (!sizes_fit || g_run.Arrays[0] == nullptr || g_run.Arrays[1] == nullptr || g_run.Arrays[2] == nullptr) {
        std::printf(" outcome=host-cannot-hold-the-mesh\n");
        return kExitHostFull;
    }
    g_run.HostLive = host_bytes;
    g_run.TotalPeak = host_bytes;
    const uint64_t expected_after =
        Generate(o, n, static_cast<VertexRecord*>(g_run.Arrays[0]), static_cast<FaceRecord*>(g_run.Arrays[1]));

    const int32_t result = host.Exec();
    const double merge_ms = g_run.SetRequests > 0 ? 1e3 * host.MergeSeconds() : -1;
    const bool all_released = g_run.ArrayReleased[0] && g_run.ArrayReleased[1] && g_run.ArrayReleased[2] &&
                              g_run.ModuleLive == 0 && g_run.ForeignReleases == 0;
    std::printf(" result=%d sets=%d vertices_after=%d expected_after=%llu box=\"%s\" released=%s module_peak=%llu "
                "total_peak=%llu module_allocations=%d failed_allocation=%llu merge_ms=%.1f",
                result, g_run.SetRequests, g_run.SetCounts[0], (unsigned long long)expected_after,
                g_run.BoxText.c_str(), all_released ? "all" : "NOT-ALL", (unsigned long long)g_run.ModulePeak,
                (unsigned long long)g_run.TotalPeak, g_run.ModuleAllocations,
                (unsigned long long)g_run.FailedAllocationBytes, merge_ms);

    const bool merged = result == 1 && g_run.SetRequests == 3 && g_run.SetPointersMatch &&
                        uint64_t(g_run.SetCounts[0]) == expected_after && g_run.SetCounts[1] == int32_t(m) &&
                        g_run.SetCounts[2] == 0 && all_released;
    const bool failed_cleanly = result == 0 && g_run.SetRequests == 0 && g_run.Boxes == 1 &&
                                g_run.BoxText == kFailureText && g_run.BoxCaptionNull && all_released;
    std::printf(" outcome=%s\n", merged ? "merged" : failed_cleanly ? "failure-box" : "UNEXPECTED");
    std::fflush(stdout);
    modeller_side::SetImportObserver(nullptr);
    FreeLibrary(module);
    return merged ? kExitMerged : failed_cleanly ? kExitModuleFailed : kExitUnexpected;
}
