#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace vondrel::test {

// While held, every save of the defaults document fails as on a full disk, and the file keeps
// what it held: it is moved into a folder behind a link, and the folder is taken away.
// restore() puts the folder back; the link then leads to the file as it was.
class FailingSaves {
public:
    explicit FailingSaves(const QString& defaultsPath)
        : m_path(defaultsPath), m_folder(QFileInfo(defaultsPath).absolutePath() + QStringLiteral("/held")),
          m_away(m_folder + QStringLiteral(".away"))
    {
        m_ok = QDir().mkpath(m_folder) &&
               QFile::rename(m_path, m_folder + QStringLiteral("/defaults.json")) &&
               QFile::link(m_folder + QStringLiteral("/defaults.json"), m_path) &&
               QDir().rename(m_folder, m_away);
    }
    bool ok() const { return m_ok; }
    bool restore() { return QDir().rename(m_away, m_folder); }

private:
    QString m_path, m_folder, m_away;
    bool m_ok = false;
};

} // namespace vondrel::test
