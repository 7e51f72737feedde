#pragma once

// The media tool's main window: the data tool's compilation window and
// burn road for DVD-Video, BDMV/AVCHD and MP3 compilations. The kind is
// chosen once per run by the first command-line argument; it decides the
// disc sizes, the capacity, the engine set-up of a new compilation (the
// DVD-Video mode dialog for DVD-Video), the add dialog's filter and the
// option keys. No disc is ever continued.

#include "compilation/burn/frm_main_burn.h"
#include "media/media_types.h"

#include <QStringList>

#include <functional>
#include <map>

namespace pyrovane::vidorra {

class MediaRoad;

class Tfrm_Main : public compilation::Tfrm_MainBurn {
    Q_OBJECT
public:
    explicit Tfrm_Main(QWidget* parent = nullptr);
    ~Tfrm_Main() override;

    MediaKind kind() const { return mediaKindOf(CompilationType); }
    MediaRoad& mediaRoad();

    // --- DVD-Video state --------------------------------------------------
    bool bool_ConvertDVD = false; // the videos are converted and authored
    bool bool_ConvertErr = false; // a conversion of this job failed
    QStringList lst_Source;       // the videos of the compilation to convert
    // The work folder of a conversion: converted files, dvd.xml, VIDEO_TS.
    QString dvdWorkFolder();
    // The mode dialog chose a VIDEO_TS folder: it is added by the adding
    // timer and named "VIDEO_TS" on the disc whatever its own name.
    void queueVideoTsFolder(const QString& folder);

    // --- Routines of this tool --------------------------------------------
    void ReadCommandLine(const QStringList& arguments) override;
    shell::OptionsProfile optionsProfile() const override;
    void NewCompilation() override;
    void TranslateMain() override;
    void drop_ListDrop(const QStringList& paths) override;
    QStringList listFileFilters() const override;
    void openListFile(const QString& FileName) override;
    compilation::AddDialogProfile addDialogProfile() const override;
    // An existing empty folder is replaced without a question.
    compilation::AddingRules addingRules() const override { return {true, false}; }
    bool continuesDiscs() const override { return false; }
    bool ImportSessionOnStart() override { return true; }
    // Reads a PLS or M3U playlist and adds the files it names that exist.
    void LoadPlayList(const QString& FilePath);
    int discSizeIndex() const override;

    // The receivers of the caption table (media_captions.h): sets or reads
    // one; false / empty for a name the window does not have.
    bool setCaption(const QString& receiver, const QString& text);
    QString captionOf(const QString& receiver) const;

protected:
    QStringList discSizeItems() const override;
    int firstDiscIndex() const override { return 0; }
    QString windowCaption() const override;
    bool showsFileSystemChoice() const override { return false; }
    int capacityDiscIndex() const override;
    int capacityFsIndex() const override;
    int writeSpeedDiscIndex() const override;

private:
    struct Receiver {
        std::function<void(const QString&)> set;
        std::function<QString()> get;
    };
    void buildReceivers();
    void nameQueuedVideoTsFolder();

    std::map<QString, Receiver> receivers_;
    QString queuedVideoTs_;
};

} // namespace pyrovane::vidorra
