#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>
#include <qcoro/qcorotask.h>

namespace vondrel::CodexProcesses {

// A command line holding one of these runs the copy of the tool that the desktop app
// carries: inside the app bundle on macOS, in the Electron "resources" folder on Linux.
extern const QStringList embeddedServerMarkers;
bool isEmbeddedTool(const QString& commandLine);

// Interactive codex sessions in a "pid=,tty=,command=" listing: a codex executable with a
// terminal, not the app-server, not the desktop app's copy, not this application.
int countSessions(const QString& listing, qint64 ownPid);
// Whether a "command=" listing shows the desktop app's embedded app-server.
bool hasEmbeddedServer(const QString& listing);
// The "pid" number of the daemon's pid file; nothing unless it is above 1.
std::optional<qint32> pidFromPidFile(const QByteArray& content);

// Reads the process listing below `procRoot` on the thread pool and counts the sessions; a
// listing that fails counts none.
QCoro::Task<int> runningSessionCount(QString procRoot);
// The daemon named by "app-server-daemon/daemon.pid" below `codexHome`, when it runs and
// its command line still contains "app-server" (the pid may have been reused).
std::optional<qint32> appServerDaemonPid(const QString& codexHome);

} // namespace vondrel::CodexProcesses
