/*
 * Passes the project calls of the prepare walk and the edits of a reloaded session straight on to
 * the burn engine. The adapters hold nothing but the engine reference and do not look at results:
 * an error stays in the engine until the walk asks for it through LastError() and LastErrorText().
 */
#include "compilation/burn/engine_targets.h"

namespace pyrovane::compilation {

using namespace pyrovane::engine;

void SdkProjectTarget::CreateDir(const QString& dir, const QString& destinationPath)
{
    sdk_.CreateDir(dir, destinationPath);
}

void SdkProjectTarget::AddFile(const QString& sourceFilePath, const QString& destinationPath,
                               const QString& fileName)
{
    // destinationPath and fileName already fix the place on the disc, so the engine is told not to
    // save the source path.
    sdk_.AddFile(sourceFilePath, destinationPath, fileName, false, spDontSavePath);
}

void SdkProjectTarget::SetFileAttr(const QString& filePath, bool hidden, bool directory)
{
    // Only these two attributes are handed over; others that a source file may carry are not
    // passed to the engine.
    TFileAttributes attributes;
    attributes.set(ftHidden, hidden);
    attributes.set(ftDirectory, directory);
    sdk_.SetFileAttr(filePath, attributes);
}

void SdkProjectTarget::SetFileTimes(const QString& filePath, const QDateTime& creation,
                                    const QDateTime& modification, const QDateTime& access)
{
    sdk_.SetFileTimes(filePath, creation, modification, access);
}

void SdkProjectTarget::SetFileUserParam(const QString& filePath, intptr_t userParam)
{
    sdk_.SetFileUserParam(filePath, userParam);
}

int SdkProjectTarget::LastError()
{
    return sdk_.LastError();
}

QString SdkProjectTarget::LastErrorText()
{
    return sdk_.GetLastErrorText();
}

void SdkSessionEditTarget::RemoveFile(const QString& file, const QString& destinationPath)
{
    sdk_.RemoveFile(file, destinationPath);
}

void SdkSessionEditTarget::RemoveDir(const QString& destinationPath)
{
    sdk_.RemoveDir(destinationPath);
}

void SdkSessionEditTarget::RenameFile(const QString& sourcePath, const QString& destinationPath)
{
    sdk_.RenameFile(sourcePath, destinationPath);
}

void SdkSessionEditTarget::RenameDir(const QString& sourcePath, const QString& destinationPath)
{
    sdk_.RenameDir(sourcePath, destinationPath);
}

} // namespace pyrovane::compilation
