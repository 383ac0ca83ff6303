#pragma once

#include <QString>
#include <QStringList>

namespace vondrel {

// Starting the app when the user logs in.
class LoginItem {
public:
    enum class Status { notRegistered, enabled, requiresApproval, notFound };

    // Where an installed copy lives; a copy elsewhere is not re-registered on its own.
    static inline const QStringList installPrefixes{QStringLiteral("/usr/"), QStringLiteral("/opt/")};

    virtual ~LoginItem() = default;
    virtual Status status() const = 0;
    // False with a reason in `error` when it failed.
    virtual bool registerItem(QString* error) = 0;
    virtual bool unregisterItem(QString* error) = 0;

    static QString statusText(Status status);
};

// The XDG autostart entry <autostart>/vondrel.desktop naming this executable.
class AutostartLoginItem final : public LoginItem {
public:
    explicit AutostartLoginItem(QString executablePath, QString autostartDir = {});

    QString entryPath() const;
    Status status() const override;
    bool registerItem(QString* error) override;
    bool unregisterItem(QString* error) override;

    // The Exec value for a program path under the Desktop Entry rules (quoted; quote, backtick,
    // dollar and backslash escaped; % doubled; then key-file escaping). Empty for a path with a
    // control character.
    static QString execValue(const QString& path);
    // The program an Exec value names (the inverse of execValue); empty when unreadable.
    static QString programOfExec(const QString& value);

private:
    QString m_executablePath;
    QString m_autostartDir;
};

} // namespace vondrel
