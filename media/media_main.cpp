/*
 * Adapts the shared compilation window to three kinds of disc: DVD-Video, AVCHD and MP3. kind()
 * steers the overrides, which pick disc sizes, filters, captions and engine set-up from tables.
 * Files from the DVD dialog and from playlists take one path: they are put into DroppedFiles and
 * tmr_Add is started to add them. The texts take another: TranslateMain looks up each row and
 * hands it to named receivers that buildReceivers has tied to widgets and fields.
 */
#include "media/media_main.h"

#include "compilation/model/playlist.h"
#include "engine/burn_engine.h"
#include "media/forms/frm_dvd.h"
#include "media/media_burn_options.h"
#include "media/media_captions.h"
#include "media/media_road.h"
#include "shell/settings.h"
#include "shell/translation.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace pyrovane::vidorra {

using namespace pyrovane::engine;

Tfrm_Main::Tfrm_Main(QWidget* parent)
    : compilation::Tfrm_MainBurn(parent, [this](compilation::BurnHost& host, QObject* owner) {
          return std::make_unique<MediaRoad>(*this, host, owner);
      })
{
    setObjectName(QStringLiteral("frm_Main"));
    // Every disc of this tool is a new one.
    Closesession1->setVisible(false);
    buildReceivers();
    // After the adding timer's own handler: the queued VIDEO_TS folder has
    // been added by then.
    connect(tmr_Add, &QTimer::timeout, this, &Tfrm_Main::nameQueuedVideoTsFolder);
}

Tfrm_Main::~Tfrm_Main() = default;

// The cast is not checked at run time; it holds because the constructor's factory makes a
// MediaRoad.
MediaRoad& Tfrm_Main::mediaRoad()
{
    return static_cast<MediaRoad&>(road());
}

QString Tfrm_Main::dvdWorkFolder()
{
    return QString::fromStdString((tempFolder().path() / "DVDVIDEO").string());
}

// Only the command-line base is reset, by assigning a fresh one to that part of the window; then
// the compilation type is the one value read from the arguments.
void Tfrm_Main::ReadCommandLine(const QStringList& arguments)
{
    static_cast<shell::CommandLine&>(*this) = shell::CommandLine{};
    CompilationType = compilationTypeOf(arguments);
}

// The profile depends on the DVD mode as well as the kind, so it can change once the mode dialog
// has been answered.
shell::OptionsProfile Tfrm_Main::optionsProfile() const
{
    return mediaOptionsProfile(kind(), bool_ConvertDVD);
}

// --- Disc sizes and capacity ----------------------------------------------------

QStringList Tfrm_Main::discSizeItems() const
{
    return discItems(kind(), str_MB, str_GB);
}

QString Tfrm_Main::windowCaption() const
{
    return vidorra::windowTitle(kind());
}

// The rows of the disc list differ by kind, so a row number means nothing alone; the kind goes
// with it to find the shared index.
int Tfrm_Main::discSizeIndex() const
{
    return sharedDiscIndex(kind(), cb_Disc->currentIndex());
}

int Tfrm_Main::capacityDiscIndex() const
{
    return sharedDiscIndex(kind(), cb_Disc->currentIndex());
}

int Tfrm_Main::capacityFsIndex() const
{
    return mediaType(kind()).overheadFsIndex;
}

// Qualified because the member has the same name; unqualified, the call would find the member,
// which takes no arguments.
int Tfrm_Main::writeSpeedDiscIndex() const
{
    return vidorra::writeSpeedDiscIndex(kind(), cb_Disc->currentIndex());
}

// --- New compilation -------------------------------------------------------------

void Tfrm_Main::NewCompilation()
{
    // The data tool's new compilation, without its session offer.
    compilation::Tfrm_Main::NewCompilation();
    // Emptied before the dialog opens, because the dialog may queue a folder in both fields;
    // clearing them later would lose it.
    DroppedFiles.clear();
    queuedVideoTs_.clear();
    if (kind() == MediaKind::Dvd) {
        // The dialog sets the project type and options itself, so its result is not needed here.
        // The other kinds have no choice to make and are set up directly.
        Tfrm_DVD dialog(*this);
        dialog.exec();
    } else {
        compilation::EngineOptionSet options = compilation::EngineOptionSet::of(*sdk_Burner);
        sdk_Burner->SetProjectType(setUpCompilation(kind(), options));
        // setUpCompilation changes only the copy; this puts the changes into the engine.
        options.storeInto(*sdk_Burner);
    }
    FillList(QStringLiteral("\\"));
    // With a disc present, the size list is set from its type and size. The current row goes along
    // as well, with -1 (no row chosen) raised to 0.
    if (!sdk_NoDisc) {
        const TMediumInfo& m = sdk_Burner->MediumInformation();
        cb_Disc->setCurrentIndex(discIndexForMedium(kind(), int(m.MediumTypeCode),
                                                    static_cast<std::int64_t>(m.MediumSize),
                                                    std::max(0, cb_Disc->currentIndex())));
    }
    // Comes after the project set-up, so the user's burn settings go on top of the options chosen
    // for this kind.
    ApplyBurnOptions();
    UpdateDiscUsage();
    // Only a folder queued by the DVD dialog can be waiting here, as the list was emptied above.
    if (!DroppedFiles.isEmpty())
        tmr_Add->start();
}

// The path is kept twice: DroppedFiles has it added like any dropped folder, queuedVideoTs_ marks
// it for renaming afterwards. The timer is left to NewCompilation.
void Tfrm_Main::queueVideoTsFolder(const QString& folder)
{
    DroppedFiles << folder;
    queuedVideoTs_ = folder;
}

// Runs after every tick of the adding timer, but acts only when a folder was queued. For a folder
// "D:/Films/MyFilm" it looks for "MyFilm" at the top level and renames that entry; the folder on
// disk keeps its name.
void Tfrm_Main::nameQueuedVideoTsFolder()
{
    if (queuedVideoTs_.isEmpty())
        return;
    const QString name = QFileInfo(queuedVideoTs_).fileName();
    // Cleared after the name is taken, so that later additions do not rename another folder.
    queuedVideoTs_.clear();
    // Players look for \VIDEO_TS only: a set kept in "MyFilm" would be burnt
    // as a disc no player reads.
    for (pugi::xml_node c = RootElement().first_child(); c; c = c.next_sibling()) {
        // Only folders directly under the root are compared, and the first match ends the search.
        if (compilation::CompilationTree::isDir(c) && compilation::CompilationTree::attr(c, "name") == name) {
            compilation::CompilationTree::setAttr(c, "name", QStringLiteral("VIDEO_TS"));
            break;
        }
    }
    // The list is filled again for the folder on view, so that a new name shows.
    FillList(str_GlobalPath);
}

// --- Files and playlists -----------------------------------------------------------

void Tfrm_Main::drop_ListDrop(const QStringList& paths)
{
    // Only a single playlist is opened for its entries. Dropped together with other files, or on
    // another kind of disc, it goes to the shared handler like any file.
    if (kind() == MediaKind::Mp3 && paths.size() == 1 && compilation::isPlaylistFile(paths.first())) {
        LoadPlayList(paths.first());
        return;
    }
    compilation::Tfrm_Main::drop_ListDrop(paths);
}

QStringList Tfrm_Main::listFileFilters() const
{
    return vidorra::listFileFilters(kind());
}

void Tfrm_Main::openListFile(const QString& FileName)
{
    if (kind() == MediaKind::Mp3 && compilation::isPlaylistFile(FileName)) {
        // Comes first, since NewCompilation empties DroppedFiles and would throw away the
        // playlist's entries. A dropped playlist skips this step and so adds to the current
        // compilation.
        NewCompilation();
        LoadPlayList(FileName);
        return;
    }
    LoadCompilation(FileName);
}

void Tfrm_Main::LoadPlayList(const QString& FilePath)
{
    const compilation::PlaylistRead read = compilation::readPlaylist(FilePath);
    // A missing file is passed over silently; other read errors are shown in a message box and
    // leave DroppedFiles as it was.
    if (read.status == compilation::ListFileStatus::Missing)
        return;
    if (!read.ok()) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Pyrovane"),
                        QDir::toNativeSeparators(FilePath) + QStringLiteral("\n\n") + read.message, QMessageBox::Ok,
                        this);
        box.setObjectName(QStringLiteral("PlaylistError"));
        box.exec();
        return;
    }
    // The entries replace whatever was waiting in DroppedFiles. An empty playlist starts no timer.
    DroppedFiles = read.paths();
    if (!DroppedFiles.isEmpty())
        tmr_Add->start();
}

// Section and filters follow the kind, while the view section is the same for all kinds.
compilation::AddDialogProfile Tfrm_Main::addDialogProfile() const
{
    compilation::AddDialogProfile p;
    p.section = addDialogSection(kind());
    p.viewSection = QStringLiteral("Pyrovane - Data");
    for (const MediaFilter& f : addDialogFilters(kind()))
        p.filters.push_back({f.text, f.patterns});
    return p;
}

// --- Captions ----------------------------------------------------------------------

void Tfrm_Main::buildReceivers()
{
    const auto action = [this](const char* name, QAction* a) {
        receivers_[QLatin1String(name)] = {[a](const QString& t) { a->setText(t); }, [a] { return a->text(); }};
    };
    const auto menu = [this](const char* name, QMenu* m) {
        receivers_[QLatin1String(name)] = {[m](const QString& t) { m->setTitle(t); }, [m] { return m->title(); }};
    };
    const auto button = [this](const char* name, QAbstractButton* b) {
        receivers_[QLatin1String(name)] = {[b](const QString& t) { b->setText(t); }, [b] { return b->text(); }};
    };
    const auto label = [this](const char* name, QLabel* l) {
        receivers_[QLatin1String(name)] = {[l](const QString& t) { l->setText(t); }, [l] { return l->text(); }};
    };
    // The ".hint" ending keeps a tool tip apart from a caption: "btn_Burn" and "btn_Burn.hint" are
    // two receivers of one button.
    const auto hint = [this](const char* name, QWidget* w) {
        receivers_[QLatin1String(name) + QStringLiteral(".hint")] = {[w](const QString& t) { w->setToolTip(t); },
                                                                     [w] { return w->toolTip(); }};
    };
    // Some texts are kept twice: by the compilation window and by the
    // progress kit of the shell, which renders the job.
    const auto field = [this](const char* name, QString* a, QString* b = nullptr) {
        // Writing goes to both copies when there are two; reading takes the first, which is the
        // same as long as texts are set through here.
        receivers_[QLatin1String(name)] = {[a, b](const QString& t) {
                                               *a = t;
                                               if (b != nullptr)
                                                   *b = t;
                                           },
                                           [a] { return *a; }};
    };
    for (auto [name, a] : std::initializer_list<std::pair<const char*, QAction*>>{
             {"Burn1", Burn1}, {"New1", New1}, {"Open1", Open1}, {"Save1", Save1}, {"Options1", Options1},
             {"ReturntoWelcomeScreen1", ReturntoWelcomeScreen1}, {"Exit1", Exit1}, {"AddFiles2", AddFiles2},
             {"Paste1", Paste1}, {"SelectAll1", SelectAll1}, {"NewFolder1", NewFolder1}, {"Rename1", Rename1},
             {"Properties1", Properties1}, {"Remove1", Remove1}, {"Surveon1", Surveon1},
             {"EjectDisc1", EjectDisc1}, {"Refresh1", Refresh1}, {"Blankara1", Blankara1}, {"Help2", Help2},
             {"About1", About1}, {"AddFiles1", AddFiles1}, {"Paste2", Paste2}, {"SelectAll2", SelectAll2},
             {"NewFolder2", NewFolder2}, {"Rename2", Rename2}, {"Properties2", Properties2}, {"Remove2", Remove2}})
        action(name, a);
    menu("Compilation1", Compilation1);
    menu("Edit1", Edit1);
    menu("Recorder1", Recorder1);
    menu("Help1", Help1);
    button("btn_Burn", btn_Burn);
    button("btn_Cancel", btn_Cancel);
    button("btn_Advance", btn_Advance);
    button("chk_Verify", chk_Verify);
    button("chk_ShutDown", chk_ShutDown);
    label("lbl_Note", lbl_Note);
    label("lbl_DiscProgress", lbl_DiscProgress);
    label("lbl_TimeElapsed", lbl_TimeElapsed);
    label("lbl_TimeRemaining", lbl_TimeRemaining);
    label("lbl_Buffer", lbl_Buffer);
    for (auto [name, w] : std::initializer_list<std::pair<const char*, QWidget*>>{
             {"btn_Burn", btn_Burn}, {"btn_options", btn_options}, {"btn_Paste", btn_Paste},
             {"btn_Erase", btn_Erase}, {"btn_Info", btn_Info}, {"btn_NewFolder", btn_NewFolder},
             {"btn_Remove", btn_Remove}, {"btn_Properties", btn_Properties}, {"btn_Add", btn_Add}})
        hint(name, w);
    for (int i = 0; i < 4; ++i)
        receivers_[QStringLiteral("lw_Files.%1").arg(i)] = {
            [this, i](const QString& t) {
                // The model takes its titles as one list, so the four present ones are read, one
                // is replaced and all are written back. Setting "lw_Files.2" changes the third
                // column only.
                QStringList titles;
                for (int c = 0; c < 4; ++c)
                    titles << listModel->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
                titles[i] = t;
                listModel->setColumnTitles(titles);
            },
            [this, i] { return listModel->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString(); }};
    field("str_Disc", &str_Disc);
    field("str_Checked", &str_Checked);
    field("str_Verify", &str_Verify);
    field("str_Files", &str_Files);
    field("str_Folders", &str_Folders);
    field("str_Bytes", &str_Bytes);
    field("str_KB", &str_KB);
    field("str_MB", &str_MB);
    field("str_GB", &str_GB);
    // The cast picks the progress kit's own field, which the window's field of the same name would
    // otherwise hide.
    field("str_Closing", &str_Closing, &static_cast<shell::ProgressState*>(this)->str_Closing);
    field("str_Written", &str_Written, &static_cast<shell::ProgressState*>(this)->str_Written);
    field("str_BurnStart", &str_BurnStart);
    field("str_OF", &str_OF, &static_cast<shell::ProgressState*>(this)->str_OF);
    field("str_Selected", &str_Selected);
    field("str_KBS", &str_KBS, &static_cast<shell::ProgressState*>(this)->str_KBS);
    field("str_Processing", &str_Processing);
    field("str_TotalTime", &str_TotalTime);
    field("str_Cancelling", &str_Cancelling, &static_cast<shell::ProgressState*>(this)->str_Cancelling);
}

// An unknown name changes nothing and gives false, which TranslateMain turns into a warning.
bool Tfrm_Main::setCaption(const QString& receiver, const QString& text)
{
    const auto it = receivers_.find(receiver);
    if (it == receivers_.end())
        return false;
    it->second.set(text);
    return true;
}

// An unknown name gives a null string, while a known receiver without text gives whatever its
// widget or field holds.
QString Tfrm_Main::captionOf(const QString& receiver) const
{
    const auto it = receivers_.find(receiver);
    return it == receivers_.end() ? QString() : it->second.get();
}

// Looks up each row once and gives the text to all its receivers, adding each one's suffix after
// translation. Where two rows name the same receiver, the later one wins. A missing receiver is
// logged and the rest still get their texts.
void Tfrm_Main::TranslateMain()
{
    for (const CaptionRow& row : mainCaptionTable()) {
        const QString text = shell::Translate(QLatin1String(row.section), QLatin1String(row.key),
                                              QString::fromUtf8(row.text));
        for (const CaptionReceiver& r : row.receivers)
            if (!setCaption(QLatin1String(r.name), text + QString::fromUtf8(r.suffix)))
                qWarning("caption receiver %s is missing", r.name);
    }
    // Set directly, as this text is not looked up in the language file.
    str_Max = QStringLiteral("max.");
}

} // namespace pyrovane::vidorra
