#include "udf_test_driver.h"
#include "udf_tree.h"

#include "engine/fs/fs_error.h"
#include "engine/fs/udf/udf_writer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

using namespace pyrovane;
using namespace pyrovane::fs;
using namespace pyrovane::test;

namespace {

const char* revisionText(TUDFVersion v)
{
    static const char* texts[] = {"1.02", "1.50", "2.00", "2.01", "2.50", "2.60"};
    return texts[v];
}

struct ImageCase {
    TUDFVersion version;
    TUDFPartitionType partition;
};

std::string caseName(const testing::TestParamInfo<ImageCase>& info)
{
    static const char* parts[] = {"physical", "virtual", "sparable"};
    std::string v = revisionText(info.param.version);
    v.erase(v.find('.'), 1);
    return "udf" + v + "_" + parts[info.param.partition];
}

class UdfImage : public testing::TestWithParam<ImageCase> {};

} // namespace

// Every revision and partition type. udfinfo judges the volume structures
// of all of them (revision, label, access type, counts, partition layout);
// libudfread and 7-Zip, which know physical and metadata partitions only,
// also list and read back every file of those.
TEST_P(UdfImage, IndependentReadersSeeTheWholeTree)
{
    TempDir dir("udf-image");
    Project project;
    const TreeContent expected = makeSampleTree(dir / "src", project);
    BuildOptions options;
    options.kind = FileSystemKind::Udf;
    options.volumeLabel = "PYRO_TEST";
    options.udfVersion = GetParam().version;
    options.udfPartition = GetParam().partition;
    const auto image = dir / "image.udf";
    buildUdfImage(project, options, image);
    const TUDFPartitionType effective = effectiveUdfPartition(GetParam().version, GetParam().partition);

    const auto info = runTool({"udfinfo", image.string()});
    ASSERT_EQ(info.exitCode, 0) << info.output;
    const std::string revision = revisionText(GetParam().version);
    EXPECT_EQ(udfinfoValue(info.output, "udfwriterev"), revision) << info.output;
    // 2.60 volumes are readable by 2.50 readers and say so.
    EXPECT_EQ(udfinfoValue(info.output, "udfrev"), revision == "2.60" ? "2.50" : revision);
    EXPECT_EQ(udfinfoValue(info.output, "label"), "PYRO_TEST");
    EXPECT_EQ(udfinfoValue(info.output, "integrity"), "closed");
    const char* access[] = {"readonly", "writeonce", "rewritable"};
    EXPECT_EQ(udfinfoValue(info.output, "accesstype"), access[effective]);
    EXPECT_EQ(udfinfoValue(info.output, "numfiles"), std::to_string(expected.files.size()));
    EXPECT_EQ(udfinfoValue(info.output, "numdirs"), std::to_string(expected.folders.size() + 1));

    if (effective != upPhysical)
        return;
    std::string label;
    EXPECT_EQ(readWithLibudfread(image, &label), expected);
    EXPECT_EQ(label, "PYRO_TEST");

    const auto out = dir / "x";
    const auto x = runTool({"7z", "x", "-y", "-o" + out.string(), image.string()});
    ASSERT_EQ(x.exitCode, 0) << x.output;
    EXPECT_EQ(readFolder(out), expected);
}

INSTANTIATE_TEST_SUITE_P(AllRevisions, UdfImage,
                         testing::Values(ImageCase{uv102, upPhysical}, ImageCase{uv102, upVirtual},
                                         ImageCase{uv102, upSparable}, ImageCase{uv150, upPhysical},
                                         ImageCase{uv150, upVirtual}, ImageCase{uv150, upSparable},
                                         ImageCase{uv200, upPhysical}, ImageCase{uv200, upVirtual},
                                         ImageCase{uv200, upSparable}, ImageCase{uv201, upPhysical},
                                         ImageCase{uv201, upVirtual}, ImageCase{uv201, upSparable},
                                         ImageCase{uv250, upPhysical}, ImageCase{uv250, upVirtual},
                                         ImageCase{uv250, upSparable}, ImageCase{uv260, upPhysical},
                                         ImageCase{uv260, upVirtual}, ImageCase{uv260, upSparable}),
                         caseName);
