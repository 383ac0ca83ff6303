#pragma once

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QString>
#include <QTemporaryDir>

namespace vondrel::test {

// A fresh HOME with its own XDG folders and temp folder, set in the environment for the
// object's lifetime. Create it before any service so nothing reaches the real home folder.
class TempHome {
public:
    // VONDREL_TEST_ROOT names an existing folder to use (and keep) instead of a fresh one, so
    // a child process can work over its parent's throw-away HOME.
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString path() const; // the HOME folder
    QString filePath(const QString& relative) const;
    // Writes a file below HOME (parents created) and returns its absolute path.
    QString writeFile(const QString& relative, const QByteArray& content,
                      QFile::Permissions perms = QFile::ReadOwner | QFile::WriteOwner);
    QByteArray readFile(const QString& relative) const;
    // The whole diagnostic log written so far (flushed first).
    QByteArray logText() const;

private:
    QTemporaryDir m_dir;
    QString m_root;
    QHash<QByteArray, std::optional<QByteArray>> m_saved;
};

} // namespace vondrel::test
