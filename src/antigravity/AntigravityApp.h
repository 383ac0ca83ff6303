#pragma once

#include "platform/DesktopApps.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <qcoro/qcorotask.h>

namespace vondrel {

// One running instance of the Antigravity desktop app.
struct AntigravityApp {
    qint32 pid = 0;
    QString bundleURL; // the executable it was started from
    bool operator==(const AntigravityApp&) const = default;
};

// The seam through which the service sees, quits and reopens the desktop app.
class AntigravityAppControlling {
public:
    virtual ~AntigravityAppControlling() = default;
    virtual QCoro::Task<QList<AntigravityApp>> runningApps() = 0;
    // Asks each instance to terminate; does not wait.
    virtual QCoro::Task<> quit(QList<AntigravityApp> apps) = 0;
    virtual QCoro::Task<bool> helpersRunning() = 0;
    virtual bool isProcessAlive(qint32 pid) const = 0;
    // Starts the app from where the instance ran, without raising it; an error text on failure.
    virtual QCoro::Task<std::optional<QString>> reopen(AntigravityApp app) = 0;
    virtual bool isInstalled() const = 0;
};

class SystemAntigravityApp : public AntigravityAppControlling {
public:
    // Any process whose command line holds one of these is a helper of the app.
    static const QStringList helperMarkers;
    static DesktopAppSpec defaultSpec();

    SystemAntigravityApp(DesktopApps& apps, DesktopAppSpec spec = defaultSpec(),
                         QString procRoot = QStringLiteral("/proc"));

    QCoro::Task<QList<AntigravityApp>> runningApps() override;
    QCoro::Task<> quit(QList<AntigravityApp> apps) override;
    QCoro::Task<bool> helpersRunning() override;
    bool isProcessAlive(qint32 pid) const override;
    QCoro::Task<std::optional<QString>> reopen(AntigravityApp app) override;
    bool isInstalled() const override;

private:
    DesktopApps& m_apps;
    DesktopAppSpec m_spec;
    QString m_procRoot;
};

} // namespace vondrel
