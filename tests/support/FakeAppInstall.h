#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace vondrel::test {

// A copy of the stand-in desktop app at a path of the test's choosing. Instances are started
// detached, like the app itself starts them, and every instance still running from the
// copy is killed when the object goes.
class FakeAppInstall {
public:
    explicit FakeAppInstall(const QString& path);
    ~FakeAppInstall();
    FakeAppInstall(const FakeAppInstall&) = delete;
    FakeAppInstall& operator=(const FakeAppInstall&) = delete;

    QString path() const { return m_path; }
    // The new instance's pid, 0 when it could not be started. With `ignoreTerm` it will not quit.
    qint64 start(const QStringList& arguments = {}, bool ignoreTerm = false);
    // Live (not zombie) instances running from the copy, oldest pid first.
    QList<qint64> running() const;
    void killAll();

private:
    QString m_path;
};

} // namespace vondrel::test
