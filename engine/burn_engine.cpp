/*
 * Carries out the component's calls: they check the engine's state, turn their arguments into
 * devices, project changes and jobs, and leave a code and a text for LastError() and
 * GetLastErrorText(). The state lives in Impl. Prepare() builds a job from the project, later
 * edits drop it, and Burn() uses it up. Burns, copies and images run on the calling thread, while
 * erasing, extraction and verification go to the runner's thread. Such work claims the runner
 * first and releases it before its closing event, so a handler can start the next job.
 */
#include "engine/burn_engine.h"

#include "engine/audio/audio_preview.h"
#include "engine/audio/audio_probe.h"
#include "engine/audio/cd_audio_decoder.h"
#include "engine/audio/decoder_plugins.h"
#include "engine/cd_text_tags.h"
#include "engine/data_project.h"
#include "engine/fs/dvd_video.h"
#include "engine/device_list.h"
#include "engine/fs/fs_error.h"
#include "engine/images/cue_sheet.h"
#include "engine/job_runner.h"
#include "engine/images/cue_sheet.h"
#include "engine/images/disc_image.h"
#include "engine/images/image_error.h"
#include "engine/jobs/audio_burn_job.h"
#include "engine/jobs/close_session_job.h"
#include "engine/jobs/decoded_audio.h"
#include "engine/jobs/image_burn_job.h"
#include "engine/jobs/data_burn_job.h"
#include "engine/jobs/disc_copy_job.h"
#include "engine/jobs/disc_image_job.h"
#include "engine/jobs/erase_job.h"
#include "engine/jobs/extract_job.h"
#include "engine/jobs/session_import_job.h"
#include "engine/jobs/verify_files_job.h"
#include "engine/jobs/volume_folders.h"
#include "engine/jobs/wave_track_job.h"
#include "engine/medium_file_view.h"
#include "engine/record_mapping.h"

#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <optional>
#include <unistd.h>

namespace pyrovane::engine {

using devices::Device;
using devices::DeviceError;

namespace {

// The one active engine of the process, null when there is none. SetActive() takes and gives up
// the place by compare-exchange, so two engines cannot both hold it.
std::atomic<TBurnEngine*> g_activeComponent{nullptr};

// UTF-8 text for the engine's own classes, used for paths on the disc and for local ones alike.
std::string disc(const QString& path) { return path.toStdString(); }

// The names the tools give the root folder of an audio project.
bool isRoot(const QString& path) { return path.isEmpty() || path == QLatin1String("\\"); }

// An audio project's track by its name, "01" .. "99" (a leading "\\"
// allowed); -1 for any other name.
int trackIndexOf(const QString& name)
{
    QString n = name;
    if (n.startsWith(QLatin1Char('\\')))
        n.remove(0, 1);
    bool ok = false;
    const int number = n.toInt(&ok);
    // The length check refuses longer spellings that still read as a valid number: "001" is 1 to
    // toInt() but gives -1 here. "07", "7" and "\07" all give index 6; "00" and "100" give -1.
    return ok && number >= 1 && number <= 99 && n.size() <= 2 ? number - 1 : -1;
}

} // namespace

// What the component keeps between calls, and the steps its public methods share. Members are
// destroyed from the last to the first, so the kept sessions and the prepared jobs, which refer to
// devices, go before the device list. Keep them declared after it.
struct TBurnEngine::Impl {
    explicit Impl(TBurnEngine* owner) : q(owner), runner(*owner) {}

    TBurnEngine* q;

    std::atomic<int> lastError{0};
    // Erase reports its outcome from the runner's thread while the tools may be reading the text,
    // so the text is touched only under this lock. It is mutable because text() is const.
    mutable QMutex textLock;
    QString lastErrorText;

    bool active = false;
    bool burningDevicesOnly = true;
    bool enableImageDevice = false;
    TASPIType initAspi = atInternal;
    TASPIType aspi = atInternal;
    QString tempPath;
    DeviceList devices;

    // The last answers of the Get...Information() calls. The public getters return references to
    // these members, so what a caller holds changes with the next call.
    TDeviceInfo deviceInfo;
    TMediumInfo mediumInfo;
    TSessionInfo sessionInfo;
    TTrackInfo trackInfo;
    TISOVolumeInfo isoVolume;
    TUDFVolumeInfo udfVolume;
    devices::MediumType speedMedium = devices::MediumType::Unknown; // the medium the speeds were read for
    int burnSpeed = 0; // granted, KB/s; 0 = the device's choice
    int readSpeed = 0; // granted, KB/s; 0 = the device's choice
    std::map<int, TCDTextTags> cdText;

    TProjectType projectType = ptNone;
    DataProject project;
    // At most one of the three is set, since Prepare() drops them all before it builds one. Each
    // job knows the device it was prepared for, and burn() compares that with the present burn
    // device.
    std::unique_ptr<jobs::DataBurnJob> prepared;
    std::unique_ptr<jobs::AudioBurnJob> preparedAudio;
    std::unique_ptr<jobs::DiscBurnJob> preparedDisc;
    // -1 while the project continues no session; negative numbers are all stored as -1.
    int sessionToContinue = -1;
    // The session that LoadDirectory() and the extraction read. 0 stands for the continued session
    // or, without one, the last on the medium; sessionNumber() resolves it.
    int diskSession = 0;

    // The audio project, the cue project's sheet and the raw project.
    jobs::AudioDisc audio;
    bool unicodeText = false;
    bool allowOutside = false;
    std::optional<images::CueSheet> sheet;
    std::filesystem::path sheetPath;
    std::shared_ptr<images::DiscImage> rawImage;
    std::vector<jobs::RawEntry> rawEntries;
    bool rawStandsIn = false; // the raw image answers for the read device
    int rawReadDevice = 0;
    QString imagePath;

    std::unique_ptr<audio::AudioPreview> preview;
    audio::AudioOutputFactory outputFactory;
    TInfoTextLevel infoTextLevel = ilInfo;
    bool mediaChangeNotification = false;
    bool autoGetDeviceInfo = false;
    int workFolders = 0;

    void unprepare()
    {
        prepared.reset();
        preparedAudio.reset();
        preparedDisc.reset();
    }
    // This process's own folder for a job's work files under TempPath.
    std::filesystem::path newWorkFolder()
    {
        std::error_code ec;
        const std::filesystem::path base =
            tempPath.isEmpty() ? std::filesystem::temp_directory_path(ec) : std::filesystem::path(disc(tempPath));
        // The process id keeps several processes apart and the counter the folders of one: the
        // third folder of process 1234 ends in "pyrovane-engine-1234-3". Only the name is made
        // here; whoever uses it creates the folder and removes it.
        return base / ("pyrovane-engine-" + std::to_string(::getpid()) + "-" + std::to_string(++workFolders));
    }
    // Index 0 means the burn device and is never answered by the image, so the raw image needs an
    // explicit number that SetReadDevice() was given before.
    bool rawAnswers(int index) const { return rawStandsIn && rawImage && index != 0 && index == rawReadDevice; }
    // Points the image device at the image path. The WAVE, MP3 and AIFF
    // files of a sheet it reads are decoded into unnamed files of a work
    // folder of this process, which goes again at once: the files live as
    // long as the image stays open.
    void pointImageDevice()
    {
        devices::ImageDevice* image = devices.imageDevice();
        if (!image)
            return;
        image->setTarget(disc(imagePath));
        // The decoder runs later, when a sheet is read, so it holds its own copy of the folder
        // name. All files decoded for this target use the same name, and the folder is there only
        // while one of them is being decoded.
        image->setAudioDecoder([folder = newWorkFolder()](const std::filesystem::path& file) {
            std::error_code ec;
            std::filesystem::create_directories(folder, ec);
            struct Removal {
                const std::filesystem::path& folder;
                ~Removal()
                {
                    std::error_code e;
                    std::filesystem::remove_all(folder, e);
                }
            } removal{folder};
            // The guard removes the folder after the result has been made, and also when the
            // decoding throws.
            return jobs::decodeAudioFile(file, folder);
        });
    }

    JobRunner runner;
    // Counts the jobs started on the engine thread, so that the outcome of
    // one is not reported after the next has begun.
    std::atomic<unsigned> jobNumber{0};

    // The session LoadDirectory reads, kept open while the medium stays as
    // it was, and the folder loaded last.
    struct OpenVolume {
        Device* device = nullptr;
        int session = 0;
        std::string medium; // what the medium looked like when it was opened
        std::unique_ptr<jobs::SessionImportJob> job;
        // Reads through the reader of `job` and is declared after it, so that it is destroyed
        // first.
        std::unique_ptr<jobs::VolumeFolders> folders;
    };
    std::unique_ptr<OpenVolume> volume;
    QList<TFileEntry> loadedFolder;
    // The session the extraction jobs read, kept from one job to the next
    // (one runs at a time, on the engine thread) with the folders they
    // listed: extracting the items of a folder one by one reads it once.
    struct JobVolume {
        Device* device = nullptr;
        int session = 0;
        std::string medium;
        std::shared_ptr<jobs::SessionImportJob> job;
        std::shared_ptr<jobs::VolumeFolders> folders;
    };
    // Shared, because the work of an ImportFile() job holds its own reference: dropVolume() on the
    // calling thread then only lets go of this one, and a running job keeps its session until it
    // ends.
    std::shared_ptr<JobVolume> jobVolume;
    // Needed wherever the device, the medium or the image path may change, because the kept
    // sessions describe the medium as it was. Nothing is lost but time: folders() and jobFolders()
    // open the session again on their next call.
    void dropVolume()
    {
        volume.reset();
        jobVolume.reset();
    }
    jobs::VolumeFolders& folders();
    std::shared_ptr<JobVolume> jobFolders();
    bool listFolder(const QString& name, QList<TFileEntry>& contents);

    // The one place where LastError and its text are set. A success sets the code to 0 and clears
    // the text, so each reported call replaces what the one before it left. The result is returned
    // so that callers can end with it.
    bool report(const jobs::Outcome& o)
    {
        {
            // Every failure carries a text a user can act on, also one
            // raised without words of its own.
            QMutexLocker lock(&textLock);
            lastErrorText = QString::fromStdString(o.code != 0 && o.text.empty() ? engineErrorText(o.code) : o.text);
        }
        lastError.store(o.code);
        return o.ok();
    }
    // Gives back false, which lets a check be written as `condition || fail(...)`.
    bool fail(int code, const char* text) { return report({code, text}); }
    bool ok() { return report({}); }
    QString text() const
    {
        QMutexLocker lock(&textLock);
        return lastErrorText;
    }
    // Runs a step that tells of a failure by throwing, as the DeviceErrors below do, and reports
    // the result. A step that simply returns leaves LastError at 0.
    template <typename F>
    bool guarded(F&& f)
    {
        return report(jobs::attempt(std::forward<F>(f), eeDeviceError));
    }
    // Every change of the project or of its target undoes the preparation.
    template <typename F>
    bool edit(F&& f)
    {
        // The preparation goes before the step runs, so it is gone even when the change is then
        // refused.
        unprepare();
        return guarded(std::forward<F>(f));
    }
    // Only asks, and claims nothing. Work that has to keep other jobs out while it runs claims the
    // runner instead.
    bool idle() { return !runner.busy() || fail(eeBusy, runner.busyText()); }
    bool activeOrFail() { return active || fail(eeNotActive, "The engine is not active"); }

    // Device `index`, the burn device for 0.
    Device& device(int index) { return devices.at(index == 0 ? devices.burnDevice() : index); }
    devices::MediumState medium(int index) { return devices::presentMedium(device(index)); }
    // Session `session` of the burn device's medium (0: the continued one, else the last).
    int sessionNumber(int session) const { return session > 0 ? session : std::max(sessionToContinue, 0); }
    // Opens the session anew on each call; folders() and jobFolders() are the ways to a kept one.
    std::unique_ptr<jobs::SessionImportJob> session(int session)
    {
        return std::make_unique<jobs::SessionImportJob>(device(0), sessionNumber(session));
    }
    devices::ReadPolicy readPolicy() const { return readPolicyOf(q->ReadErrorCorrectionParams); }

    using JobRun = std::function<jobs::Outcome(const std::atomic<bool>& stop, const jobs::JobEvents& events)>;
    QString burn();
    // Runs a burn with the component's events; the error text, empty for success.
    QString run(const JobRun& job, const std::filesystem::path& workFolder = {});
    jobs::ImageBurnOptions imageBurnOptions() const;
    void addTrack(const QString& path, const QString& folder);
    void addSheet(const QString& path);
    void prepareAudio();
    void prepareImage();
    // Runs a blocking job (a copy, an image) on this thread and raises its
    // one OnBurnDone once it has let go of its devices.
    void blockingJob(const std::function<jobs::Outcome(const jobs::JobEvents&)>& run);
    // Starts a job on the engine thread; false (with LastError and one
    // OnJobDone) when it cannot start.
    using BackgroundWork = std::function<jobs::Outcome(const jobs::JobEvents&)>;
    bool startJob(const std::function<BackgroundWork()>& prepare);
    // Set by a job's preparation when its work is too short to be worth an
    // engine thread (a small file from an image file): startJob then runs
    // it at once on the calling thread, and its events still follow as
    // posted events, after the call has returned.
    bool shortJob = false;
    // `lastProgress`, when given, is raised first, in the same handing over.
    void jobDone(unsigned number, const jobs::Outcome& outcome, bool reportOutcome,
                 const std::optional<jobs::Progress>& lastProgress = {});
    // A job's reports as the component's events: raised (the job waits for
    // the handler) or posted (it does not).
    void process(const jobs::Progress& p);
    jobs::JobEvents raisedEvents();
    jobs::JobEvents postedEvents();
    void erase(Device& dev, jobs::EraseOptions options);
    void eraseDone(const QString& error);
};

QString TBurnEngine::Impl::run(const JobRun& job, const std::filesystem::path& workFolder)
{
    const jobs::JobEvents events = raisedEvents();
    bool written = false;
    std::error_code ec;
    // create_directories() also returns false when the folder is already there, so only an error
    // code set along with it counts as a failure. The job is not started then.
    if (!workFolder.empty() && !std::filesystem::create_directories(workFolder, ec) && ec)
        fail(eeWriteFailed, ("cannot make the work folder " + workFolder.string() + ": " + ec.message()).c_str());
    else
        written = report(job(runner.stopRequested, events));
    // The work folder goes whether the job succeeded or not. An error in removing it is ignored,
    // since the outcome has been reported by now.
    if (!workFolder.empty())
        std::filesystem::remove_all(workFolder, ec);
    const QString t = text();
    // An empty string means success to OnBurnDone, so a failure without a text gets a general one.
    return written ? QString() : t.isEmpty() ? QStringLiteral("The write failed") : t;
}

QString TBurnEngine::Impl::burn()
{
    Device* burner = devices.burner();
    // A prepared job counts only for the device it was prepared for. With another burn device
    // selected, or none, the addresses differ and the call ends as not prepared.
    auto on = [&](auto& job) { return job && &job->device() == burner; };
    if (!active) {
        fail(eeNotActive, "The engine is not active");
    } else if (on(prepared)) {
        // Taken out of Impl before it runs: a burn uses up its preparation, also when it fails,
        // and the next Burn() needs a new Prepare().
        std::unique_ptr<jobs::DataBurnJob> job = std::move(prepared);
        return run([&](const std::atomic<bool>& stop, const jobs::JobEvents& e) { return job->run(stop, e); });
    } else if (on(preparedAudio)) {
        std::unique_ptr<jobs::AudioBurnJob> job = std::move(preparedAudio);
        // The job is told the folder first, then run() creates it, runs the job and removes it
        // again.
        const std::filesystem::path folder = newWorkFolder();
        job->setWorkFolder(folder);
        return run([&](const std::atomic<bool>& stop, const jobs::JobEvents& e) { return job->run(stop, e); }, folder);
    } else if (on(preparedDisc)) {
        std::unique_ptr<jobs::DiscBurnJob> job = std::move(preparedDisc);
        const std::filesystem::path folder = newWorkFolder();
        job->setWorkFolder(folder);
        return run([&](const std::atomic<bool>& stop, const jobs::JobEvents& e) { return job->run(stop, e); }, folder);
    } else {
        fail(eeNotPrepared, "The project was not prepared for this device");
    }
    // Only the refusals above get here; the branches with a job have returned.
    const QString t = text();
    return t.isEmpty() ? QStringLiteral("The write failed") : t;
}

jobs::ImageBurnOptions TBurnEngine::Impl::imageBurnOptions() const
{
    jobs::ImageBurnOptions o;
    // Audio and image burns take their write options from the same conversion as data burns, so
    // that a switch means the same for all of them. ptData only fills the project type it asks
    // for, and the parts about files are not used.
    const jobs::DataBurnOptions data = dataBurnOptionsOf({ptData, q->Options, q->ISOInfo, q->UDFOptions, q->BootInfo, burnSpeed});
    o.write = data.write;
    o.verify = q->Options.Switches.contains(osVerifyAfterBurn);
    o.ejectAfter = data.ejectAfter;
    return o;
}

void TBurnEngine::Impl::addTrack(const QString& path, const QString& folder)
{
    if (!isRoot(folder))
        throw DeviceError(eeInvalidArgument, "The tracks of an audio CD go to its root folder \"\\\"");
    if (audio.tracks.size() >= 99)
        throw DeviceError(eeInvalidArgument, "An audio CD holds at most 99 tracks");
    // The file is probed when it is added, so the tools hear of an unreadable one now and not
    // during the burn.
    const audio::ProbeResult probe = audio::probeAudioFile(disc(path));
    if (!probe.accepted())
        throw DeviceError(eeAudioFile, probe.error.text);
    jobs::AudioTrack t;
    t.source = disc(path);
    t.playMicroseconds = audio::audioPlayTime(t.source).microseconds;
    // The track is appended last: a refused file leaves the list as it was.
    audio.tracks.push_back(t);
}

void TBurnEngine::Impl::addSheet(const QString& path)
{
    images::CueReadOptions read;
    // Sectors on the disc are counted in decoded audio, so a compressed file of the sheet is
    // decoded once in full for its exact length. A failure is thrown as an ImageError, which the
    // catch below turns into eeInvalidSheet with the decoder's text.
    read.decodedSize = [](const std::filesystem::path& file, images::CueFileType) -> uint64_t {
        const audio::DecodeResult r = audio::measureCdAudio(file);
        if (!r.ok())
            throw images::ImageError(images::ImageErrorCode::Io, r.error.text);
        return r.bytes;
    };
    images::CueSheet s;
    try {
        s = images::readCueSheet(disc(path), read);
    } catch (const images::ImageError& e) {
        throw DeviceError(eeInvalidSheet, e.what());
    }
    const std::vector<std::filesystem::path> outside = s.pathsOutsideFolder();
    if (!outside.empty() && !allowOutside)
        throw DeviceError(eeFileOutsideFolder, "The CUE sheet names a file outside its folder: " + outside.front().string());
    // What fits the disc in the burn device, when it holds one.
    if (Device* burner = devices.burner()) {
        // The space check needs a medium and is left out for the image device. The end is raised
        // to at least 0 before the cast, because a negative number would become a huge unsigned
        // one and exceed any capacity.
        const devices::MediumState m = burner->medium();
        if (m.present && !burner->info().imageDevice && uint64_t(std::max(s.disc.end(), 0)) > m.capacity)
            throw DeviceError(eeNotEnoughSpace, "There is not enough space on the disc");
    }
    // Stored only after all checks, so a refused sheet leaves the one added before in place. An
    // accepted one replaces it: a cue project has a single sheet.
    sheet = std::move(s);
    sheetPath = disc(path);
}

void TBurnEngine::Impl::prepareAudio()
{
    jobs::AudioBurnOptions o;
    const jobs::ImageBurnOptions image = imageBurnOptions();
    o.write = image.write;
    // Disc at once unless asked otherwise: an audio CD is closed.
    if (o.write.mode == devices::WriteMode::Auto)
        o.write.mode = devices::WriteMode::Sao;
    o.verify = image.verify;
    o.ejectAfter = image.ejectAfter;
    // The job gets its own copy of the tracks. The CD-Text setting is kept outside the audio
    // project and joins it here.
    jobs::AudioDisc project = audio;
    project.unicodeText = unicodeText;
    auto job = std::make_unique<jobs::AudioBurnJob>(device(0), std::move(project), o);
    job->prepare();
    // Kept only once prepare() has returned. When it throws, the job is destroyed and nothing is
    // left to burn.
    preparedAudio = std::move(job);
}

void TBurnEngine::Impl::prepareImage()
{
    images::Disc table;
    jobs::DiscBurnJob::ImageOpener open;
    if (projectType == ptCue) {
        if (!sheet)
            throw DeviceError(eeInvalidSheet, "No CUE sheet was added");
        table = sheet->disc;
        // The job opens the sheet itself later, with the work folder it is given, in which the
        // cache works. Path and permission are copied in, so the job does not depend on the
        // members; changing the permission drops the preparation anyway.
        open = [path = sheetPath, allow = allowOutside](const std::filesystem::path& folder) {
            auto cache = std::make_shared<jobs::DecodedAudioCache>(folder);
            return std::shared_ptr<images::DiscImage>(images::openCueImage(path, cache->imageOptions(allow)));
        };
    } else {
        if (!rawImage)
            throw DeviceError(eeInvalidSheet, "No raw data file was set");
        table = jobs::rawTrackTable(*rawImage, rawEntries);
        // The raw image is already open and is shared with the job, so the work folder is not
        // needed.
        open = [image = rawImage](const std::filesystem::path&) { return image; };
    }
    auto job = std::make_unique<jobs::DiscBurnJob>(device(0), std::move(table), std::move(open), imageBurnOptions(),
                                                   unicodeText);
    job->prepare();
    preparedDisc = std::move(job);
}

// Runs on the runner's thread. The error is copied before the runner is released, because from
// then on another call can start and overwrite LastError.
void TBurnEngine::Impl::erase(Device& dev, jobs::EraseOptions options)
{
    const bool good = report(jobs::EraseJob(dev, options).run());
    QString error = good ? QString() : text();
    if (!good && error.isEmpty())
        error = QStringLiteral("The erase failed");
    runner.release();
    eraseDone(error);
}

void TBurnEngine::Impl::eraseDone(const QString& error)
{
    // Queued, never blocking: the erase thread may be joined by the GUI
    // thread while this is pending, and a refused Erase has returned first.
    runner.post([this, error] {
        if (q->OnEraseDone)
            q->OnEraseDone(q, error);
    });
}

namespace {

// What identifies a medium's content for the open session: its kind and
// where its sessions lie.
std::string mediumSignature(const devices::MediumState& m)
{
    // A medium whose type has the number 3, still open, with sessions of 1,000 sectors at 0 and
    // 500 at 12,000 gives "3o 0+1000 12000+500". Adding a session or closing the medium changes
    // the text, and the kept session is then opened again.
    std::string s = std::to_string(static_cast<int>(m.type)) + (m.closed ? "c" : "o");
    for (const devices::SessionRecord& r : m.sessions)
        s += " " + std::to_string(r.start) + "+" + std::to_string(r.count);
    return s;
}

} // namespace

jobs::VolumeFolders& TBurnEngine::Impl::folders()
{
    // Asks the medium on each call and keeps the open session only when device, session number and
    // signature all still match. The reference returned holds until the next call of folders() or
    // dropVolume().
    Device& dev = device(0);
    const int number = sessionNumber(diskSession);
    const std::string medium = mediumSignature(devices::presentMedium(dev));
    if (!volume || volume->device != &dev || volume->session != number || volume->medium != medium) {
        // The old session is closed before the new one is opened. If opening throws, nothing is
        // kept and the next call tries again.
        volume.reset();
        auto v = std::make_unique<OpenVolume>();
        v->device = &dev;
        v->session = number;
        v->medium = medium;
        v->job = std::make_unique<jobs::SessionImportJob>(dev, number);
        v->folders = std::make_unique<jobs::VolumeFolders>(v->job->reader());
        volume = std::move(v);
    }
    return *volume->folders;
}

std::shared_ptr<TBurnEngine::Impl::JobVolume> TBurnEngine::Impl::jobFolders()
{
    Device& dev = device(0);
    const int number = sessionNumber(diskSession);
    const std::string medium = mediumSignature(devices::presentMedium(dev));
    // The same test as in folders(), but for a session of its own, since an extraction reads on
    // the engine thread while the tools may list folders.
    if (!jobVolume || jobVolume->device != &dev || jobVolume->session != number || jobVolume->medium != medium) {
        auto v = std::make_shared<JobVolume>();
        v->device = &dev;
        v->session = number;
        v->medium = medium;
        v->job = std::make_shared<jobs::SessionImportJob>(dev, number);
        v->folders = std::make_shared<jobs::VolumeFolders>(v->job->reader());
        // Makes the folders remember what they listed, which is what spares the next ImportFile()
        // from the same folder the reading.
        v->folders->keepListings(true);
        jobVolume = std::move(v);
    }
    // Handed out as a shared pointer so that the job can hold the session beyond this call.
    return jobVolume;
}

bool TBurnEngine::Impl::listFolder(const QString& name, QList<TFileEntry>& contents)
{
    contents.clear();
    // Filled aside and handed over only at the end: a failure halfway leaves `contents` empty,
    // never with part of a folder. `contents` may be loadedFolder itself.
    QList<TFileEntry> out;
    const bool good = guarded([&] {
        jobs::VolumeFolders& f = folders();
        const jobs::VolumeFolders::Found found = f.resolve(jobs::splitDiscPath(disc(name), false));
        // A path can lead to a file as well, which has nothing to list.
        if (!found.entry.isDir)
            throw fs::FsError(fs::errPathNotFound, "Not a folder: " + found.path.text());
        const QString folder = folderPathOf(QString::fromStdString(found.path.text()));
        for (const jobs::FolderItem& item : f.list(found.entry)) {
            TFileEntry e = fileEntryOf(item.entry, folder);
            // The name the listing gives the item replaces the one from its entry.
            e.FileName = QString::fromStdString(item.name);
            out.push_back(e);
        }
    });
    if (good)
        contents = out;
    return good;
}

void TBurnEngine::Impl::blockingJob(const std::function<jobs::Outcome(const jobs::JobEvents&)>& run)
{
    QString error;
    if (!active) {
        fail(eeNotActive, "The engine is not active");
        error = text();
    } else if (!runner.claim(JobRunner::Kind::Copy)) {
        fail(eeBusy, runner.busyText());
        error = text();
    } else {
        // Clears an Abort() meant for an earlier job. This comes after the claim, so a refused
        // call cannot take back the abort of the job that is running.
        runner.stopRequested = false;
        // The job works with the devices itself, so the preparation and the kept sessions let go
        // of them first.
        unprepare();
        dropVolume();
        // The job and everything it opened are gone when `run` returns.
        const jobs::Outcome outcome = run(raisedEvents());
        report(outcome);
        if (!outcome.ok())
            error = outcome.text.empty() ? QStringLiteral("The copy failed") : QString::fromStdString(outcome.text);
        // Released before OnBurnDone is raised, so that its handler may start the next job.
        // Refused calls get the event as well, with the reason as its text.
        runner.release();
    }
    runner.raise([this, error] {
        if (q->OnBurnDone)
            q->OnBurnDone(q, error);
    });
}

void TBurnEngine::Impl::process(const jobs::Progress& p)
{
    if (q->OnProcess)
        q->OnProcess(q, static_cast<float>(p.percent), p.deviceBuffer, p.cache, p.bytesDone, p.bytesTotal);
}

jobs::JobEvents TBurnEngine::Impl::raisedEvents()
{
    jobs::JobEvents events;
    events.progress = [this](const jobs::Progress& p) {
        // Without a handler the job is spared the handing over, for which it would have to wait.
        if (q->OnProcess)
            runner.raise([this, p] { process(p); });
    };
    events.finalizing = [this] {
        runner.raise([this] {
            if (q->OnFinalize)
                q->OnFinalize(q);
        });
    };
    return events;
}

jobs::JobEvents TBurnEngine::Impl::postedEvents()
{
    jobs::JobEvents events;
    // The report is copied into the event, because the job goes on and the event is delivered
    // later. `finalizing` stays unset: background jobs raise no OnFinalize.
    events.progress = [this](const jobs::Progress& p) { runner.post([this, p] { process(p); }); };
    return events;
}

void TBurnEngine::Impl::jobDone(unsigned number, const jobs::Outcome& outcome, bool reportOutcome,
                                const std::optional<jobs::Progress>& lastProgress)
{
    runner.post([this, number, outcome, reportOutcome, lastProgress] {
        if (lastProgress)
            process(*lastProgress);
        // If job 4 has ended but its event is still waiting when job 5 starts, jobNumber is 5 and
        // the outcome of 4 does not overwrite LastError. OnJobDone is still raised for both.
        if (reportOutcome && number == jobNumber.load())
            report(outcome);
        if (q->OnJobDone)
            q->OnJobDone(q);
    });
}

bool TBurnEngine::Impl::startJob(const std::function<BackgroundWork()>& prepare)
{
    BackgroundWork work;
    bool started = false;
    // Cleared before the preparation, which may set it, so that a value left by a preparation that
    // failed has no effect.
    shortJob = false;
    // The first check that fails ends the chain. The preparation runs on the calling thread with
    // the runner already claimed, so a bad path or device shows in the return value; if it throws,
    // the claim is given back.
    if (!active)
        fail(eeNotActive, "The engine is not active");
    else if (!runner.claim(JobRunner::Kind::Job))
        fail(eeBusy, runner.busyText());
    else if (!guarded([&] { work = prepare(); }))
        runner.release();
    else
        started = true;
    if (!started) {
        // The call's own failure stands in LastError; the event only follows.
        jobDone(0, {}, false);
        return false;
    }
    const unsigned number = ++jobNumber;
    runner.stopRequested = false;
    ok();
    if (shortJob) {
        // Thousands of small files extracted one by one are not each handed
        // to the engine thread and back.
        // Its progress comes as one event, the last, handed over together
        // with the job-done event.
        shortJob = false;
        // A background job releases the runner before it posts its end, so its thread may still be
        // busy with that. Waiting for it keeps the events of the two jobs in order.
        runner.wait();
        std::optional<jobs::Progress> last;
        jobs::JobEvents events;
        events.progress = [&last](const jobs::Progress& p) { last = p; };
        const jobs::Outcome outcome = work(events);
        runner.release();
        jobDone(number, outcome, true, last);
        return true;
    }
    // The runner stays claimed until the work has returned. It is released before the end is
    // posted, so that an OnJobDone handler finds it free.
    runner.runInBackground([this, number, work = std::move(work)] {
        jobs::Outcome outcome = work(postedEvents());
        runner.release();
        jobDone(number, outcome, true);
    });
    return true;
}

TBurnEngine::TBurnEngine(QObject* parent) : QObject(parent), d(std::make_unique<Impl>(this)) {}

TBurnEngine::~TBurnEngine()
{
    // Work on the runner's thread uses this object, so it has to end before anything is taken
    // down.
    d->runner.wait();
    TBurnEngine* self = this;
    // Gives up the place of the active engine only if this one holds it. A failed exchange writes
    // the present holder into its first argument, which is why a local variable is passed.
    g_activeComponent.compare_exchange_strong(self, nullptr);
}

// --- Activation -------------------------------------------------------------

void TBurnEngine::SetActive(bool on)
{
    TBurnEngine* self = this;
    if (!on) {
        // An engine with a job running stays active, and LastError says what it is busy with.
        if (!d->idle())
            return;
        g_activeComponent.compare_exchange_strong(self, nullptr);
        d->active = false;
        // Prepared jobs and kept sessions refer to devices, so they go before the device list is
        // cleared.
        d->unprepare();
        d->dropVolume();
        d->loadedFolder.clear();
        d->cdText.clear();
        d->devices.clear();
        d->ok();
        return;
    }
    TBurnEngine* expected = nullptr;
    // A failed exchange leaves the present holder in `expected`. An engine that is already active
    // finds itself there and goes on; only another one's place is refused.
    if (!g_activeComponent.compare_exchange_strong(expected, this) && expected != this) {
        d->fail(eeOnlyOneInstance, "Only one instance of internal module can be active at a time");
        return;
    }
    // Switching on an engine that is already active keeps its device list.
    if (!d->active) {
        d->active = true;
        d->aspi = d->initAspi;
        d->devices.clear();
        d->devices.setImageDevice(d->enableImageDevice);
    }
    d->ok();
}

bool TBurnEngine::Active() const { return d->active; }
int TBurnEngine::LastError() const { return d->lastError.load(); }
QString TBurnEngine::GetLastErrorText() const { return d->text(); }

// --- Devices ----------------------------------------------------------------

bool TBurnEngine::GetDevices()
{
    // Sessions and prepared jobs refer to the devices that the scan replaces. The sessions go here
    // and the preparation in edit(), both before the scan.
    d->dropVolume();
    return d->activeOrFail() && d->idle() &&
           d->edit([&] { d->devices.scan({d->burningDevicesOnly, d->aspi == atWinASPI}); });
}

int TBurnEngine::DeviceCount() const { return d->devices.count(); }
void TBurnEngine::SetBurningDevicesOnly(bool on) { d->burningDevicesOnly = on; d->ok(); }
bool TBurnEngine::BurningDevicesOnly() const { return d->burningDevicesOnly; }

void TBurnEngine::SetEnableImageDevice(bool on)
{
    // An inactive engine only remembers the setting, and SetActive(true) applies it.
    if (on != d->enableImageDevice && d->active) {
        if (!d->idle())
            return;
        d->dropVolume();
        d->devices.setImageDevice(on);
        d->pointImageDevice();
    }
    d->enableImageDevice = on;
    d->ok();
}
bool TBurnEngine::EnableImageDevice() const { return d->enableImageDevice; }

void TBurnEngine::SetInitASPIType(TASPIType type) { d->initAspi = type; d->ok(); }
TASPIType TBurnEngine::InitASPIType() const { return d->initAspi; }
// Takes effect with the next GetDevices(), which passes it to the scan; the list at hand stays.
// SetInitASPIType() sets what SetActive(true) starts with.
bool TBurnEngine::SetASPIType(TASPIType type) { d->aspi = type; return d->ok(); }
TASPIType TBurnEngine::ASPIType() const { return d->aspi; }

bool TBurnEngine::GetDeviceInfo(int device)
{
    d->deviceInfo = GetDeviceInfoEntry(device);
    return LastError() == 0;
}
const TDeviceInfo& TBurnEngine::DeviceInfo() const { return d->deviceInfo; }

QString TBurnEngine::GetDevicesEntry(int device)
{
    // The list entry needs only the name: the drive is not asked.
    TDeviceInfo i;
    d->guarded([&] { i = deviceInfoOf(d->devices.at(device).info()); });
    return LastError() ? QString() : i.DriveLetter + QStringLiteral(": ") + i.VendorID + QLatin1Char(' ') + i.ProductID;
}

TDeviceInfo TBurnEngine::GetDeviceInfoEntry(int device)
{
    TDeviceInfo i;
    d->guarded([&] {
        Device& dev = d->devices.at(device);
        devices::DriveFeatures features;
        try {
            features = dev.features();
        } catch (const EngineError&) {
            // A drive that does not answer still has its name and identity.
        }
        i = deviceInfoOf(dev.info(), features);
    });
    return i;
}

bool TBurnEngine::SetBurnDevice(int device)
{
    return d->guarded([&] {
        const int before = d->devices.burnDevice();
        d->devices.setBurnDevice(device);
        // Choosing the same device again keeps the preparation and the open session.
        if (device != before) {
            d->unprepare();
            d->dropVolume();
        }
    });
}
int TBurnEngine::BurnDevice() const { return d->devices.burnDevice(); }

bool TBurnEngine::SetReadDevice(int device)
{
    // A raw project's image stands in for any number the tools pass.
    if (d->rawStandsIn && device >= 1) {
        d->rawReadDevice = device;
        // The number is passed on only when the list has such a device. Without one the call still
        // succeeds, as the raw image answers for that number.
        if (d->devices.find(device))
            d->devices.setReadDevice(device);
        return d->ok();
    }
    return d->guarded([&] { d->devices.setReadDevice(device); });
}
int TBurnEngine::ReadDevice() const { return d->rawStandsIn ? d->rawReadDevice : d->devices.readDevice(); }

bool TBurnEngine::LockDevice(int device) { return d->guarded([&] { d->device(device).lockDoor(true); }); }
bool TBurnEngine::UnlockDevice(int device) { return d->guarded([&] { d->device(device).lockDoor(false); }); }
bool TBurnEngine::EjectDevice(int device)
{
    d->dropVolume();
    return d->idle() && d->guarded([&] { d->device(device).eject(); });
}
bool TBurnEngine::LoadDevice(int device)
{
    d->dropVolume();
    return d->guarded([&] { d->device(device).load(); });
}

void TBurnEngine::SetTempPath(const QString& path) { d->tempPath = path; d->ok(); }
QString TBurnEngine::TempPath() const { return d->tempPath; }
void TBurnEngine::SetInfoTextLevel(TInfoTextLevel level) { d->infoTextLevel = level; d->ok(); }
TInfoTextLevel TBurnEngine::InfoTextLevel() const { return d->infoTextLevel; }
void TBurnEngine::SetMediaChangeNotification(bool on) { d->mediaChangeNotification = on; d->ok(); }
bool TBurnEngine::MediaChangeNotification() const { return d->mediaChangeNotification; }
void TBurnEngine::SetAutoGetDeviceInfo(bool on) { d->autoGetDeviceInfo = on; d->ok(); }
bool TBurnEngine::AutoGetDeviceInfo() const { return d->autoGetDeviceInfo; }


// --- Medium -----------------------------------------------------------------

bool TBurnEngine::GetMediumInformation(int index)
{
    // Cleared first, so that a failed call leaves no data of an earlier medium behind. The session
    // and track calls below do the same.
    d->mediumInfo = {};
    if (d->rawAnswers(index))
        return d->guarded([&] { d->mediumInfo = mediumInfoOf(d->rawImage->disc()); });
    return d->guarded([&] {
        const devices::MediumState m = d->medium(index);
        d->mediumInfo = mediumInfoOf(m);
        // Only the burn device's medium sets the unit in which SpeedToText() counts, so asking
        // about the source disc of a copy does not change how burn speeds are shown.
        if (index == 0 || index == d->devices.burnDevice())
            d->speedMedium = m.type;
    });
}
const TMediumInfo& TBurnEngine::MediumInformation() const { return d->mediumInfo; }

bool TBurnEngine::GetSessionInformation(int index, int session)
{
    d->sessionInfo = {};
    if (d->rawAnswers(index))
        return d->guarded([&] { d->sessionInfo = sessionInfoOf(d->rawImage->disc(), session); });
    return d->guarded([&] { d->sessionInfo = sessionInfoOf(d->medium(index), session); });
}
const TSessionInfo& TBurnEngine::SessionInformation() const { return d->sessionInfo; }

bool TBurnEngine::GetTrackInformation(int index, int track)
{
    d->trackInfo = {};
    if (d->rawAnswers(index))
        return d->guarded([&] { d->trackInfo = trackInfoOf(d->rawImage->disc(), track); });
    return d->guarded([&] { d->trackInfo = trackInfoOf(d->device(index), track); });
}
const TTrackInfo& TBurnEngine::TrackInformation() const { return d->trackInfo; }

// --- Speeds -----------------------------------------------------------------

bool TBurnEngine::SetBurnSpeed(int kbps)
{
    return d->guarded([&] {
        Device& dev = d->device(0);
        // An empty drive is no error here: the speed is then granted from an empty list.
        const devices::MediumState m = dev.medium();
        if (m.present)
            d->speedMedium = m.type;
        d->burnSpeed = (m.present ? dev.writeSpeeds(m) : devices::SpeedList{}).grant(kbps);
    });
}

int TBurnEngine::GetBurnSpeed() const { return d->burnSpeed; }

int TBurnEngine::MaxReadSpeed()
{
    int best = 0;
    d->guarded([&] {
        Device& dev = d->devices.at(d->devices.readDevice());
        const devices::MediumState m = devices::presentMedium(dev);
        best = dev.readSpeeds(m).grant(-1);
        // When the medium's own list yields no speed, the drive's stated maximum is the answer.
        if (best <= 0)
            best = dev.info().maxReadKbps;
    });
    return best;
}

bool TBurnEngine::SetReadSpeed(int kbps)
{
    return d->guarded([&] {
        Device& dev = d->devices.at(d->devices.readDevice());
        const devices::MediumState m = dev.medium();
        d->readSpeed = (m.present ? dev.readSpeeds(m) : devices::SpeedList{}).grant(kbps);
    });
}

int TBurnEngine::ReadSpeed() const { return d->readSpeed; }

QString TBurnEngine::SpeedToText(int kbps) const
{
    using devices::MediumType;
    // Before any medium has been seen, speeds are shown in the unit of DVD+R.
    const int unit = devices::speedUnit(d->speedMedium == MediumType::Unknown ? MediumType::DvdPlusR : d->speedMedium);
    // Rounds to the nearest factor, but never below 1 for a real speed. With a unit of 1,000,
    // 2,400 gives 2x, 2,500 gives 3x and 300 gives 1x; 0 or less gives 0x.
    const int factor = kbps <= 0 ? 0 : std::max(1, (kbps + unit / 2) / unit);
    return QString::number(factor) + QLatin1Char('x');
}

// --- Project ----------------------------------------------------------------

bool TBurnEngine::SetProjectType(TProjectType type)
{
    d->unprepare();
    // Without a session to continue, any type is taken as it is. ptNone also goes this way, so the
    // type can be cleared even while a session number is set.
    if (type == ptNone || d->sessionToContinue < 0) {
        d->projectType = type;
        d->project.stopContinuing();
        return d->ok();
    }
    if (!isDataProject(type))
        return d->fail(eeIncompatibleSession, "This project type cannot continue a data session");
    return d->guarded([&] {
        // Reads the session into the project with the file system of the new type. The type is
        // stored only afterwards, so a session that cannot be read leaves the old type.
        d->project.continueSession(*d->session(d->sessionToContinue), fileSystemKindOf(type));
        d->projectType = type;
    });
}

TProjectType TBurnEngine::ProjectType() const { return d->projectType; }

void TBurnEngine::ClearAll()
{
    d->edit([&] {
        d->audio.tracks.clear();
        d->audio.text = {};
        d->audio.mcn.clear();
        d->sheet.reset();
        d->sheetPath.clear();
        d->rawEntries.clear();
        d->project.tree().clear();
        // A continued session is not cleared away with the rest: it is read again, so the project
        // starts from what the disc already holds. The project type, the raw image and the
        // settings stay as they are.
        if (d->project.continues())
            d->project.reload(*d->session(d->sessionToContinue));
    });
}

bool TBurnEngine::CreateDir(const QString& Dir, const QString& DestinationPath)
{
    return d->edit([&] { d->project.createDir(disc(DestinationPath), disc(Dir)); });
}

bool TBurnEngine::AddFile(const QString& SourceFilePath, const QString& DestinationPath, const QString& FileName,
                          bool /*VideoFile*/, TSavePath /*SavePath*/)
{
    // One call serves three kinds of project: a file becomes an audio track, is read as a CUE
    // sheet, or is added to the file tree. The first two do not use FileName.
    if (d->projectType == ptAudio)
        return d->edit([&] { d->addTrack(SourceFilePath, DestinationPath); });
    if (d->projectType == ptCue)
        return d->edit([&] { d->addSheet(SourceFilePath); });
    const QString name = FileName.isEmpty() ? QFileInfo(SourceFilePath).fileName() : FileName;
    return d->edit([&] { d->project.addFile(disc(DestinationPath), disc(name), disc(SourceFilePath)); });
}

bool TBurnEngine::AddDir(const QString& SourcePath, const QString& DestinationPath, const QString& Mask,
                         TFileAttributes Attributes, bool Recursive, TSavePath /*SavePath*/)
{
    const bool hidden = Attributes.contains(ftAll) || Attributes.contains(ftHidden);
    return d->edit([&] {
        d->project.addFolder(disc(DestinationPath), std::filesystem::path(SourcePath.toStdString()),
                             disc(Mask), hidden, Recursive);
    });
}

bool TBurnEngine::IsValidVideoTSFolder(const QString& Folder)
{
    const bool valid = fs::isValidVideoTsFolder(std::filesystem::path(Folder.toStdString()));
    // An invalid folder is an answer, not an error, so LastError is 0 either way.
    d->ok();
    return valid;
}

bool TBurnEngine::SetFileAttr(const QString& FilePath, TFileAttributes Attributes)
{
    // Of the attributes only ftHidden is kept; a set without it makes the entry visible again.
    return d->edit([&] { d->project.node(disc(FilePath)).hidden = Attributes.contains(ftHidden); });
}

bool TBurnEngine::SetFileTimes(const QString& FilePath, const QDateTime& CreationTime,
                               const QDateTime& ModificationTime, const QDateTime& AccessTime)
{
    return d->edit([&] {
        d->project.setTimes(disc(FilePath), fileTimeOf(CreationTime), fileTimeOf(ModificationTime),
                            fileTimeOf(AccessTime));
    });
}

bool TBurnEngine::SetFileUserParam(const QString& FilePath, intptr_t UserParam)
{
    return d->edit([&] { d->project.node(disc(FilePath)).userParam = static_cast<int32_t>(UserParam); });
}

bool TBurnEngine::RemoveFile(const QString& _File, const QString& DestinationPath)
{
    return d->edit([&] { d->project.removeFile(disc(DestinationPath), disc(_File)); });
}

bool TBurnEngine::RemoveDir(const QString& DestinationPath)
{
    return d->edit([&] { d->project.removeDir(disc(DestinationPath)); });
}

bool TBurnEngine::RenameFile(const QString& SourcePath, const QString& DestinationPath)
{
    return d->edit([&] { d->project.rename(disc(SourcePath), disc(DestinationPath)); });
}

bool TBurnEngine::RenameDir(const QString& SourcePath, const QString& DestinationPath)
{
    return RenameFile(SourcePath, DestinationPath);
}

bool TBurnEngine::Prepare()
{
    // Dropped before any check, so after a failed Prepare() there is nothing that Burn() could
    // still write.
    d->unprepare();
    // An Abort() meant for an earlier job must not stop the burn that is being prepared.
    d->runner.stopRequested = false;
    if (!d->activeOrFail())
        return false;
    if (d->projectType == ptNone)
        return d->fail(eeInvalidArgument, "No project type is set");
    if (d->projectType == ptAudio)
        return d->guarded([&] { d->prepareAudio(); });
    if (d->projectType == ptCue || d->projectType == ptRaw)
        return d->guarded([&] { d->prepareImage(); });
    if (!isFileSystemProject(d->projectType))
        return d->fail(eeNotSupported, "This project type is not supported yet");
    return d->guarded([&] {
        jobs::DataBurnOptions options =
            dataBurnOptionsOf({d->projectType, Options, ISOInfo, UDFOptions, BootInfo, d->burnSpeed});
        options.continuesSession = d->project.continues();
        auto job = std::make_unique<jobs::DataBurnJob>(d->device(0), d->project.tree(), std::move(options));
        fs::FileOrder order;
        // Without a handler the order stays at its default. With one, the tools are asked about
        // pairs of files, and `first` stays false unless the handler sets it.
        if (OnCompareFilesForArrangement)
            order = fileOrderOf([this](const TFileEntry& a, const TFileEntry& b) {
                bool first = false;
                OnCompareFilesForArrangement(this, a, b, first);
                return first;
            });
        job->prepare(order);
        d->prepared = std::move(job);
    });
}

// --- Audio projects ----------------------------------------------------------

int TBurnEngine::GetPlayTime(const QString& path)
{
    const audio::PlayTime t = audio::audioPlayTime(disc(path));
    if (t.error.failed()) {
        d->report({eeAudioFile, t.error.text});
        return 0;
    }
    d->ok();
    return static_cast<int>(t.seconds);
}

bool TBurnEngine::SetAudioFileProperty(const QString& Path, const QString& Title, const QString& Performer,
                                       const QString& Songwriter, const QString& Composer, const QString& Arranger,
                                       const QString& Message, const QString& Code, int Pause,
                                       const QList<int>& Indexes)
{
    return d->edit([&] {
        images::CdTextEntry text;
        text.title = disc(Title);
        text.performer = disc(Performer);
        text.songwriter = disc(Songwriter);
        text.composer = disc(Composer);
        text.arranger = disc(Arranger);
        text.message = disc(Message);
        // Code has two meanings: for the root folder it is the disc's catalogue number, for a
        // track its ISRC. Pause and Indexes are not looked at for the root.
        if (isRoot(Path)) {
            d->audio.text = text;
            d->audio.mcn = disc(Code.trimmed());
            return;
        }
        // Track names count from "01" and the list from 0, so "03" changes tracks[2]. A name in
        // the valid range can still lie past the end of the project.
        const int k = trackIndexOf(Path);
        if (k < 0 || size_t(k) >= d->audio.tracks.size())
            throw DeviceError(eeInvalidArgument, "The audio project has no track " + disc(Path));
        if (Pause < 0)
            throw DeviceError(eeInvalidArgument, "A pause cannot be negative");
        jobs::AudioTrack& t = d->audio.tracks[size_t(k)];
        t.text = text;
        t.isrc = jobs::normalizedIsrc(disc(Code));
        t.pauseSeconds = uint32_t(Pause);
        t.indexes.clear();
        for (int i : Indexes) {
            if (i <= 0)
                throw DeviceError(eeInvalidArgument, "An index point lies after the track's start");
            t.indexes.push_back(uint32_t(i));
        }
    });
}

void TBurnEngine::SetWriteCDTextInUnicode(bool on)
{
    d->unprepare();
    d->unicodeText = on;
    d->ok();
}
bool TBurnEngine::WriteCDTextInUnicode() const { return d->unicodeText; }

bool TBurnEngine::PlayAudioFile(const QString& path)
{
    // Made at the first play and kept for the next ones, with the output factory that is set at
    // that time.
    if (!d->preview)
        d->preview = std::make_unique<audio::AudioPreview>(d->outputFactory);
    if (d->preview->play(disc(path)))
        return d->ok();
    const audio::AudioError e = d->preview->lastError();
    // Trouble with the sound device and trouble with the file get different codes, so the tools
    // can tell which of them to complain about.
    const int code = e.failure == audio::AudioFailure::noOutputDevice || e.failure == audio::AudioFailure::outputFailed
                         ? eeNoAudioOutput
                         : eeAudioFile;
    return d->report({code, e.text});
}

void TBurnEngine::AudioFileStop()
{
    if (d->preview)
        d->preview->stop();
    d->ok();
}

bool TBurnEngine::AudioPlaying() const { return d->preview && d->preview->playing(); }

void TBurnEngine::SetAudioOutputFactory(audio::AudioOutputFactory factory)
{
    // The preview was built with the old factory, so it goes, and the next play builds one with
    // the new.
    d->preview.reset();
    d->outputFactory = std::move(factory);
    d->ok();
}

bool TBurnEngine::LoadBassPlugin(const QString& name)
{
    std::string error;
    if (audio::acceptDecoderPlugin(disc(name), error))
        return d->ok();
    return d->report({eeUnknownPlugin, error});
}

// --- Image projects ----------------------------------------------------------

void TBurnEngine::SetAllowFilesOutsideCueFolder(bool on)
{
    // An opener prepared for a cue project carries the old permission with it, so the preparation
    // has to be made again.
    d->unprepare();
    d->allowOutside = on;
    d->ok();
}
bool TBurnEngine::AllowFilesOutsideCueFolder() const { return d->allowOutside; }

bool TBurnEngine::SetRawDataFile(const QString& path)
{
    d->unprepare();
    // The entries name places in the earlier image, so they go with it. All this comes before the
    // opening: after a failure there is no raw project left, and no image answers for the read
    // device.
    d->rawEntries.clear();
    d->rawImage.reset();
    d->rawStandsIn = false;
    try {
        images::ImageOpenOptions o;
        o.allowFilesOutsideSheetFolder = d->allowOutside;
        d->rawImage = images::openDiscImage(disc(path), o);
    } catch (const images::ImageError& e) {
        return d->report({eeInvalidSheet, e.what()});
    }
    // From here the image can answer for the read device, as soon as SetReadDevice() gives it a
    // number.
    d->rawStandsIn = true;
    return d->ok();
}

bool TBurnEngine::AddRawTrack(int Number, int Index, TRawwriteTrackFormat Format, TRawDataTypes DataTypeMask,
                              TRawDataTypes IgnoreMask, int64_t StartAddress, int64_t Length, int64_t /*Offset*/)
{
    return d->edit([&] {
        if (!d->rawImage)
            throw DeviceError(eeInvalidSheet, "No raw data file was set");
        if (!DataTypeMask.contains(rdtData) || IgnoreMask.contains(rdtData))
            throw DeviceError(eeInvalidArgument, "A raw track takes the image's data");
        jobs::RawEntry e;
        e.number = Number;
        e.index = Index;
        e.format = Format == rtfAudio      ? jobs::RawFormat::Audio
                   : Format == rtfMode2Raw ? jobs::RawFormat::Mode2Raw
                   : Format == rtfMode1Raw ? jobs::RawFormat::Mode1Raw
                                           : jobs::RawFormat::Mode1;
        e.start = StartAddress;
        e.length = Length;
        // Checked against the image and the entries already there before it is appended, so a
        // refused entry leaves the list unchanged.
        jobs::checkRawEntry(*d->rawImage, d->rawEntries, e);
        d->rawEntries.push_back(e);
    });
}

// --- Writing ----------------------------------------------------------------

void TBurnEngine::Burn()
{
    QString error;
    // A refused call leaves LastError alone, since the job that is running may still set it; its
    // reason goes only into the event.
    if (d->runner.claim(JobRunner::Kind::Burn)) {
        error = d->burn();
        d->runner.release();
    } else {
        // A refused Burn still ends with its own event.
        error = QString::fromLatin1(d->runner.busyText());
    }
    // The medium may hold something new now, so sessions opened before the burn are closed.
    d->dropVolume();
    d->runner.raise([this, error] {
        if (OnBurnDone)
            OnBurnDone(this, error);
    });
}

void TBurnEngine::BurnISO(const QString& path)
{
    QString error;
    if (!d->active) {
        d->fail(eeNotActive, "The engine is not active");
        error = d->text();
    } else if (d->runner.claim(JobRunner::Kind::Burn)) {
        Device* burner = d->devices.burner();
        if (!burner) {
            d->fail(eeInvalidDevice, "No burn device is selected");
            error = d->text();
        } else {
            // Needs no Prepare(): the job is made here, runs on the calling thread and is
            // destroyed before the runner is released.
            jobs::IsoBurnJob job(*burner, disc(path), d->imageBurnOptions());
            error = d->run([&](const std::atomic<bool>& stop, const jobs::JobEvents& e) { return job.run(stop, e); });
        }
        d->runner.release();
    } else {
        d->fail(eeBusy, "A burn or erase is running");
        error = d->text();
    }
    d->runner.raise([this, error] {
        if (OnBurnDone)
            OnBurnDone(this, error);
    });
}

void TBurnEngine::Abort()
{
    // Only sets the flag and returns at once. The running job ends when it next looks at it, and
    // its closing event follows as usual.
    d->runner.stopRequested = true;
}

void TBurnEngine::Erase(bool Fast, bool EjectAfterErase)
{
    // Stays null on every refusal, which is how the code below knows to send the reason as the
    // event. When no burn device is selected, the claim made just before is given back.
    Device* dev = nullptr;
    if (!d->active)
        d->fail(eeNotActive, "The engine is not active");
    else if (!d->runner.claim(JobRunner::Kind::Erase))
        d->fail(eeBusy, "A burn or erase is running");
    else if (!(dev = d->devices.burner())) {
        d->runner.release();
        d->fail(eeInvalidDevice, "No burn device is selected");
    }
    if (!dev)
        return d->eraseDone(d->text());
    // The medium is about to change, so neither a preparation nor an open session may outlast
    // this. The runner stays claimed until erase() releases it on its own thread.
    d->unprepare();
    d->dropVolume();
    d->ok();
    d->runner.runInBackground([this, dev, Fast, EjectAfterErase] { d->erase(*dev, {Fast, EjectAfterErase}); });
}

bool TBurnEngine::CloseSession(int device)
{
    Device* dev = nullptr;
    d->dropVolume();
    return d->idle() && d->guarded([&] { dev = &d->device(device); }) &&
           d->report(jobs::CloseSessionJob(*dev).run());
}

bool TBurnEngine::SetImageFilePath(const QString& path)
{
    if (!d->idle())
        return false;
    d->unprepare();
    d->dropVolume();
    d->imagePath = path;
    // An empty path also ends the raw image's role as read device, so the real devices answer
    // again.
    if (path.isEmpty())
        d->rawStandsIn = false;
    d->pointImageDevice();
    return d->ok();
}

QString TBurnEngine::ImageFilePath() const { return d->imagePath; }

// --- Multisession -----------------------------------------------------------

void TBurnEngine::SetSessionToContinue(int session)
{
    if (session != d->sessionToContinue) {
        d->unprepare();
        // A new number only drops the preparation here; the session itself is read by the next
        // SetProjectType(). Ending the continuation takes effect on the project at once.
        if (session < 0)
            d->project.stopContinuing();
    }
    d->sessionToContinue = session < 0 ? -1 : session;
    d->ok();
}
int TBurnEngine::SessionToContinue() const { return d->sessionToContinue; }

bool TBurnEngine::SetDiskSession(int session)
{
    if (session < 0)
        return d->fail(eeInvalidArgument, "No session has a negative number");
    // 0 goes back to the default session and needs no medium, while other numbers are looked up on
    // the disc first.
    if (session == 0) {
        d->diskSession = 0;
        return d->ok();
    }
    return d->guarded([&] {
        if (!devices::presentMedium(d->device(0)).session(session))
            throw DeviceError(eeNoSession, "The disc has no session " + std::to_string(session));
        d->diskSession = session;
    });
}
int TBurnEngine::DiskSession() const { return d->diskSession; }

bool TBurnEngine::GetISOVolumeInformation()
{
    d->isoVolume = {};
    return d->guarded([&] {
        if (!isoVolumeInfoOf(d->folders().reader().info(), d->isoVolume))
            throw DeviceError(eeNoFileSystem, "The session holds no ISO 9660 file system");
    });
}
const TISOVolumeInfo& TBurnEngine::ISOVolumeInformation() const { return d->isoVolume; }

bool TBurnEngine::GetUDFVolumeInformation()
{
    d->udfVolume = {};
    return d->guarded([&] {
        if (!udfVolumeInfoOf(d->folders().reader().info(), d->udfVolume))
            throw DeviceError(eeNoFileSystem, "The session holds no UDF file system");
    });
}
const TUDFVolumeInfo& TBurnEngine::UDFVolumeInformation() const { return d->udfVolume; }

bool TBurnEngine::LoadDirectory(const QString& DirectoryName)
{
    // The folder is kept so that DirectoryCount() and GetDirectoryContents() can hand it out entry
    // by entry.
    return LoadDirectory(DirectoryName, d->loadedFolder);
}

bool TBurnEngine::GetImportedItems(QList<TImportedItem>& Items)
{
    Items.clear();
    if (!d->project.continues())
        return d->fail(eeNoSession, "The project continues no session");
    for (const jobs::ImportedItem& i : d->project.imported())
        Items.push_back(importedItemOf(i));
    return d->ok();
}

bool TBurnEngine::LoadDirectory(const QString& DirectoryName, QList<TFileEntry>& Contents)
{
    // An audio project lists its own tracks, not the disc in the drive.
    if (d->projectType == ptAudio) {
        Contents.clear();
        if (!isRoot(DirectoryName))
            return d->fail(eeInvalidArgument, "An audio project has no folders");
        for (size_t k = 0; k < d->audio.tracks.size(); ++k) {
            TFileEntry e;
            // Two digits with a leading zero, the names SetAudioFileProperty() takes: k = 0 gives
            // "01" and k = 11 gives "12". The size given is that of the source file, not of the
            // decoded audio.
            e.FileName = QStringLiteral("%1").arg(int(k) + 1, 2, 10, QLatin1Char('0'));
            e.FileOrigin = QString::fromStdString(d->audio.tracks[k].source.string());
            e.FileSize = QFileInfo(e.FileOrigin).size();
            Contents.push_back(e);
        }
        return d->ok();
    }
    return d->listFolder(DirectoryName, Contents);
}

int TBurnEngine::DirectoryCount() const { return static_cast<int>(d->loadedFolder.size()); }

TFileEntry TBurnEngine::GetDirectoryContents(int k)
{
    // Entries are numbered from 1: in a folder of 5, the numbers 1 to 5 are valid.
    if (k < 1 || k > d->loadedFolder.size()) {
        d->fail(eeInvalidArgument, "No entry with that number in the folder loaded last");
        return {};
    }
    d->ok();
    return d->loadedFolder[k - 1];
}

// --- Extraction and verification ---------------------------------------------

bool TBurnEngine::ImportFile(const QString& SourcePath, const QString& DestFolderPath)
{
    return d->startJob([&]() -> Impl::BackgroundWork {
        // Path and destination are checked before the medium is touched, so a wrong argument costs
        // no reading.
        const jobs::Outcome path = jobs::ExtractJob::checkSource(disc(SourcePath));
        if (!path.ok())
            throw EngineError(path.code, path.text);
        if (!QFileInfo(DestFolderPath).isDir())
            throw EngineError(eeInvalidArgument, "There is no folder " + disc(DestFolderPath));
        std::shared_ptr<Impl::JobVolume> volume = d->jobFolders();
        jobs::ExtractOptions options{disc(SourcePath), disc(DestFolderPath), {}};
        // Null when the session is not read from stored sectors, as on a real drive. The pointer
        // refers into the kept session, which the work holds through `volume`.
        options.stored = dynamic_cast<devices::StoredSectorSource*>(&volume->job->source());
        // A file of a plain image file small enough to be copied within a
        // fraction of a millisecond.
        constexpr uint64_t kShortFileBytes = 256 * 1024;
        // Up to 262,144 bytes from an image file count as short, and startJob() then copies them
        // on the calling thread. A file on a disc in a drive is never short, whatever its size.
        d->shortJob = options.stored != nullptr && jobs::ExtractJob(*volume->folders, options).writesAtMost(kShortFileBytes);
        return [this, volume, options](const jobs::JobEvents& events) {
            return jobs::ExtractJob(*volume->folders, options).run(d->runner.stopRequested, events);
        };
    });
}

bool TBurnEngine::VerifyFile(const QString& SourcePath)
{
    return d->startJob([&]() -> Impl::BackgroundWork {
        const jobs::Outcome path = jobs::ExtractJob::checkSource(disc(SourcePath));
        if (!path.ok())
            throw EngineError(path.code, path.text);
        // The verification opens a session of its own. It is held by a shared pointer because the
        // work is a std::function, whose captures must be copyable.
        std::shared_ptr<jobs::SessionImportJob> session = d->session(d->diskSession);
        const std::string source = disc(SourcePath);
        return [this, session, source](const jobs::JobEvents& events) {
            // Posted before the first file is read, so OnStartVerify comes ahead of the events
            // about files. Paths and errors are copied into their events, as the job does not wait
            // for the handlers.
            d->runner.post([this] {
                if (OnStartVerify)
                    OnStartVerify(this);
            });
            jobs::VerifyEvents verify;
            verify.fileRead = [this](const std::string& path) {
                d->runner.post([this, path] {
                    if (OnVerifyFile)
                        OnVerifyFile(this, QString::fromStdString(path));
                });
            };
            verify.failed = [this](const std::string& path, const std::string& error) {
                d->runner.post([this, path, error] {
                    if (OnVerifyError)
                        OnVerifyError(this, QString::fromStdString(path), QString::fromStdString(error));
                });
            };
            return jobs::VerifyFilesJob(session->reader(), source).run(d->runner.stopRequested, events, verify);
        };
    });
}

bool TBurnEngine::SaveTrackToFile(int Device, int TrackNumber, const QString& FileName, TFileFormat FileFormat)
{
    return d->startJob([&]() -> Impl::BackgroundWork {
        if (FileFormat != ffWave)
            throw EngineError(eeInvalidArgument, "Tracks are saved as WAVE files only");
        // Only the folder has to exist: for "/music/a.wav" this looks at "/music".
        if (FileName.isEmpty() || !QFileInfo(QFileInfo(FileName).absolutePath()).isDir())
            throw EngineError(eeInvalidArgument, "There is no folder for " + disc(FileName));
        // The device and the read policy are taken now, on the calling thread, so a wrong number
        // fails the call itself and later changes to the settings do not reach the running job.
        devices::Device* dev = &d->device(Device);
        jobs::WaveTrackOptions options{TrackNumber, disc(FileName), d->readPolicy()};
        return [this, dev, options](const jobs::JobEvents& events) {
            return jobs::WaveTrackJob(*dev, options).run(d->runner.stopRequested, events);
        };
    });
}

QString TBurnEngine::LocalFileName(const QString& name)
{
    return QString::fromStdString(jobs::fitName(name.toStdString()));
}

QString TBurnEngine::SameNameFile(const QString& path, const QString& extension)
{
    const std::filesystem::path found = images::fileBeside(path.toStdString(), extension.toStdString());
    return QString::fromStdString(found.string());
}

// --- CD-Text ------------------------------------------------------------------

bool TBurnEngine::GetCDTextTags(int device)
{
    // A failed call leaves no tags of an earlier disc behind. No packs, packs that cannot be
    // decoded and packs without any tag all end as eeNoCDText.
    d->cdText.clear();
    return d->guarded([&] {
        const std::vector<uint8_t> packs = d->device(device).cdTextPacks();
        if (packs.empty())
            throw DeviceError(eeNoCDText, "The disc holds no CD-Text");
        std::optional<std::map<int, TCDTextTags>> tags = decodeCdTextTags(packs);
        if (!tags)
            throw DeviceError(eeNoCDText, "The CD-Text of the disc cannot be read");
        if (tags->empty())
            throw DeviceError(eeNoCDText, "The disc holds no CD-Text");
        d->cdText = std::move(*tags);
    });
}

TCDTextTags TBurnEngine::GetCDTextTagsContents(int index)
{
    // Index 0 holds the texts of the whole disc, the others those of the tracks.
    auto it = d->cdText.find(index);
    if (it == d->cdText.end()) {
        d->fail(eeNoCDText, index == 0 ? "The disc has no CD-Text" : "The track has no CD-Text");
        return {};
    }
    d->ok();
    return it->second;
}

// --- Disc copy and disc image ---------------------------------------------------

void TBurnEngine::CopyDisk(TWriteMethod WriteMethod, TReadMode ReadMode, bool VerifyAfterBurn, bool EjectAfterBurn,
                           int VerifySectorBuffer, bool FullCapacity)
{
    d->blockingJob([&](const jobs::JobEvents& events) {
        Device* from = nullptr;
        Device* to = nullptr;
        // Both devices are looked up before anything is started. A failure is returned as the
        // outcome, not reported here, so that blockingJob() reports it and raises the event in one
        // place.
        jobs::Outcome found = jobs::attempt(
            [&] {
                from = &d->devices.at(d->devices.readDevice());
                to = &d->devices.at(d->devices.burnDevice());
            },
            eeInvalidDevice);
        if (!found.ok())
            return found;
        jobs::DiscCopyOptions options =
            discCopyOptionsOf({WriteMethod, ReadMode, VerifyAfterBurn, EjectAfterBurn, VerifySectorBuffer, FullCapacity,
                               Options, ReadErrorCorrectionParams, d->burnSpeed});
        // The speed granted by SetReadSpeed(); 0 leaves it to the device.
        from->setReadSpeed(d->readSpeed);
        return jobs::DiscCopyJob(*from, *to, options).run(d->runner.stopRequested, events);
    });
}

void TBurnEngine::CreateImage(const QString& ImagePath, const QString& SecondPath, TFileFormat FileFormat,
                              TCreateImageOptions ImageOptions, int SectorBuffer, bool FullCapacity)
{
    d->blockingJob([&](const jobs::JobEvents& events) {
        if (FileFormat != ffISO && FileFormat != ffBin)
            return jobs::Outcome{eeInvalidArgument, "Discs are read into ISO or BIN images"};
        Device* from = nullptr;
        // Reads from the burn device, unlike CopyDisk(), whose source is the read device.
        jobs::Outcome found = jobs::attempt([&] { from = &d->device(0); }, eeInvalidDevice);
        if (!found.ok())
            return found;
        jobs::DiscImageOptions options;
        options.image = disc(ImagePath);
        options.format = FileFormat == ffBin ? jobs::ImageFormat::Bin : jobs::ImageFormat::Iso;
        options.fullCapacity = FullCapacity;
        // At least one sector: 0 and negative values become 1, and a negative one would turn into
        // a huge count in the cast.
        options.sectorBuffer = static_cast<uint32_t>(std::max(1, SectorBuffer));
        options.policy = d->readPolicy();
        // The sheet, and the subchannel to SecondPath or beside the image,
        // belong to BIN images.
        options.sheet = ImageOptions.contains(cioCueSheet);
        // Without a SecondPath the name is taken from the image: "disc.bin" gets "disc.sub" beside
        // it.
        if (FileFormat == ffBin && ImageOptions.contains(cioSubchannel))
            options.subchannel = SecondPath.isEmpty() ? std::filesystem::path(options.image).replace_extension(".sub")
                                                      : std::filesystem::path(disc(SecondPath));
        from->setReadSpeed(d->readSpeed);
        return jobs::DiscImageJob(*from, options).run(d->runner.stopRequested, events);
    });
}

std::unique_ptr<TMediumFileView> TBurnEngine::OpenFileView(int index)
{
    std::unique_ptr<TMediumFileView> view;
    // On a failure the caller gets a null pointer, and LastError holds the reason.
    d->guarded([&] { view = openFileView(d->device(index)); });
    return view;
}

} // namespace pyrovane::engine
