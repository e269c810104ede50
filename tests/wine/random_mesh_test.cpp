// Random meshes merged by the module under Wine must come back byte for byte
// as the native build of the merge core hands them back (tools/merge_reference
// writes those results; both sides build the meshes with random_mesh.h).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host_expectations.h"
#include "random_mesh.h"

namespace test_host {
namespace {

// The arrays are kept as raw bytes, so the comparison covers the host fields and the exact bits of
// each float; comparing floats as numbers would take 0.0 and -0.0 for equal.
struct ExpectedResult {
    random_mesh::ResultHeader Header;
    std::vector<unsigned char> Vertices;
    std::vector<unsigned char> Faces;
    std::vector<unsigned char> Links;
};

bool ReadBytes(std::FILE* file, std::vector<unsigned char>& bytes, size_t size) {
    bytes.resize(size);
    // With size 0 the short circuit keeps fread from being given the data() of an empty vector,
    // which may be null.
    return size == 0 || std::fread(bytes.data(), 1, size, file) == size;
}

// The native results, read once; empty with a reason when unreadable.
const std::vector<ExpectedResult>& NativeResults(std::string* problem) {
    static std::vector<ExpectedResult> results;
    static std::string error;
    static bool loaded = false;
    if (!loaded) {
        // Set before the read is tried, so a failed read is not repeated: later cases get the
        // stored error at once.
        loaded = true;
        const char* path = std::getenv("CNP_MERGE_REFERENCE");
        std::FILE* file = path != nullptr ? std::fopen(path, "rb") : nullptr;
        if (file == nullptr) {
            error = std::string("cannot open the native merge results ") + (path ? path : "(CNP_MERGE_REFERENCE unset)") +
                    "; scripts/test-windows.sh builds them";
        } else {
            // One object serves all cases; ReadBytes resizes each array to the counts in the
            // current header, so nothing of a longer earlier case is left over.
            ExpectedResult r;
            // The loop ends when no further whole header can be read. A file that stops early
            // between two cases is caught by the count check below.
            while (std::fread(&r.Header, sizeof r.Header, 1, file) == 1) {
                if (!ReadBytes(file, r.Vertices, size_t(r.Header.VertexCount) * sizeof(VertexRecord)) ||
                    !ReadBytes(file, r.Faces, size_t(r.Header.FaceCount) * sizeof(FaceRecord)) ||
                    !ReadBytes(file, r.Links, size_t(r.Header.LinkCount) * sizeof(LinkRecord))) {
                    error = "truncated native merge results";
                    break;
                }
                results.push_back(r);
            }
            std::fclose(file);
            // Checked only when no error is set yet, so that the truncation message is not
            // replaced by a count.
            if (error.empty() && results.size() != size_t(random_mesh::kCaseCount)) {
                error = "the native merge results hold " + std::to_string(results.size()) + " cases";
            }
        }
    }
    *problem = error;
    return results;
}

class RandomMeshTest : public HostTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(RandomMeshTest, HandedBackArraysMatchTheNativeBuild) {
    std::string problem;
    const std::vector<ExpectedResult>& native = NativeResults(&problem);
    // This must stop the case before the lookup: no problem means exactly kCaseCount results,
    // which makes every parameter from 0 to kCaseCount - 1 a valid index.
    ASSERT_TRUE(problem.empty()) << problem;
    const ExpectedResult& expected = native[static_cast<size_t>(GetParam())];
    // The position in the file and the index in the header must agree, otherwise the mesh built
    // below would be compared with another case's result.
    ASSERT_EQ(expected.Header.Index, GetParam());

    const random_mesh::Case c = random_mesh::MakeCase(GetParam());
    host.Attach(1);
    host.Mesh.Vertices = c.Vertices;
    host.Mesh.Faces = c.Faces;
    host.Mesh.Links = c.Links;
    host.DialogScript = {dialog::TypeDistance(c.DistanceText), dialog::SetMiddlePoint(c.MiddlePoint), dialog::ClickOk()};
    ASSERT_EQ(host.Exec(), 1);

    // An ASSERT, because the three references below would index past the end if fewer arrays came
    // back.
    ASSERT_EQ(host.HandBacks.size(), 3u);
    const HandBackRecord& vertices = host.HandBacks[0];
    const HandBackRecord& faces = host.HandBacks[1];
    const HandBackRecord& links = host.HandBacks[2];
    EXPECT_EQ(vertices.Message, HM_SET_VERTICES);
    EXPECT_EQ(vertices.Count, expected.Header.VertexCount);
    EXPECT_EQ(faces.Count, expected.Header.FaceCount);
    EXPECT_EQ(links.Count, expected.Header.LinkCount);
    // EXPECT_TRUE on the comparison prints just the short text on failure, where EXPECT_EQ would
    // add a dump of the byte vectors.
    EXPECT_TRUE(vertices.Bytes == expected.Vertices) << "vertex records differ";
    EXPECT_TRUE(faces.Bytes == expected.Faces) << "face records differ";
    EXPECT_TRUE(links.Bytes == expected.Links) << "bound records differ";
    // The box depends on the removed count: 3 removed points must give "Result: 3 points deleted",
    // and 0 must give no box at all.
    if (expected.Header.RemovedCount > 0) {
        ExpectBox(host, "Result: " + std::to_string(expected.Header.RemovedCount) + " points deleted", "Plugin",
                  MB_ICONINFORMATION);
    } else {
        EXPECT_TRUE(host.Boxes.empty());
    }
}

// The end of Range is exclusive, so the last case run is kCaseCount - 1.
INSTANTIATE_TEST_SUITE_P(Cases, RandomMeshTest, ::testing::Range(0, random_mesh::kCaseCount));

}  // namespace
}  // namespace test_host
