/*
 * Extends the shared Read page with two check boxes and a cache row, fills it from the main window
 * and writes it back on OK. The main window holds the settings in use, while the dialog keeps
 * edits in its widgets alone. OK parses the cache text, saves to the ini document and only then
 * updates the main window, so a failed save leaves the running settings as they were. The defaults
 * button changes widgets only, and its values take effect through OK.
 */
#include "imagecopy/ripwell/frm_ripwell_options.h"

#include "imagecopy/common/copy_rules.h"
#include "imagecopy/ripwell/ripwell_main.h"
#include "shell/digit_spin_box.h"
#include "shell/translation.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

namespace pyrovane::ripwell {

using imagecopy::tr3;

Tfrm_Options::Tfrm_Options(Tfrm_Main* main) : CopyOptionsFrame(main), main_(main)
{
    chk_FullCapacity = new QCheckBox(tr3("v18.0", "FullCapacity", "Backup full capacity"), tab_Read);
    chk_FullCapacity->setObjectName(QStringLiteral("chk_FullCapacity"));
    chk_Lowest = new QCheckBox(tr3("v18.0", "LowRead", "Use lowest read speed"), tab_Read);
    chk_Lowest->setObjectName(QStringLiteral("chk_Lowest"));
    readRows->insertWidget(0, chk_FullCapacity);
    readRows->insertWidget(1, chk_Lowest);

    auto* cacheRow = new QHBoxLayout;
    lbl_Cache = new QLabel(tr3("v6.0", "CacheMB", "Cache size (MB):"), tab_Read);
    auto* cache = new shell::ArrowLimitedSpinBox(1024, tab_Read);
    cache->setObjectName(QStringLiteral("ud_Cache"));
    cache->setRange(0, 9999); // four digits may be typed; the arrows stop at 1024
    cache->setGroupSeparatorShown(false);
    ud_Cache = cache;
    // Edit1 is the spin box's own editor, not a second field, so typing in it and using the arrows
    // change the same text.
    Edit1 = cache->lineEdit();
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaxLength(4);
    cacheRow->addWidget(lbl_Cache);
    cacheRow->addWidget(ud_Cache);
    cacheRow->addStretch(1);
    // Below the retry controls, above the closing stretch.
    readRows->insertLayout(readRows->count() - 1, cacheRow);
    pc_Main->addTab(tab_Read, tr3("v3.1.2", "Read", "Read"));

    // The dialog loads when it is made.
    loadReadPage(main_->Read);
    chk_FullCapacity->setChecked(main_->FullCapacity);
    chk_Lowest->setChecked(main_->LowestSpeed);
    ud_Cache->setValue(int(main_->Buffer));
    // The text is set beside the value because OK reads the cache size from Edit1, not from the
    // spin box.
    Edit1->setText(QString::number(main_->Buffer));
}

void Tfrm_Options::btn_DefaultClick()
{
    ud_Cache->setValue(80);
    Edit1->setText(QStringLiteral("80"));
    readPageDefaults();
    chk_FullCapacity->setChecked(true);
    chk_Lowest->setChecked(false);
}

void Tfrm_Options::btn_OKClick()
{
    // Without a number in the field nothing is saved and the dialog stays open.
    const std::optional<long long> cache = numberOf(Edit1);
    if (!cache)
        return;
    imagecopy::RipwellSettings s;
    s.read = readPageValues();
    s.FullCapacity = chk_FullCapacity->isChecked();
    s.CacheSize = int(*cache);
    s.LowRead = chk_Lowest->isChecked();
    // The save comes before the main window is touched: if it returns false, the dialog stays open
    // and file and window still agree.
    if (!saveKeys([&](shell::IniDocument& ini) { imagecopy::writeRipwellSettings(ini, s); }))
        return;
    main_->Read = s.read;
    main_->FullCapacity = s.FullCapacity;
    // Taken at the next copy.
    main_->Buffer = std::uint32_t(s.CacheSize);
    main_->LowestSpeed = s.LowRead;
    accept();
}

} // namespace pyrovane::ripwell
