#include "search/FileManagers.h"

namespace FileManagers {

const QStringList &known()
{
    static const QStringList ids = {
        QStringLiteral("com.jinghaoshe.qspace.pro"), QStringLiteral("com.jinghaoshe.qspace"),
        QStringLiteral("com.cocoatech.PathFinder"),  QStringLiteral("com.binarynights.ForkLift"),
        QStringLiteral("com.binarynights.ForkLift-3"), QStringLiteral("com.binarynights.forklift4"),
        QStringLiteral("com.eltima.cmd1"),           QStringLiteral("com.eltima.cmd1.pro"),
        QStringLiteral("org.yanex.marta"),           QStringLiteral("info.filesmanager.Files"),
        QStringLiteral("com.mucommander.app"),       QStringLiteral("com.TrankSoftware.CRAX-Commander"),
        QStringLiteral("io.fman.fman"),
    };
    return ids;
}

} // namespace FileManagers
