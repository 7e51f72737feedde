// Source files whose names are bytes that are not UTF-8, or hold "\": the
// file is read through its raw path, and each name space writes what it can
// hold of the name, "_" for the rest, as genisoimage and xorriso do.

#include "engine/fs/fs_error.h"
#include "engine/fs/image_builder.h"
#include "tests/engine_fs_iso/iso_test_support.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

namespace fs = pyrovane::fs;
using namespace pyrovane::test;

namespace {

std::set<std::string> listing(const std::vector<std::string>& args)
{
    auto r = runTool(args);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::set<std::string> lines;
    std::istringstream in(r.output);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.insert(line);
    return lines;
}

struct Named {
    std::string source; // the source file's own name, as bytes
    std::string rockRidge, joliet, udf, primary;
};

const std::vector<Named> kNames = {
    {"caf\xE9.txt", "caf\xE9.txt", "caf_.txt", "caf_.txt", "CAF_.TXT"},
    {"bad\xFF\xFEname.txt", "bad\xFF\xFEname.txt", "bad__name.txt", "bad__name.txt", "BAD__NAME.TXT"},
    {"back\\slash.txt", "back\\slash.txt", "back_slash.txt", "back_slash.txt", "BACK_SLASH.TXT"},
    {"plain.txt", "plain.txt", "plain.txt", "plain.txt", "PLAIN.TXT"},
};

} // namespace

TEST(SourceNames, RawNamesAreReadAndWrittenInEveryNameSpace)
{
    TempDir tmp;
    fs::Project project;
    project.createDir("\\dir");
    for (const Named& n : kNames) {
        writeFile(tmp / "src" / n.source, "bytes of " + n.source);
        project.addFile("\\dir", n.source, tmp / "src" / n.source);
    }
    // Disc paths reach the item of a name holding "\" with "_" in its place.
    fs::Node* slash = project.find("\\dir\\back_slash.txt");
    ASSERT_NE(slash, nullptr);
    EXPECT_EQ(slash->name, "back\\slash.txt");
    EXPECT_EQ(slash->discPath(), "\\dir\\back_slash.txt");
    // Names that one of the name spaces would make equal cannot both be there.
    project.addFile("\\dir", "caf_.txt", tmp / "src" / "plain.txt");
    EXPECT_EQ(project.find("\\dir")->children.size(), kNames.size());
    project.addFile("\\dir", "caf\xE9.txt", tmp / "src" / "caf\xE9.txt");

    fs::BuildOptions o;
    o.kind = fs::FileSystemKind::IsoUdf;
    o.rockRidge = true;
    o.joliet = true;
    o.level = fs::ilLevel2;
    o.udfVersion = fs::uv201;
    const auto image = tmp / "names.iso";
    buildImage(project, o, image);

    std::set<std::string> rr, joliet, primary;
    for (const Named& n : kNames) {
        rr.insert("/dir/" + n.rockRidge);
        joliet.insert("/dir/" + n.joliet);
        primary.insert("/DIR/" + n.primary);
    }
    rr.insert("/dir");
    joliet.insert("/dir");
    primary.insert("/DIR");
    EXPECT_EQ(listing({"isoinfo", "-R", "-f", "-i", image.string()}), rr);
    EXPECT_EQ(listing({"isoinfo", "-J", "-f", "-i", image.string()}), joliet);
    EXPECT_EQ(listing({"isoinfo", "-f", "-i", image.string()}), primary);

    // UDF, extracted by 7z: the names and the bytes of every file.
    auto x = runTool({"7z", "x", "-tudf", "-o" + (tmp / "udf").string(), image.string()});
    ASSERT_EQ(x.exitCode, 0) << x.output;
    std::map<std::string, std::string> want;
    for (const Named& n : kNames)
        want["dir/" + n.udf] = "bytes of " + n.source;
    EXPECT_EQ(treeDifference(readTree(tmp / "udf"), want), "");
    // Rock Ridge, extracted by xorriso: the raw names come back as they were.
    auto r = runTool({"xorriso", "-osirrox", "on", "-indev", image.string(), "-extract", "/", (tmp / "rr").string()});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    want.clear();
    for (const Named& n : kNames)
        want["dir/" + n.rockRidge] = "bytes of " + n.source;
    EXPECT_EQ(treeDifference(readTree(tmp / "rr"), want), "");
}

TEST(SourceNames, OnlySeparatorsAndControlCharactersAreRefused)
{
    TempDir tmp;
    writeFile(tmp / "f", "x");
    fs::Project project;
    for (const std::string& bad : std::vector<std::string>{"a/b", std::string("a\0b", 3), "tab\there", ".", "..", ""}) {
        try {
            project.addFile("\\", bad, tmp / "f");
            ADD_FAILURE() << "accepted " << bad;
        } catch (const fs::FsError& e) {
            EXPECT_EQ(e.code(), fs::errInvalidName);
        }
    }
    EXPECT_NO_THROW(project.addFile("\\", "\\", tmp / "f"));
    EXPECT_NE(project.find("\\_"), nullptr);
}
