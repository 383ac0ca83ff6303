#pragma once

#include <QLockFile>
#include <QObject>
#include <memory>

class QLocalServer;

namespace vondrel {

// One running copy per user: two would both switch logins. The first holds a lock file and
// a user-only local socket; a later start asks it to show itself and leaves.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static inline const QByteArray showMessage = QByteArrayLiteral("show");

    explicit SingleInstance(QString folder = defaultFolder(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // $XDG_RUNTIME_DIR, else the app's data folder.
    static QString defaultFolder();

    // True: this is the first copy and listens. False: another runs and was asked to show.
    bool acquire();
    QString socketPath() const;

Q_SIGNALS:
    void showRequested();

private:
    void onConnection();

    QString m_folder;
    QLockFile m_lock;
    QLocalServer* m_server = nullptr;
};

} // namespace vondrel
