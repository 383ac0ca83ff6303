#include "FakeCodexLogin.h"

#include <QFile>

namespace vondrel::test {

QString codexLoginLogsOut()
{
    return QStringLiteral(R"SH(codex_home=${CODEX_HOME:-$HOME/.codex}
if [ -f "$codex_home/auth.json" ]; then
  token=$(tr -d '\n ' < "$codex_home/auth.json" | sed -n 's/.*"refresh_token":"\([^"]*\)".*/\1/p')
  echo "${token:-unreadable}" >> "$FAKE_DIR/revoked"
  rm -f "$codex_home/auth.json"
fi
)SH");
}

QString codexLoginWrites(const QString& loginFile)
{
    QString quoted = loginFile;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QStringLiteral("mkdir -p \"${CODEX_HOME:-$HOME/.codex}\"\ncp '%1' "
                          "\"${CODEX_HOME:-$HOME/.codex}/auth.json\"\n")
        .arg(quoted);
}

QStringList revokedCodexLogins(const FakeTool& codex)
{
    QFile file(codex.stateDir() + QStringLiteral("/revoked"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace vondrel::test
