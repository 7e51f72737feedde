/*
 * Declares two adapters through which the prepare walk and the change list reach one burn engine
 * while knowing only their own interfaces. Both borrow the engine by reference, so it must outlive
 * them; StartBurn creates them as locals for a single run.
 */
#pragma once

// The burn road's engine calls bound to the engine component: the prepare
// walk's project calls and the change list's edits of a reloaded session.

#include "compilation/burn/multisession.h"
#include "compilation/burn/prepare_walk.h"
#include "engine/burn_engine.h"

namespace pyrovane::compilation {

// The prepare window calls the walk from its worker thread, and these methods run there with it.
// The object must therefore live until that worker has ended.
class SdkProjectTarget : public ProjectTarget {
public:
    explicit SdkProjectTarget(engine::TBurnEngine& sdk) : sdk_(sdk) {}
    void CreateDir(const QString& dir, const QString& destinationPath) override;
    void AddFile(const QString& sourceFilePath, const QString& destinationPath,
                 const QString& fileName) override;
    void SetFileAttr(const QString& filePath, bool hidden, bool directory) override;
    void SetFileTimes(const QString& filePath, const QDateTime& creation,
                      const QDateTime& modification, const QDateTime& access) override;
    void SetFileUserParam(const QString& filePath, intptr_t userParam) override;
    int LastError() override;
    QString LastErrorText() override;

private:
    engine::TBurnEngine& sdk_;
};

// StartBurn uses it once the session has been selected again and before the walk starts, so its
// calls do not overlap with those of either worker.
class SdkSessionEditTarget : public SessionEditTarget {
public:
    explicit SdkSessionEditTarget(engine::TBurnEngine& sdk) : sdk_(sdk) {}
    void RemoveFile(const QString& file, const QString& destinationPath) override;
    void RemoveDir(const QString& destinationPath) override;
    void RenameFile(const QString& sourcePath, const QString& destinationPath) override;
    void RenameDir(const QString& sourcePath, const QString& destinationPath) override;

private:
    engine::TBurnEngine& sdk_;
};

} // namespace pyrovane::compilation
