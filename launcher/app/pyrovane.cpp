#include "launcher/frm_main.h"
#include "platform/app_paths.h"
#include "platform/launcher_socket.h"
#include "shell/tool_application.h"

int main(int argc, char** argv)
{
    pyrovane::shell::ToolApplication app(argc, argv, QStringLiteral("Pyrovane"));

    // One launcher per user: a start while one runs brings that one forward
    // (when it is visible) and ends here.
    pyrovane::platform::LauncherServer server;
    if (server.claim() == pyrovane::platform::LauncherServer::Claim::AnotherRuns)
        return 0;

    pyrovane::launcher::Tfrm_Main window(QString::fromStdString(pyrovane::platform::programFolder().string()));
    server.setVisibilityQuery([&window] { return window.shownOnce(); });
    QObject::connect(&server, &pyrovane::platform::LauncherServer::showRequested, &window,
                     &pyrovane::launcher::Tfrm_Main::bringToFront);
    QObject::connect(&server, &pyrovane::platform::LauncherServer::raiseRequested, &window,
                     &pyrovane::launcher::Tfrm_Main::bringToFront);
    window.show();
    return app.exec();
}
