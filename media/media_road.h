#pragma once

// The media tool's burn road: the data tool's road with the media checks
// (a blank disc, or a rewritable one erased first), the media engine
// options, and a run that keeps the compilation's project type. In
// DVD-Video convert mode the first disc of a job converts and authors the
// videos first, and every disc writes the authored VIDEO_TS folder alone.

#include "compilation/burn/burn_road.h"

#include <QStringList>
#include <pugixml.hpp>

namespace pyrovane::vidorra {

class Tfrm_Main;

// The files of the compilation to convert, in tree order: their extension
// is one of the seven video extensions (isConvertibleVideo).
QStringList CheckForVOB(pugi::xml_node node);

// Deletes the files of `folder` whose names match `mask` (letter case
// ignored); folders and files that cannot be deleted stay.
void DeleteFilesInFolder(const QString& folder, const QString& mask);

class MediaRoad : public compilation::BurnRoad {
    Q_OBJECT
public:
    MediaRoad(Tfrm_Main& main, compilation::BurnHost& host, QObject* parent);

    void ApplyBurnOptions() override;
    void btn_BurnClick() override;
    void BeforeBurn() override;

protected:
    void StartBurn() override;
    QString logHeadMediumLine(engine::TProjectType type) const override;
    compilation::BurnCheck checkMedium(const compilation::BurnCheckInput& input) const override;
    bool endsCopyWhenEraseRefused() const override { return true; }
    int64_t filesOfDisc() const override;
    QString cancelQuestion() const override { return BurnRun::cancelQuestion(); }

private:
    // The conversion and authoring of the first disc of a convert job;
    // false (with the reason) when no usable VIDEO_TS came of it.
    bool convertVideos(QString* reason);

    Tfrm_Main& m_;
    bool writesVideoTs_ = false; // this disc holds the authored VIDEO_TS
    int64_t videoTsFiles_ = 0;
};

} // namespace pyrovane::vidorra
