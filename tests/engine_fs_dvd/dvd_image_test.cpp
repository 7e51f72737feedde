// DVD-Video images: a VIDEO_TS folder authored by dvdauthor in the test is
// built by our builder and by `genisoimage -dvd-video`; the files must lie at
// the same offsets from VIDEO_TS.IFO in both, and DVD readers must play ours.

#include "engine/fs/fs_error.h"
#include "engine/fs/image_builder.h"
#include "tests/engine_fs_dvd/ifo_bytes.h"
#include "tests/engine_fs_iso/iso_test_support.h"
#include "tests/support/iso_extents.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

#include <regex>

namespace fs = pyrovane::fs;
using namespace pyrovane::test;

namespace {

// A one-second PAL DVD clip made by ffmpeg's own DVD target.
std::filesystem::path makeClip(const std::filesystem::path& dir, const std::string& name, int frequency)
{
    const auto file = dir / name;
    // The picture and the sine tone are two generated inputs, so no media file is needed. -nostdin
    // keeps ffmpeg from reading the test's input. The PAL target, frame size and aspect chosen
    // here are what the lsdvd check expects at the end of the image test.
    const ToolResult r = runTool({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                  "testsrc=size=720x576:rate=25:duration=1", "-f", "lavfi", "-i",
                                  "sine=frequency=" + std::to_string(frequency) + ":duration=1", "-target",
                                  "pal-dvd", "-aspect", "16:9", file.string()});
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
    // returns void.
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return file;
}

// One parameter of the image test: what to author and what to expect of the result.
struct Authoring {
    const char* label;
    // The description, with %1 and %2 for the two clips and %D for the
    // destination; the title-only one needs dvdauthor's second run (-T)
    // for its VIDEO_TS.IFO, which then declares a VMG larger than its files.
    std::string xml;
    // Makes author run dvdauthor a second time, and also selects the extra check on the BUP offset
    // and the name of the test instance.
    bool tableOfContents;
    // Number of titles lsdvd must list: one per pgc inside a titles element, over all title sets.
    // Menus do not count, so the first description gives 2 + 1 = 3.
    int titles;
};

const Authoring kAuthorings[] = {
    {"menus and two title sets",
     "<dvdauthor dest=\"%D\"><vmgm><menus><pgc><vob file=\"%1\"/><post>jump title 1;</post></pgc></menus></vmgm>"
     "<titleset><menus><pgc><vob file=\"%2\"/><post>jump title 1;</post></pgc></menus>"
     "<titles><pgc><vob file=\"%1\"/></pgc><pgc><vob file=\"%2\"/></pgc></titles></titleset>"
     "<titleset><titles><pgc><vob file=\"%2\"/></pgc></titles></titleset></dvdauthor>",
     false, 3},
    {"titles with a table of contents",
     "<dvdauthor dest=\"%D\"><titleset><titles><pgc><vob file=\"%1\"/><post>jump title 2;</post></pgc>"
     "<pgc><vob file=\"%2\"/></pgc></titles></titleset></dvdauthor>",
     true, 2},
};

// Replaces every occurrence of a non-empty pattern. The search resumes behind the inserted text,
// so a replacement that itself contains the pattern is not expanded again and cannot make the loop
// endless.
std::string replaceAll(std::string s, const std::string& from, const std::string& to)
{
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

// Authors the description into dest/VIDEO_TS.
void author(const Authoring& a, const std::filesystem::path& clip1, const std::filesystem::path& clip2,
            const std::filesystem::path& dest)
{
    // The description lies beside the destination, not in it, because genisoimage later packs the
    // whole destination folder.
    const auto xml = dest.parent_path() / "dvd.xml";
    std::string text = replaceAll(replaceAll(replaceAll(a.xml, "%1", clip1.string()), "%2", clip2.string()), "%D",
                                  dest.string());
    writeFile(xml, text);
    ToolResult r = runTool({"dvdauthor", "-x", xml.string()}, {"VIDEO_FORMAT=PAL"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    if (a.tableOfContents) {
        // This run needs the title sets of the first one in place, since it builds the table of
        // contents from them.
        r = runTool({"dvdauthor", "-o", dest.string(), "-T"}, {"VIDEO_FORMAT=PAL"});
        ASSERT_EQ(r.exitCode, 0) << r.output;
    }
}

// File name -> first sector counted from VIDEO_TS.IFO, and each file in one
// extent.
std::map<std::string, int64_t> offsetsFromIfo(const std::filesystem::path& image)
{
    std::string output;
    const auto extents = reportLba(image, "/VIDEO_TS", &output);
    std::map<std::string, int64_t> out;
    auto ifo = extents.find("/VIDEO_TS/VIDEO_TS.IFO");
    // A missing IFO is recorded as a failure, and the empty map returned next keeps the end
    // iterator from being dereferenced below.
    EXPECT_NE(ifo, extents.end()) << output;
    if (ifo == extents.end())
        return out;
    for (const auto& [path, list] : extents) {
        EXPECT_EQ(list.size(), 1u) << path;
        // Signed 64-bit arithmetic, so a file placed before the IFO shows as a negative offset
        // instead of wrapping: sector 290 against an IFO at 300 gives -10.
        out[path] = int64_t{list.front().lba} - int64_t{ifo->second.front().lba};
    }
    return out;
}

// GoogleTest finds this overload through the argument's type and prints the label for a parameter
// instead of its raw bytes.
void PrintTo(const Authoring& a, std::ostream* out)
{
    *out << a.label;
}

class DvdVideoImage : public testing::TestWithParam<Authoring> {};

// Both builders get the same authored files. Offsets are compared relative to VIDEO_TS.IFO because
// the absolute sectors may differ with the file system structures in front. The remaining checks
// read only our image, with a separate tool for each aspect.
TEST_P(DvdVideoImage, SameLayoutAsGenisoimageAndPlayable)
{
    const Authoring& a = GetParam();
    TempDir tmp("dvd-image");
    const auto clip1 = makeClip(tmp.path(), "c1.mpg", 440);
    const auto clip2 = makeClip(tmp.path(), "c2.mpg", 880);
    const auto disc = tmp / "disc";
    author(a, clip1, clip2, disc);
    const auto videoTs = disc / "VIDEO_TS";

    // Our project names the folder and files in lower case, puts a file of
    // its own in front by the default arrangement, and asks for options a
    // DVD-Video disc overrides.
    fs::Project project;
    project.createDir("\\video_ts");
    std::vector<std::string> names;
    // The order of a directory iterator is unspecified, so files enter the project in no
    // particular order and the layout must not depend on it.
    for (const auto& e : std::filesystem::directory_iterator(videoTs)) {
        std::string lower = e.path().filename().string();
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        project.addFile("\\video_ts", lower, e.path());
        // Keeps the name as dvdauthor wrote it, in upper case, for the listings checked below; the
        // project gets only the lower-case one.
        names.push_back(e.path().filename().string());
    }
    writeFile(tmp / "notes.txt", "not part of the video\n");
    project.addFile("\\", "notes.txt", tmp / "notes.txt").userParam = 100;
    // Several of these settings are contradicted by later checks: UDF 2.50 must come out as 1.02,
    // the virtual partition as read-only, and the lower-case names in upper case. The ISO 9660 and
    // Joliet listings must be there although the kind asked for is UDF.
    fs::BuildOptions o;
    o.dvdVideo = true;
    o.kind = fs::FileSystemKind::Udf;
    o.level = fs::ilLevel3;
    o.allowLowercaseNames = true;
    o.allowLongIsoNames = true;
    o.udfVersion = fs::uv250;
    o.udfPartition = fs::upVirtual;
    o.joliet = true;
    o.volumeLabel = "MOVIE";
    const auto ours = tmp / "ours.iso";
    {
        // The order of files is set before prepare, and write follows it. The block ends with the
        // sink closed and the builder gone before other programs open the image.
        fs::ImageBuilder builder(project, o);
        // An arrangement that reverses everything moves only the other files.
        builder.setFileOrder([](const fs::Node& x, const fs::Node& y) { return x.id > y.id ? -1 : 1; });
        builder.prepare();
        fs::FileSectorSink sink(ours);
        builder.write(sink);
        sink.close();
    }
    const auto theirs = tmp / "theirs.iso";
    // The source is the parent of VIDEO_TS, so both images hold the folder at their root and the
    // path keys of the two maps can match.
    ToolResult g = runTool({"genisoimage", "-quiet", "-dvd-video", "-o", theirs.string(), disc.string()});
    ASSERT_EQ(g.exitCode, 0) << g.output;

    const auto ourOffsets = offsetsFromIfo(ours);
    EXPECT_EQ(ourOffsets, offsetsFromIfo(theirs));
    // Equal maps would not reveal a file that both images lack; the count against the authored
    // files does.
    EXPECT_EQ(ourOffsets.size(), names.size()) << "every file listed in upper case";
    if (a.tableOfContents) { // the manager declares more sectors than its files hold
        EXPECT_GT(ourOffsets.at("/VIDEO_TS/VIDEO_TS.BUP"), 3);
    }

    // The other file follows all of the video data.
    std::string listing;
    const auto all = reportLba(ours, "/", &listing);
    // xorriso shows the Joliet name when the image has no Rock Ridge.
    auto notes = all.find("/notes.txt");
    if (notes == all.end())
        notes = all.find("/NOTES.TXT");
    ASSERT_NE(notes, all.end()) << listing;
    // These are absolute sectors, not offsets: the other file must start behind the start of every
    // video file, despite its priority and the reversed order.
    for (const auto& [path, list] : reportLba(ours, "/VIDEO_TS"))
        EXPECT_GT(notes->second.front().lba, list.front().lba) << path;

    // Upper-case names in Joliet and UDF as well.
    const ToolResult joliet = runTool({"isoinfo", "-J", "-l", "-i", ours.string()});
    // The type switch makes 7z read the UDF structures; the image also carries ISO 9660 ones.
    const ToolResult udf = runTool({"7z", "l", "-tudf", ours.string()});
    // The searches are case-sensitive, so a name left in lower case fails. The UDF check includes
    // the folder, which has to be in upper case as well.
    for (const auto& name : names) {
        EXPECT_NE(joliet.output.find(" " + name), std::string::npos) << name << "\n" << joliet.output;
        EXPECT_NE(udf.output.find("VIDEO_TS/" + name), std::string::npos) << name << "\n" << udf.output;
    }

    const ToolResult info = runTool({"udfinfo", ours.string()});
    ASSERT_EQ(info.exitCode, 0) << info.output;
    // The line breaks on both sides make the value match a whole line, so a longer revision that
    // merely begins with 1.02 would not pass.
    EXPECT_NE(info.output.find("\nudfrev=1.02\n"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("\naccesstype=readonly\n"), std::string::npos) << info.output;

    const ToolResult dvd = runTool({"lsdvd", "-v", ours.string()});
    ASSERT_EQ(dvd.exitCode, 0) << dvd.output;
    // Accepts a length of 0 or 1 whole seconds, as a clip of one second may be measured slightly
    // short.
    static const std::regex title(R"(Title: \d+, Length: 00:00:0[01]\.\d+ Chapters: 01)");
    EXPECT_EQ(std::distance(std::sregex_iterator(dvd.output.begin(), dvd.output.end(), title), std::sregex_iterator()),
              a.titles)
        << dvd.output;
    EXPECT_NE(dvd.output.find("Format: PAL, Aspect ratio: 16/9, Width: 720, Height: 576"), std::string::npos)
        << dvd.output;
}

// Test names may hold only letters, digits and underscores, so the labels with their spaces cannot
// serve. The name depends on tableOfContents alone: a further authoring with a value already used
// would produce a duplicate name, which GoogleTest rejects.
INSTANTIATE_TEST_SUITE_P(Authorings, DvdVideoImage, testing::ValuesIn(kAuthorings),
                         [](const testing::TestParamInfo<Authoring>& info) {
                             return info.param.tableOfContents ? std::string("TitlesAndTableOfContents")
                                                               : std::string("MenusAndTwoTitleSets");
                         });

TEST(DvdVideoProject, PrepareNeedsACompleteVideoTs)
{
    TempDir tmp("dvd-prepare");
    // The fields fit the sizes: IFO and BUP of two sectors each put the title set at 4, and the
    // titles start at 1, right behind the one-sector title set IFO.
    writeFile(tmp / "VIDEO_TS.IFO", vmgIfo(1, {{1, 4}}));
    writeFile(tmp / "VTS_01_0.IFO", vtsIfo(0, 0, 0, 1));
    // Plain bytes without an IFO identifier; they stand in for an ordinary file, a VOB and a
    // VIDEO_TS.IFO that is no manager.
    writeFile(tmp / "other", std::string(100, 'x'));
    // The last row is the control: the same kind of sources in a full set must prepare without
    // error, so the other rows fail because of what they lack.
    struct Row {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files; // disc path, source
        int code;
    } rows[] = {
        {"no VIDEO_TS", {{"\\other", "other"}}, fs::errNoVideoTs},
        {"a file named VIDEO_TS", {{"\\VIDEO_TS", "other"}}, fs::errNoVideoTs},
        {"no BUP of the title set",
         {{"\\VIDEO_TS\\VIDEO_TS.IFO", "VIDEO_TS.IFO"},
          {"\\VIDEO_TS\\VIDEO_TS.BUP", "VIDEO_TS.IFO"},
          {"\\VIDEO_TS\\VTS_01_0.IFO", "VTS_01_0.IFO"},
          {"\\VIDEO_TS\\VTS_01_1.VOB", "other"}},
         fs::errNoVideoTs},
        {"VIDEO_TS.IFO that is no manager",
         {{"\\VIDEO_TS\\VIDEO_TS.IFO", "other"},
          {"\\VIDEO_TS\\VIDEO_TS.BUP", "VIDEO_TS.IFO"},
          {"\\VIDEO_TS\\VTS_01_0.IFO", "VTS_01_0.IFO"},
          {"\\VIDEO_TS\\VTS_01_0.BUP", "VTS_01_0.IFO"},
          {"\\VIDEO_TS\\VTS_01_1.VOB", "other"}},
         fs::errNoVideoTs},
        {"complete",
         {{"\\VIDEO_TS\\VIDEO_TS.IFO", "VIDEO_TS.IFO"},
          {"\\VIDEO_TS\\VIDEO_TS.BUP", "VIDEO_TS.IFO"},
          {"\\VIDEO_TS\\VTS_01_0.IFO", "VTS_01_0.IFO"},
          {"\\VIDEO_TS\\VTS_01_0.BUP", "VTS_01_0.IFO"},
          {"\\VIDEO_TS\\VTS_01_1.VOB", "other"}},
         fs::errNone},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        fs::Project p;
        for (const auto& [path, source] : r.files) {
            // Splits at the last backslash. "\other" has it at 0 and belongs to the root, while
            // "\VIDEO_TS\VTS_01_0.IFO" has it at 9 and gives the folder "\VIDEO_TS". Each path in
            // the table therefore has to start with a backslash.
            const size_t slash = path.rfind('\\');
            const std::string folder = slash == 0 ? "\\" : path.substr(0, slash);
            // The root is not created. Any other folder is requested again for each of its files,
            // so createDir has to accept one that already exists.
            if (folder != "\\")
                p.createDir(folder);
            p.addFile(folder, path.substr(slash + 1), tmp / source);
        }
        fs::BuildOptions o;
        o.dvdVideo = true;
        EXPECT_EQ(prepareCode(p, o), r.code);
    }
}

} // namespace
