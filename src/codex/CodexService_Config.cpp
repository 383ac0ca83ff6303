// Where the Codex tool keeps its login: read from its own configuration file.

#include "base/FileLog.h"
#include "base/LogCategories.h"
#include "codex/CodexService.h"
#include "platform/BoundedFile.h"

#include <sstream>
#include <toml++/toml.h>

namespace vondrel {

std::optional<QString> CodexService::credentialsStoreSetting()
{
    const QString path = codexHome() + QStringLiteral("/config.toml");
    const BoundedFile::Result file = BoundedFile::read(path, BoundedFile::Limit::config);
    if (file.missing())
        return std::nullopt;
    if (!file.ok()) {
        FileLog::error(logcat::kCodexService,
                       QStringLiteral("[config] %1; assuming the login is in auth.json").arg(file.error));
        return std::nullopt;
    }
    const QByteArray& bytes = file.bytes;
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

bool CodexService::keepsLoginInAuthFile()
{
    const std::optional<QString> setting = credentialsStoreSetting();
    return !setting || *setting == QStringLiteral("file");
}

void CodexService::requireAuthFileStore()
{
    if (keepsLoginInAuthFile())
        return;
    FileLog::error(logcat::kCodexService,
                   QStringLiteral("[config] cli_auth_credentials_store is ") +
                       credentialsStoreSetting().value_or(QString()) +
                       QStringLiteral("; the login is not in auth.json, nothing written"));
    throw CodexServiceError::keyringStore();
}

} // namespace vondrel
