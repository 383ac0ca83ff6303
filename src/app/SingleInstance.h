#pragma once

#include <QLockFile>
#include <QObject>
#include <memory>

class QLocalServer;

namespace vondrel {

// One running copy per settings file: two would both switch logins, and each would take the
// other's stored logins for nobody's. The first holds a lock file beside the settings and a
// user-only local socket there; a later start asks it to show itself and leaves. Where no lock
// can be made beside the settings (the folder is not there), it is taken in `fallback`.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static inline const QByteArray showMessage = QByteArrayLiteral("show");

    explicit SingleInstance(QString folder = defaultFolder(), QString fallback = fallbackFolder(),
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    // The folder of the settings file.
    static QString defaultFolder();
    // $XDG_RUNTIME_DIR, else the app's data folder.
    static QString fallbackFolder();

    // True: this is the first copy and listens. False: another runs and was asked to show.
    bool acquire();
    QString socketPath() const;
    // Where the lock is held (or was asked for).
    QString folder() const { return m_folder; }

Q_SIGNALS:
    void showRequested();

private:
    void onConnection();

    bool lockIn(const QString& folder);

    QString m_folder;
    QString m_fallback;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};

} // namespace vondrel
