#pragma once

#include <QCoroTask>
#include <QString>
#include <QThreadPool>

namespace vondrel {

class KeychainService;

// What a killed process left behind is settled before anything of this one writes: its
// temporary files go, and each tool's switch it cut short is finished or undone.
class CrashRecovery {
public:
    // `widgetFolder`: where the widget snapshot is written. `jobs` runs the keyring work and
    // must be waited for before the keychain service goes.
    CrashRecovery(KeychainService& keychain, QString widgetFolder, QThreadPool& jobs);

    QCoro::Task<void> run() const;

private:
    KeychainService& m_keychain;
    QString m_widgetFolder;
    QThreadPool& m_jobs;
};

} // namespace vondrel
