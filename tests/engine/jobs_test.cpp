// The jobs on their own: each is driven here with a device, a project and
// options, and no component, and judged by what lands on the medium.

#include "engine/devices/image_device.h"
#include "engine/devices/virtual_recorder.h"
#include "engine/fs/fs_error.h"
#include "engine/fs/project.h"
#include "engine/jobs/close_session_job.h"
#include "engine/jobs/data_burn_job.h"
#include "engine/jobs/erase_job.h"
#include "engine/jobs/session_import_job.h"
#include "tests/engine/engine_test_support.h"

#include <gtest/gtest.h>

#include <set>

namespace pyrovane::test {
namespace {

using namespace engine;
using namespace engine::devices;

// A virtual recorder of its own with a blank medium of `type`.
struct Rig {
    // The three members are built in this order: the recorder's folder is created inside dir, and
    // the recorder is opened on that folder. Reordering them would break the initialiser list.
    TempDir dir{"pyrovane-jobs"};
    RecorderFolder folder;
    VirtualRecorder recorder;

    // Capacity counts sectors, not bytes: the default of 20000 has to take the 700000-byte file
    // burned in the first test. At 2048 bytes a sector it comes to 40,960,000 bytes.
    explicit Rig(MediumType type, uint64_t capacity = 20000)
        : folder(RecorderFolder::create(dir.path(), RecorderDescription{"E", "V", "P", "1", {type}})), recorder(folder)
    {
        // The blank goes in after the recorder has been constructed, so the tests count on the
        // recorder seeing what the folder holds now, not what it held when it was opened.
        folder.insertBlank(type, capacity);
    }
    std::filesystem::path exported()
    {
        // The name is fixed, so a second call in the same rig exports to the same path. The image
        // is what xorriso reads, which keeps the check on file contents independent of the
        // engine's own reader.
        const std::filesystem::path out = dir / "medium.iso";
        vrecOk({"export", folder.path().string(), out.string()});
        return out;
    }
};

// Leaves continuesSession at its default; the test that appends a second session sets it on the
// returned copy.
jobs::DataBurnOptions isoOptions(const std::string& label)
{
    jobs::DataBurnOptions o;
    o.build.kind = fs::FileSystemKind::Iso;
    o.build.joliet = true;
    o.build.volumeLabel = label;
    return o;
}

// Records what a job reports. The callbacks capture this object's address, so it must stay in
// place and outlive the events it hands out.
struct Reports {
    std::vector<jobs::Progress> progress;
    // Stays at -1 when finalizing is not reported at all, which 0 could not express: 0 means it
    // came before the first progress report.
    int finalizedAfter = -1; // progress reports seen when finalizing came
    jobs::JobEvents events()
    {
        jobs::JobEvents e;
        e.progress = [this](const jobs::Progress& p) { progress.push_back(p); };
        e.finalizing = [this] { finalizedAfter = static_cast<int>(progress.size()); };
        return e;
    }
};

TEST(JobsTest, DataBurnJobWritesAProjectWithoutTheComponent)
{
    Rig rig(MediumType::DvdPlusR);
    const std::string big(700000, 'b');
    writeFile(rig.dir / "src/a.txt", "alpha\n");
    writeFile(rig.dir / "src/Sub/big.bin", big);
    fs::Project project;
    project.addFile("\\", "a.txt", rig.dir / "src/a.txt");
    project.createDir("\\Sub");
    project.addFile("\\Sub", "big.bin", rig.dir / "src/Sub/big.bin");

    jobs::DataBurnJob job(rig.recorder, project, isoOptions("JOBDISC"));
    // Stays false throughout this test, so the refusals below come from the missing preparation
    // and not from a stop.
    std::atomic<bool> stop{false};
    Reports reports;
    // Unprepared, it refuses and writes nothing.
    EXPECT_EQ(job.run(stop, reports.events()).code, eeNotPrepared);
    EXPECT_TRUE(rig.recorder.medium().blank());

    job.prepare();
    jobs::Outcome outcome = job.run(stop, reports.events());
    ASSERT_TRUE(outcome.ok()) << outcome.text;
    // With at least two reports, the first and the last are different ones, so 0 percent and 100
    // percent can both be asked for below.
    ASSERT_GE(reports.progress.size(), 2u);
    // Byte counts are held as doubles. Comparing them exactly is sound here because whole numbers
    // of this size have an exact double value.
    const double total = reports.progress.front().bytesTotal;
    EXPECT_EQ(reports.progress.front().percent, 0);
    EXPECT_EQ(reports.progress.back().percent, 100);
    EXPECT_EQ(reports.progress.back().bytesDone, total);
    for (size_t i = 1; i < reports.progress.size(); ++i) {
        EXPECT_GE(reports.progress[i].bytesDone, reports.progress[i - 1].bytesDone);
        EXPECT_EQ(reports.progress[i].bytesTotal, total);
    }
    // finalizedAfter froze the number of reports at the moment finalizing came. That it equals the
    // final number shows that no progress followed it.
    EXPECT_EQ(reports.finalizedAfter, static_cast<int>(reports.progress.size()));

    const MediumState m = rig.recorder.medium();
    ASSERT_EQ(m.sessions.size(), 1u);
    // The total covers the whole session in sectors of 2048 bytes, not the sum of the file sizes:
    // the 700000-byte file alone takes 342 sectors, or 700416 bytes.
    EXPECT_EQ(static_cast<double>(m.sessions[0].count) * 2048, total);
    std::map<std::string, std::string> expected{{"a.txt", "alpha\n"}, {"Sub/big.bin", big}};
    // The comparison sits inside EXPECT_TRUE, so a mismatch does not print the 700000-byte string,
    // as EXPECT_EQ on the two maps would.
    EXPECT_TRUE(extractWithXorriso(rig.exported(), 0, rig.dir / "x") == expected);

    // One write per preparation.
    EXPECT_EQ(job.run(stop, reports.events()).code, eeNotPrepared);
    EXPECT_EQ(rig.recorder.medium().sessions.size(), 1u);
}

// Each row puts one unsuitable medium, or none, into a fresh recorder and expects prepare to fail
// with the matching number. The recorder's state is compared as text before and after, so a
// refusal that changed the medium would show.
TEST(JobsTest, DataBurnJobRefusesMediaItCannotWriteBeforeWriting)
{
    TempDir dir;
    writeFile(dir / "iso/a.txt", "a");
    // 3 MiB is 1536 sectors, well over the 600 sectors of the "too small" row.
    writeFile(dir / "big.bin", std::string(3 * 1024 * 1024, 'z'));
    const std::filesystem::path iso = dir / "a.iso";
    // This one image fills the medium of both the read-only and the closed row, so each of those
    // holds a finished session.
    ASSERT_EQ(runTool({"genisoimage", "-quiet", "-o", iso.string(), (dir / "iso").string()}).exitCode, 0);
    struct Row {
        const char* name;
        std::vector<std::string> insert; // pyrovane-vrec insert arguments after the recorder; none: no medium
        int code;
    };
    const std::vector<Row> rows{
        {"no medium", {}, eeNoMedium},
        {"read-only", {"DVD-ROM", "--from", iso.string()}, eeMediumNotWritable},
        {"closed", {"CD-R", "--from", iso.string(), "--closed"}, eeMediumNotWritable},
        {"too small", {"CD-R", "--size", std::to_string(600 * 2048)}, eeNotEnoughSpace},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir recorders;
        vrecOk({"create", recorders.path().string(), "E"});
        const std::string rec = (recorders / "E").string();
        if (!row.insert.empty()) {
            std::vector<std::string> args{"insert", rec};
            args.insert(args.end(), row.insert.begin(), row.insert.end());
            vrecOk(args);
        }
        // Taken before the recorder is opened, so a change made by opening it would count as well,
        // not just one made by prepare.
        const std::string before = vrecOk({"show", rec});
        VirtualRecorder recorder{RecorderFolder(rec)};
        fs::Project project;
        project.addFile("\\", "big.bin", dir / "big.bin");
        jobs::DataBurnJob job(recorder, project, isoOptions("X"));
        // attempt turns the exception into an outcome. eeDeviceError is the number for exceptions
        // that carry none, and no row expects it, so an unnumbered exception fails the test.
        const jobs::Outcome o = jobs::attempt([&] { job.prepare(); }, eeDeviceError);
        EXPECT_EQ(o.code, row.code) << o.text;
        EXPECT_FALSE(o.text.empty());
        EXPECT_FALSE(job.prepared());
        EXPECT_EQ(vrecOk({"show", rec}), before);
    }
}

// The stop is set from inside the first progress report, so it falls in the middle of the write
// without a second thread or any timing.
TEST(JobsTest, StoppedDataBurnEndsAbortedWithoutFinalizingOrAGoodSession)
{
    Rig rig(MediumType::CdR, 40000);
    // 20 MiB is 10240 sectors, which fits the 40000 of the medium, so running out of room cannot
    // be what ends the job.
    writeFile(rig.dir / "src/big.bin", std::string(20 * 1024 * 1024, 's'));
    fs::Project project;
    project.addFile("\\", "big.bin", rig.dir / "src/big.bin");
    jobs::DataBurnJob job(rig.recorder, project, isoOptions("STOP"));
    job.prepare();
    std::atomic<bool> stop{false};
    Reports reports;
    jobs::JobEvents events = reports.events();
    // Replaces just the progress callback; the finalizing one from Reports stays wired, which
    // gives the -1 check below its meaning.
    events.progress = [&](const jobs::Progress& p) {
        reports.progress.push_back(p);
        stop = true;
    };
    const jobs::Outcome o = job.run(stop, events);
    EXPECT_EQ(o.code, eeAborted);
    EXPECT_FALSE(o.text.empty());
    EXPECT_EQ(reports.finalizedAfter, -1);
    const MediumState m = rig.recorder.medium();
    // Two endings are accepted: nothing reached the medium, or one session did and is marked
    // damaged. A session that looks good would be wrong.
    EXPECT_TRUE(m.blank() || (m.sessions.size() == 1 && m.sessions[0].damaged));
}

// Burns a first session, imports it into a project, adds a file and burns the result as a second
// session. The second session's tree must then show the files of both.
TEST(JobsTest, SessionImportFeedsAContinuationThatSeesEveryEarlierFile)
{
    Rig rig(MediumType::CdR, 40000);
    writeFile(rig.dir / "one/old.txt", "old");
    writeFile(rig.dir / "one/Keep/k.bin", std::string(9000, 'k'));
    writeFile(rig.dir / "two/new.txt", "new");
    {
        fs::Project project;
        project.addFile("\\", "old.txt", rig.dir / "one/old.txt");
        project.createDir("\\Keep");
        project.addFile("\\Keep", "k.bin", rig.dir / "one/Keep/k.bin");
        jobs::DataBurnJob job(rig.recorder, project, isoOptions("ONE"));
        job.prepare();
        std::atomic<bool> stop{false};
        ASSERT_TRUE(job.run(stop, {}).ok());
    }
    // Needs the first burn to be complete, since the job takes its start sector, label and tree
    // from what is on the medium.
    jobs::SessionImportJob session(rig.recorder, 0);
    EXPECT_EQ(session.sessionStart(), 0u);
    EXPECT_EQ(session.volume().isoLabel, "ONE");
    // Only a project of the same name spaces continues it.
    EXPECT_TRUE(session.fits(fs::FileSystemKind::Iso));
    EXPECT_FALSE(session.fits(fs::FileSystemKind::Udf));
    EXPECT_FALSE(session.fits(fs::FileSystemKind::IsoUdf));
    ASSERT_EQ(session.list("\\keep").size(), 1u); // letter case ignored

    fs::Project project;
    project.addFile("\\", "stale.txt", rig.dir / "two/new.txt"); // replaced by the import
    session.importInto(project);
    EXPECT_EQ(project.find("\\stale.txt"), nullptr);
    ASSERT_NE(project.find("\\Keep\\k.bin"), nullptr);
    // Has to follow importInto, which replaces what the project held: added earlier, new.txt would
    // be dropped just as stale.txt was.
    project.addFile("\\", "new.txt", rig.dir / "two/new.txt");
    jobs::DataBurnOptions options = isoOptions("TWO");
    options.continuesSession = true;
    jobs::DataBurnJob job(rig.recorder, project, options);
    job.prepare();
    std::atomic<bool> stop{false};
    ASSERT_TRUE(job.run(stop, {}).ok());

    const MediumState m = rig.recorder.medium();
    ASSERT_EQ(m.sessions.size(), 2u);
    std::map<std::string, std::string> expected{
        {"old.txt", "old"}, {"Keep/k.bin", std::string(9000, 'k')}, {"new.txt", "new"}};
    // Reads the tree from the start of the second session, so old.txt and k.bin appear there only
    // if the new session lists the imported files too.
    EXPECT_TRUE(extractWithXorriso(rig.exported(), m.sessions[1].start, rig.dir / "x") == expected);
    // A session the medium does not have is an error, not the last one.
    EXPECT_THROW(jobs::SessionImportJob(rig.recorder, 3), DeviceError);
}

// The import takes the session over whole, in one walk: names that differ
// only in letter case become numbered names beside each other (the project
// ignores letter case), and a folder whose record cannot be read fails
// alone, named with its error.
TEST(JobsTest, SessionImportKeepsEveryItemItCanRead)
{
    Rig rig(MediumType::DvdPlusR);
    // Case and case, like File.txt and file.txt, can exist side by side only on a file system that
    // tells letter case apart, so the test needs its temporary folder on such a one.
    writeFile(rig.dir / "src/Case/upper.txt", "upper");
    writeFile(rig.dir / "src/case/lower.txt", "lower");
    writeFile(rig.dir / "src/File.txt", "F");
    writeFile(rig.dir / "src/file.txt", "f");
    writeFile(rig.dir / "src/gone/lost.txt", "lost");
    const auto image = rig.dir / "cases.iso";
    ASSERT_EQ(runTool({"genisoimage", "-quiet", "-J", "-R", "-o", image.string(), (rig.dir / "src").string()}).exitCode, 0);
    // From here on the rig serves just as a temporary directory. Its recorder has lost its folder
    // and must not be used; the test opens a second one under "media".
    std::filesystem::remove_all(rig.dir / "E");
    RecorderFolder folder = RecorderFolder::create(rig.dir / "media", RecorderDescription{"F", "V", "P", "1", {MediumType::DvdPlusR}});
    vrecOk({"insert", folder.path().string(), "DVD+R", "--from", image.string()});
    // The sector of the folder "gone" in the tree the reader takes (Rock
    // Ridge's), as isoinfo lists it ("[    29 02]  gone"), made unreadable.
    const ToolResult listing = runTool({"isoinfo", "-R", "-l", "-i", image.string()});
    const auto at = listing.output.find("]  gone");
    ASSERT_NE(at, std::string::npos) << listing.output;
    // Searches backwards from the match, which lands on the opening bracket of the same entry.
    const auto open = listing.output.rfind('[', at);
    // stoul skips the leading blanks and stops at the next one, so "    29 02]..." yields 29.
    const std::string start = std::to_string(std::stoul(listing.output.substr(open + 1)));
    vrecOk({"damage", folder.path().string(), start, "1"});

    VirtualRecorder recorder(folder);
    jobs::SessionImportJob session(recorder, 0);
    fs::Project project;
    const std::vector<jobs::ImportedItem> items = session.importInto(project);
    std::map<std::string, std::string> byPath; // path -> disc name, or the error
    for (const jobs::ImportedItem& i : items)
        byPath[i.path] = i.error.empty() ? i.discName : "error";
    // Whichever of a pair the disc lists first keeps its name.
    const bool upperFirst = byPath.count("\\Case") && byPath["\\Case"] == "Case";
    const bool bigFirst = byPath.count("\\File.txt") && byPath["\\File.txt"] == "File.txt";
    // If Case is listed first it stays "\Case" and the other becomes "\case2"; otherwise the other
    // stays "\case" and this one becomes "\Case2". For files the number goes before the extension,
    // as in "\File2.txt".
    const std::string upper = upperFirst ? "\\Case" : "\\Case2", lower = upperFirst ? "\\case2" : "\\case";
    const std::string bigF = bigFirst ? "\\File.txt" : "\\File2.txt", smallF = bigFirst ? "\\file2.txt" : "\\file.txt";
    // Each path maps to the name on the disc, which a renamed item keeps. There is no entry for
    // lost.txt: an unreadable folder yields one error item and nothing for its contents.
    const std::map<std::string, std::string> expected{
        {upper, "Case"}, {upper + "\\upper.txt", "upper.txt"}, {lower, "case"}, {lower + "\\lower.txt", "lower.txt"},
        {bigF, "File.txt"}, {smallF, "file.txt"}, {"\\gone", "error"}};
    EXPECT_EQ(byPath, expected);
    for (const std::string& file : {upper + "\\upper.txt", lower + "\\lower.txt", bigF, smallF}) {
        ASSERT_NE(project.find(file), nullptr) << file;
        EXPECT_TRUE(project.find(file)->imported);
    }
    EXPECT_EQ(project.find("\\gone"), nullptr);
}

// Burns one session on each kind of medium, then erases or closes it. Each combination gets a rig
// of its own, because either job changes the medium for good.
TEST(JobsTest, EraseAndCloseSessionJobsOnWhatTheyCanAndCannotDo)
{
    struct Row {
        MediumType type;
        bool eraseOk;
        bool closeOk;
    };
    for (const Row& row : {Row{MediumType::CdRw, true, true}, Row{MediumType::DvdPlusRw, true, false},
                           Row{MediumType::CdR, false, true}, Row{MediumType::DvdPlusR, false, true}}) {
        SCOPED_TRACE(static_cast<int>(row.type));
        for (bool erase : {true, false}) {
            Rig rig(row.type);
            writeFile(rig.dir / "a.txt", "a");
            fs::Project project;
            project.addFile("\\", "a.txt", rig.dir / "a.txt");
            jobs::DataBurnJob burn(rig.recorder, project, isoOptions("E"));
            burn.prepare();
            std::atomic<bool> stop{false};
            ASSERT_TRUE(burn.run(stop, {}).ok());
            const jobs::Outcome o = erase ? jobs::EraseJob(rig.recorder, {true, false}).run()
                                          : jobs::CloseSessionJob(rig.recorder).run();
            const MediumState m = rig.recorder.medium();
            if (erase && row.eraseOk) {
                EXPECT_TRUE(o.ok()) << o.text;
                EXPECT_TRUE(m.blank());
            } else if (!erase && row.closeOk) {
                EXPECT_TRUE(o.ok()) << o.text;
                EXPECT_TRUE(m.closed);
                // Closing is final: a second attempt on the closed medium is refused with the same
                // number as on a medium that cannot be closed at all.
                EXPECT_EQ(jobs::CloseSessionJob(rig.recorder).run().code, eeMediumNotWritable);
            } else {
                // A refused job must leave the medium as the burn left it, with its one session
                // and still open.
                EXPECT_EQ(o.code, erase ? eeMediumNotErasable : eeMediumNotWritable);
                EXPECT_EQ(m.sessions.size(), 1u);
                EXPECT_FALSE(m.closed);
            }
        }
    }
}

// An image is refused in its prepare step when the target's folder has not
// the room for it, counted in whole sectors: ten thousand one-byte files
// need far more than ten thousand bytes. Nothing is created.
TEST(JobsTest, ImageDeviceRefusesAnImageLargerThanTheRoomOfItsFolder)
{
    TempDir dir("pyrovane-jobs");
    fs::Project project;
    for (int i = 0; i < 1000; ++i) {
        const auto file = dir / "src" / ("f" + std::to_string(i));
        writeFile(file, "x");
        project.addFile("\\", "f" + std::to_string(i), file);
    }
    devices::ImageDevice image;
    image.setTarget(dir / "out" / "made.iso");
    // The folder must exist beforehand, because is_empty below throws on a missing path.
    std::filesystem::create_directories(dir / "out");
    std::optional<uint64_t> room;
    // Stands in for asking the disk. It captures room by reference, so changing that variable
    // alters the answer for the next prepare of the same job.
    image.freeBytes = [&](const std::filesystem::path& folder) {
        EXPECT_EQ(folder, dir / "out");
        return room;
    };
    jobs::DataBurnJob job(image, project, isoOptions("ROOM"));
    std::atomic<bool> stop{false};
    // The second amount is 2,048,000 bytes, one sector for each of the 1000 files. It is still too
    // little, because the image also needs sectors for its volume descriptors and directories.
    for (uint64_t bytes : {uint64_t{0}, uint64_t{1000} * 2048}) {
        room = bytes;
        try {
            job.prepare();
            ADD_FAILURE() << "prepared for " << bytes << " free bytes";
        } catch (const fs::FsError& e) {
            // The shortage arrives as an FsError with the file-system layer's own number, not as a
            // DeviceError; a different exception type would escape this handler and fail the test.
            EXPECT_EQ(e.code(), fs::errNotEnoughSpace) << e.what();
        }
        EXPECT_TRUE(std::filesystem::is_empty(dir / "out"));
    }
    // 1 GiB is ample. The same job object is prepared again, so the two failed attempts must not
    // have left it unusable.
    room = uint64_t{1} << 30;
    job.prepare();
    ASSERT_TRUE(job.run(stop, {}).ok());
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "out" / "made.iso"));
    // A folder that cannot be asked puts no limit: the write tells.
    room = std::nullopt;
    EXPECT_NO_THROW(job.prepare());
}

// Every number the engine reports has words of its own, so no log line ends
// with a bare number.
TEST(JobsTest, EveryEngineNumberHasAText)
{
    // The list must hold no number twice, since its length is compared with the number of distinct
    // texts. The loops rely on each range being consecutive, and a number added beyond a range's
    // last name is not covered until the bound is moved.
    std::vector<int> codes{eeNotEnoughSpace, eeFileTooLargeForIso};
    for (int c = eeOnlyOneInstance; c <= eeUnknownPlugin; ++c)
        codes.push_back(c);
    for (int c = fs::errSourceMissing; c <= fs::errNoVideoTs; ++c)
        codes.push_back(c);
    for (int c = fs::errCorruptImage; c <= fs::errNoFileSystem; ++c)
        codes.push_back(c);
    // A number without words comes back with its digits in the text. The loop below uses that to
    // recognise a known number whose words are missing.
    const std::string unknown = engineErrorText(123456);
    EXPECT_NE(unknown.find("123456"), std::string::npos) << unknown;
    std::set<std::string> texts;
    for (int code : codes) {
        const std::string text = engineErrorText(code);
        EXPECT_FALSE(text.empty()) << code;
        EXPECT_EQ(text.find(std::to_string(code)), std::string::npos) << code << ": " << text;
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), codes.size()) << "two numbers share their words";
    EXPECT_EQ(engineErrorText(0), "");
}

// An exception from the device or file-system layer keeps its own number and text. A plain
// runtime_error has no number, so it gets the fallback passed to attempt, and work that does not
// throw gives 0 and an empty text.
TEST(JobsTest, AttemptKeepsTheNumberOfEveryLayer)
{
    struct Row {
        std::function<void()> work;
        int code;
        std::string text;
    };
    const std::vector<Row> rows{
        {[] {}, 0, ""},
        {[] { throw DeviceError(eeNoMedium, "no disc"); }, eeNoMedium, "no disc"},
        {[] { throw fs::FsError(fs::errFileTooLargeForIso, "too large"); }, 175, "too large"},
        {[] { throw std::runtime_error("odd"); }, eeWriteFailed, "odd"},
    };
    for (const Row& row : rows) {
        const jobs::Outcome o = jobs::attempt(row.work, eeWriteFailed);
        EXPECT_EQ(o.code, row.code);
        EXPECT_EQ(o.text, row.text);
        EXPECT_EQ(o.ok(), row.code == 0);
    }
}

TEST(JobsTest, SpeedListGrantsTheFastestAtOrBelowTheRequest)
{
    // The values are 5540, 22160 and 11080, so a search that assumed sorted entries would go
    // wrong.
    const SpeedList dvd{{4 * 1385, 16 * 1385, 8 * 1385}}; // a drive need not sort them
    const SpeedList none;
    struct Row {
        const SpeedList* list;
        int request, granted;
    };
    // A request of -1 gets the fastest speed. 13850 lies between 11080 and 22160 and gets 11080,
    // while 100 and 0 lie below every entry and get the slowest, 5540. With an empty list there is
    // nothing to choose from: 5000 is passed through unchanged and -1 becomes 0.
    for (const Row& row : {Row{&dvd, -1, 16 * 1385}, Row{&dvd, 16 * 1385, 16 * 1385}, Row{&dvd, 10 * 1385, 8 * 1385},
                           Row{&dvd, 100, 4 * 1385}, Row{&dvd, 0, 4 * 1385}, Row{&none, -1, 0},
                           Row{&none, 5000, 5000}}) {
        SCOPED_TRACE(row.request);
        EXPECT_EQ(row.list->grant(row.request), row.granted);
    }
}

} // namespace
} // namespace pyrovane::test
