// Where the Codex tool keeps its login: read from its own configuration file.

#include "base/FileLog.h"
#include "base/LogCategories.h"
#include "codex/CodexService.h"
#include "platform/BoundedFile.h"

#include <sstream>
#include <toml++/toml.h>

namespace vondrel {

namespace {

QString configPath()
{
    return CodexService::codexHome() + QStringLiteral("/config.toml");
}

// `cli_auth_credentials_store` in the bytes of a config.toml that was read.
std::optional<QString> settingIn(const QByteArray& bytes)
{
    try {
        const toml::table config = toml::parse(std::string_view(bytes.constData(), size_t(bytes.size())));
        const toml::node* node = config.get("cli_auth_credentials_store");
        if (!node)
            return std::nullopt;
        if (const auto text = node->value<std::string>())
            return QString::fromStdString(*text);
        std::ostringstream out;
        node->visit([&out](const auto& value) { out << value; });
        return QString::fromStdString(out.str());
    } catch (const toml::parse_error& e) {
        FileLog::warn(logcat::kCodexService,
                      QStringLiteral("[config] config.toml does not parse (%1); assuming the login "
                                     "is in auth.json")
                          .arg(QString::fromUtf8(e.description().data(), qsizetype(e.description().size()))));
        return std::nullopt;
    }
}

void refuseUnlessInAuthFile(const std::optional<QString>& setting)
{
    if (!setting || *setting == QStringLiteral("file"))
        return;
    FileLog::error(logcat::kCodexService,
                   QStringLiteral("[config] cli_auth_credentials_store is ") + *setting +
                       QStringLiteral("; the login is not in auth.json, nothing written"));
    throw CodexServiceError::keyringStore();
}

} // namespace

std::optional<QString> CodexService::credentialsStoreSetting()
{
    const BoundedFile::Result file = BoundedFile::read(configPath(), BoundedFile::Limit::config);
    if (file.missing())
        return std::nullopt;
    if (!file.ok()) {
        FileLog::error(logcat::kCodexService,
                       QStringLiteral("[config] %1; assuming the login is in auth.json").arg(file.error));
        return std::nullopt;
    }
    return settingIn(file.bytes);
}

bool CodexService::keepsLoginInAuthFile()
{
    const std::optional<QString> setting = credentialsStoreSetting();
    return !setting || *setting == QStringLiteral("file");
}

void CodexService::requireAuthFileStore()
{
    refuseUnlessInAuthFile(credentialsStoreSetting());
}

std::optional<QByteArray> CodexService::configForSignIn()
{
    const BoundedFile::Result file = BoundedFile::read(configPath(), BoundedFile::Limit::config);
    if (file.missing())
        return std::nullopt;
    // The tool itself stops on a configuration it cannot read; signing in without it would
    // drop the user's restrictions (a forced workspace or login method).
    if (!file.ok()) {
        FileLog::error(logcat::kCodexService, QStringLiteral("[login] ") + file.error);
        throw CodexServiceError::loginFailed(file.error);
    }
    // The bytes checked are the bytes the sign-in gets.
    refuseUnlessInAuthFile(settingIn(file.bytes));
    return file.bytes;
}

} // namespace vondrel
