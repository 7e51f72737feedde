/*
 * Ties the shared insert prompt to the copy window's destination list: the drive selected there is
 * named in the caption at construction, and the same selection picks the recorder whose tray
 * openTray opens.
 */
#include "imagecopy/twinnel/frm_insert_copy.h"

#include "engine/burn_engine.h"
#include "imagecopy/twinnel/twinnel_main.h"
#include "shell/command_line.h"
#include "shell/translation.h"

#include <QComboBox>

namespace pyrovane::twinnel {

Tfrm_InsertCopy::Tfrm_InsertCopy(Tfrm_Main* main) : Tfrm_Insert(main), main_(main)
{
    setWindowTitle(shell::Translate(QStringLiteral("Captions"), QStringLiteral("Insert"),
                                    QStringLiteral("Waiting for disc"))
                   + QStringLiteral(" [") + shell::driveNameOfItem(main_->cb_Destination->currentText())
                   + QStringLiteral(":]"));
}

void Tfrm_InsertCopy::openTray()
{
    // The list counts from 0 and the engine from 1: index 1 is device 2.
    const int device = main_->cb_Destination->currentIndex() + 1;
    main_->sdk_Burner->UnlockDevice(device);
    main_->sdk_Burner->EjectDevice(device);
}

} // namespace pyrovane::twinnel
