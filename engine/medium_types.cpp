#include "engine/burn_engine.h"

namespace pyrovane::engine {

namespace {
constexpr uint32_t kErasable = (1u << 3) | (1u << 7) | (1u << 8) | (1u << 9) | (1u << 10) | (1u << 16) | (1u << 19);
constexpr uint32_t kOverwritable = kErasable & ~(1u << 3);
constexpr uint32_t kAppendable = (1u << 2) | (1u << 3) | (1u << 5) | (1u << 6) | (1u << 11) | (1u << 15) | (1u << 17) |
                                 (1u << 18) | (1u << 21);

bool inGroup(uint32_t group, int code)
{
    return code >= 0 && code < 32 && (group & (1u << code)) != 0;
}
} // namespace

bool isErasableType(int code) { return inGroup(kErasable, code); }
bool isOverwritableType(int code) { return inGroup(kOverwritable, code); }
bool isAppendableType(int code) { return inGroup(kAppendable, code); }

QString mediumTypeName(TMediumTypeCode code)
{
    switch (code) {
    case mtcUnknown: return {};
    case mtcCD_ROM: return QStringLiteral("CD-ROM");
    case mtcCD_R: return QStringLiteral("CD-R");
    case mtcCD_RW: return QStringLiteral("CD-RW");
    case mtcDVD_ROM: return QStringLiteral("DVD-ROM");
    case mtcDVD_R: return QStringLiteral("DVD-R");
    case mtcDVD_RAM: return QStringLiteral("DVD-RAM");
    case mtcDVD_RW_RO: return QStringLiteral("DVD-RW (restricted overwrite)");
    case mtcDVD_RW: return QStringLiteral("DVD-RW");
    case mtcDVD_RW_SR: return QStringLiteral("DVD-RW (sequential)");
    case mtcDVD_PLUS_RW: return QStringLiteral("DVD+RW");
    case mtcDVD_PLUS_R: return QStringLiteral("DVD+R");
    case mtcDD_CD_ROM: return QStringLiteral("DDCD-ROM");
    case mtcDD_CD_R: return QStringLiteral("DDCD-R");
    case mtcDD_CD_RW: return QStringLiteral("DDCD-RW");
    case mtcDVD_RDL_Plus: return QStringLiteral("DVD+R DL");
    case mtcDVD_RWDL_Plus: return QStringLiteral("DVD+RW DL");
    case mtcDVD_MRDL: return QStringLiteral("DVD-R DL");
    case mtcBluray_R: return QStringLiteral("BD-R");
    case mtcBluray_RE: return QStringLiteral("BD-RE");
    case mtcBluray_ROM: return QStringLiteral("BD-ROM");
    case mtcBluray_R_RRM: return QStringLiteral("BD-R (random recording)");
    case mtcHD_DVD_R: return QStringLiteral("HD DVD-R");
    case mtcHD_DVD_RW: return QStringLiteral("HD DVD-RW");
    case mtcHD_DVD_ROM: return QStringLiteral("HD DVD-ROM");
    case mtcHD_DVD_RAM: return QStringLiteral("HD DVD-RAM");
    case mtcHD_DVD_R_DL: return QStringLiteral("HD DVD-R DL");
    case mtcHD_DVD_RW_DL: return QStringLiteral("HD DVD-RW DL");
    }
    return {};
}

} // namespace pyrovane::engine
