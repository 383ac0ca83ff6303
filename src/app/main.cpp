#include "core/FileLog.h"
#include "core/L10n.h"
#include "platform/BuildInfo.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

using namespace vondrel;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vondrel"));
    QApplication::setApplicationVersion(QString::fromLatin1(BuildInfo::version));
    QApplication::setQuitOnLastWindowClosed(false);

    UserDefaults defaults(Paths::defaultsFile());
    L10n::setDefaults(&defaults);
    if (defaults.savesSuspended())
        FileLog::error(QStringLiteral("App"), defaults.loadProblem());
    else if (!defaults.loadProblem().isEmpty())
        FileLog::warn(QStringLiteral("App"), defaults.loadProblem());

    QSystemTrayIcon tray(QIcon(QStringLiteral(":/icons/vondrel.svg")));
    tray.setToolTip(QStringLiteral("Vondrel"));
    QMenu menu;
    menu.addAction(L10n::text("Quit Vondrel"), &app, &QCoreApplication::quit);
    tray.setContextMenu(&menu);
    tray.show();

    const int rc = app.exec();
    FileLog::flush();
    return rc;
}
