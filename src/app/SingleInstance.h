#pragma once

#include <QLockFile>
#include <QObject>
#include <QTimer>
#include <memory>
#include <sys/types.h>

class QLocalServer;

namespace vondrel {

// One running copy per settings file: two would both switch logins, and each would take the
// other's stored logins for nobody's. The first holds a lock file beside the settings and a
// user-only local socket there; a later start asks it to show itself and leaves. It also holds
// a lock in `fallback` named after where the settings folder leads, which stands while that
// folder is not there (a volume not mounted yet); once the folder is there, the lock beside it
// is taken, and a copy that finds it taken by another stops saving (takenElsewhere()).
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

public Q_SLOTS:
    // Takes the lock beside the settings once their folder is there, and again when the
    // folder there is another one (a volume mounted over it). Runs on a timer after acquire().
    void recheck();

Q_SIGNALS:
    void showRequested();
    // Another copy holds the lock beside the settings in `folder`: this one must not save.
    void takenElsewhere(const QString& folder);

private:
    struct Held {
        std::unique_ptr<QLockFile> lock;
        dev_t device = 0;
        ino_t inode = 0;
    };

    // Lock and socket file beside the settings, and in the fallback folder.
    QString besideFile(const QString& name) const;
    QString keyedFile(const QString& suffix) const;
    // The lock at `path` (its folder made when it can): held, or why not.
    static std::unique_ptr<QLockFile> tryLock(const QString& path, QLockFile::LockError& error);
    bool takeBeside(QLockFile::LockError& error);
    void listen(QLocalServer*& server, const QString& path);
    static void askToShow(const QString& socketPath);

    QString m_settingsFolder;
    QString m_fallback;
    QString m_key;
    QString m_folder;
    Held m_beside;
    std::unique_ptr<QLockFile> m_keyed;
    QLocalServer* m_server = nullptr;
    QLocalServer* m_keyedServer = nullptr;
    QTimer m_watch;
    bool m_taken = false;
};

} // namespace vondrel
