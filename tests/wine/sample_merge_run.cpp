// One whole merge of a sample mesh in the test host, with the module's real
// dialog driven automatically; prints the messages exchanged and the result
// box. With --hold SECONDS the dialog stays open that long before it is
// confirmed (for a screenshot).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "test_host.h"

using namespace test_host;

namespace {

// Two quads whose shared edge was modelled twice: vertices 4 and 5 lie within
// half a unit of vertices 1 and 2.
RecordMesh SampleMesh() {
    RecordMesh mesh;
    // Vertex 4 is 0.5 from vertex 1 and vertex 5 is 0.25 from vertex 2. The next closest pair, 4
    // and 7, is 9.5 apart, so the distance of 1 typed in main covers those two pairs and no other.
    // Vertex() selects each vertex by default.
    mesh.Vertices = {Vertex(0, 0, 0), Vertex(10, 0, 0), Vertex(10, 10, 0), Vertex(0, 10, 0),
                     Vertex(10.5f, 0, 0), Vertex(10, 10.25f, 0), Vertex(20, 10, 0), Vertex(20, 0, 0)};
    mesh.Faces = {Face(0, 1, 2), Face(0, 2, 3), Face(4, 7, 6), Face(4, 6, 5)};
    // The links point at one vertex of a near pair (1), at the second copy in a pair (4) and at a
    // vertex with no near neighbour (6). The tags 1, 2 and 3 give each record different host
    // fields.
    mesh.Links = {Link(1, 1), Link(4, 2), Link(6, 3)};
    return mesh;
}

// Keeps a text with line breaks or non-ASCII bytes on one line of plain output; byte 0xE4, for
// example, becomes \xE4. Backslashes are passed through unchanged, so the result is for reading,
// not for converting back.
std::string Printable(const std::string& bytes) {
    std::string out;
    // The loop variable has to be unsigned: as a signed char, 0xE4 would be negative and would be
    // widened to more than two hex digits.
    for (unsigned char c : bytes) {
        if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void PrintMesh(const char* title, const RecordMesh& mesh) {
    std::printf("%s: %u vertices, %u faces, %u bound records\n", title, unsigned(mesh.Vertices.size()),
                unsigned(mesh.Faces.size()), unsigned(mesh.Links.size()));
    for (size_t k = 0; k < mesh.Vertices.size(); ++k) {
        const VertexRecord& v = mesh.Vertices[k];
        std::printf("  vertex %u: (%g, %g, %g)%s\n", unsigned(k), v.X, v.Y, v.Z, v.Selected ? " selected" : "");
    }
    for (size_t k = 0; k < mesh.Faces.size(); ++k) {
        const FaceRecord& f = mesh.Faces[k];
        std::printf("  face %u: %d %d %d\n", unsigned(k), f.V0, f.V1, f.V2);
    }
    for (size_t k = 0; k < mesh.Links.size(); ++k) {
        std::printf("  bound record %u: vertex %d\n", unsigned(k), mesh.Links[k].Vertex);
    }
}

}  // namespace

int main(int argc, char** argv) {
    int hold_ticks = 0;
    // The option counts only in this exact form with its value; with other arguments the program
    // runs without a hold.
    if (argc == 3 && std::strcmp(argv[1], "--hold") == 0) {
        // 100 ticks make about one second, so --hold 5 gives 500 ticks. Text that is not a number
        // gives 0, which means no hold.
        hold_ticks = std::atoi(argv[2]) * 100;  // the driver ticks about every 10 ms
    }
    TestHost host;
    // Both checks are needed: if patching the imports fails, the module stays loaded and only
    // LoadError() tells.
    if (!host.Loaded() || !host.LoadError().empty()) {
        std::printf("cannot use %s: %s\n", kModuleFileName, host.LoadError().c_str());
        return 1;
    }
    std::printf("loaded \"%s\"; GetType() = %d\n", kModuleFileName, host.Exports().GetType());
    std::printf("GetInfo(1) = \"%s\"\n", Printable(host.Exports().GetInfo(1)).c_str());
    std::printf("ReturnLabel(1) = \"%s\"\n", Printable(host.Exports().ReturnLabel(1)).c_str());
    std::printf("InitWindow(host window) = %d\n", host.Exports().InitWindow(host.Window()));

    host.Mesh = SampleMesh();
    PrintMesh("host mesh before", host.Mesh);
    // This first step makes DialogViews.front() the dialog as it was found, before anything is
    // typed.
    host.DialogScript.push_back(dialog::Snapshot());
    for (int k = 0; k < hold_ticks; ++k) {
        // A snapshot does nothing to the dialog but uses up one tick, so each of these keeps it
        // open for about 10 ms more.
        host.DialogScript.push_back(dialog::Snapshot());
    }
    host.DialogScript.push_back(dialog::TypeDistance("1"));
    // The extra tick gives the dialog's own loop time to handle the typed characters before Enter
    // is pressed.
    host.DialogScript.push_back(dialog::Snapshot());
    host.DialogScript.push_back(dialog::PressEnter());

    std::printf("ExecFunction(0):\n");
    // A crash inside the module ends the process through TerminateProcess, which does not write
    // out buffered output; without this flush the lines above could be lost.
    std::fflush(stdout);
    const int32_t result = host.Exec();

    for (size_t k = 0; k < host.Messages.size(); ++k) {
        const MessageRecord& m = host.Messages[k];
        std::printf("  %-15s (%u) wParam=0x%08lX lParam=%ld -> %ld\n", MessageName(m.Message), m.Message,
                    static_cast<unsigned long>(m.WParam), static_cast<long>(m.LParam), static_cast<long>(m.Result));
        // The dialog lines are printed once, under the first message, and left out when no dialog
        // was seen. The last view was taken just before Enter, so it shows the typed distance.
        if (k == 0 && !host.DialogViews.empty()) {
            const DialogView& first = host.DialogViews.front();
            const DialogView& last = host.DialogViews.back();
            std::printf("  dialog \"%s\" opened: distance \"%s\", Middle point %s, focus on control %d\n",
                        first.Title.c_str(), first.DistanceText.c_str(),
                        first.MiddlePointCheck == BST_CHECKED ? "checked" : "unchecked", first.FocusId);
            std::printf("  typed \"%s\" into the distance box and pressed Enter\n", last.DistanceText.c_str());
        }
    }
    for (const BoxRecord& box : host.Boxes) {
        // A null caption is printed as (none) without quotes, which keeps it apart from an empty
        // caption, printed as "".
        std::printf("  message box: \"%s\", caption %s%s%s, flags 0x%X, owner %p\n", Printable(box.Text).c_str(),
                    box.NullCaption ? "(none)" : "\"", box.NullCaption ? "" : box.Caption.c_str(),
                    box.NullCaption ? "" : "\"", box.Flags, static_cast<void*>(box.Owner));
    }
    std::printf("ExecFunction returned %d\n", result);
    PrintMesh("host mesh after", host.Mesh);

    std::string why;
    const bool released = host.AllBlocksReleasedOnce(&why);
    std::printf("heap blocks: %s\n", released ? "every array and work block released exactly once" : why.c_str());
    // Success needs all three: the module returned 1, each block was released exactly once, and
    // the driver never had to close the dialog itself.
    return result == 1 && released && host.DialogsLeftOpen == 0 ? 0 : 1;
}
