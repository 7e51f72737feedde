// The ISO+UDF bridge: ISO 9660 and UDF describe the same file extents.

#include "engine/fs/image_builder.h"
#include "tests/engine_fs_iso/iso_test_support.h"

#include <gtest/gtest.h>

namespace fs = pyrovane::fs;
using namespace pyrovane::test;

namespace {

// Builds one image that carries ISO 9660, Joliet, Rock Ridge and UDF, then extracts it once
// through the ISO side and once through UDF and compares both results with the same expected tree.
// The size check shows that the two file systems share the file data, and udfinfo and isoinfo
// confirm the label and the shortened Joliet name.
TEST(IsoUdfBridge, BothFileSystemsReadTheSameDataStoredOnce)
{
    TempDir tmp;
    SampleTree tree = makeSampleTree(tmp / "src", true);
    fs::Project project;
    addTree(project, tree);
    // A name beyond Joliet's 64 characters is fine here: UDF carries it.
    std::string longName = std::string(90, 'L') + ".txt";
    writeFile(tmp / "long.src", "long\n");
    project.addFile("\\", longName, tmp / "long.src");
    fs::BuildOptions o;
    o.kind = fs::FileSystemKind::IsoUdf;
    o.joliet = true;
    o.rockRidge = true;
    o.level = fs::ilLevel2;
    // The sample tree nests folders deeper than the eight levels that are accepted without this
    // option.
    o.allowManyDirectories = true;
    o.volumeLabel = "BRIDGE";
    auto image = tmp / "bridge.iso";
    buildImage(project, o, image);

    auto want = tree.files;
    want[longName] = "long\n";
    uint64_t dataBytes = 0;
    for (const auto& [name, bytes] : want)
        dataBytes += bytes.size();
    // The 4 MiB on top of the file data leaves room for the descriptors and directories of both
    // file systems.
    EXPECT_LT(std::filesystem::file_size(image), dataBytes + 4 * 1024 * 1024) << "file data is stored once";

    auto isoOut = tmp / "iso";
    auto x = runTool({"xorriso", "-osirrox", "on", "-indev", image.string(), "-extract", "/", isoOut.string()});
    ASSERT_EQ(x.exitCode, 0) << x.output;
    EXPECT_EQ(treeDifference(readTree(isoOut), want), "");

    auto udfOut = tmp / "udf";
    // The -tudf switch makes 7z open the image as UDF; otherwise it could read the ISO 9660 side
    // and prove nothing new.
    auto z = runTool({"7z", "x", "-y", "-tudf", "-o" + udfOut.string(), image.string()});
    ASSERT_EQ(z.exitCode, 0) << z.output;
    EXPECT_EQ(treeDifference(readTree(udfOut), want), "");

    auto info = runTool({"udfinfo", image.string()});
    EXPECT_EQ(info.exitCode, 0) << info.output;
    EXPECT_NE(info.output.find("label=BRIDGE"), std::string::npos) << info.output;
    // The Joliet tree holds the shortened form of the long name.
    auto j = runTool({"isoinfo", "-J", "-l", "-i", image.string()});
    // 60 letters and ".txt" make exactly 64 characters. The leading space pins the start of the
    // name, so a longer run of L does not match.
    EXPECT_NE(j.output.find(" " + std::string(60, 'L') + ".txt"), std::string::npos) << j.output;
}

} // namespace
