/*
 * Supplies shell fragments that fake `codex login` scripts are built from, plus readers for the
 * notes those fragments leave under $FAKE_DIR. Each fragment writes its findings to fixed file
 * names there (revoked, config-mode, config-link, config). The readers look for the same names in
 * the tool's state folder, so both sides must agree on them.
 */
#include "FakeCodexLogin.h"

#include <QFile>

namespace vondrel::test {

QString codexLoginLogsOut()
{
    // tr removes newlines and spaces first, so the sed pattern also matches pretty-printed JSON. A
    // login with no refresh token is recorded as "unreadable".
    return QStringLiteral(R"SH(if [ -n "${CODEX_HOME:-}" ] && [ ! -d "$CODEX_HOME" ]; then
  echo "Error: CODEX_HOME points to \"$CODEX_HOME\", which is not an existing directory" >&2
  exit 1
fi
codex_home=${CODEX_HOME:-$HOME/.codex}
if [ -f "$codex_home/auth.json" ]; then
  token=$(tr -d '\n ' < "$codex_home/auth.json" | sed -n 's/.*"refresh_token":"\([^"]*\)".*/\1/p')
  echo "${token:-unreadable}" >> "$FAKE_DIR/revoked"
  rm -f "$codex_home/auth.json"
fi
)SH");
}

QString codexLoginReadsConfig()
{
    // Old notes are removed first, so a run that finds no config leaves none behind and
    // seenCodexConfig reports nothing.
    return QStringLiteral(R"SH(codex_config=${CODEX_HOME:-$HOME/.codex}/config.toml
rm -f "$FAKE_DIR/config-mode" "$FAKE_DIR/config-link" "$FAKE_DIR/config"
if [ -e "$codex_config" ]; then
  stat -L -c %a "$codex_config" > "$FAKE_DIR/config-mode"
  [ -L "$codex_config" ] && : > "$FAKE_DIR/config-link"
  cat "$codex_config" > "$FAKE_DIR/config"
  if grep -q '^forced_login_method *= *"api"' "$codex_config"; then
    echo 'ChatGPT login is disabled. Use API key login instead.' >&2
    exit 1
  fi
fi
)SH");
}

std::optional<SeenCodexConfig> seenCodexConfig(const FakeTool& codex)
{
    const QString dir = codex.stateDir();
    QFile mode(dir + QStringLiteral("/config-mode"));
    QFile content(dir + QStringLiteral("/config"));
    // Both the mode note and the content note must exist; if either is missing, no config was
    // seen.
    if (!mode.open(QIODevice::ReadOnly) || !content.open(QIODevice::ReadOnly))
        return std::nullopt;
    return SeenCodexConfig{QString::fromUtf8(mode.readAll()).trimmed(),
                           QFile::exists(dir + QStringLiteral("/config-link")), content.readAll()};
}

QString codexLoginWrites(const QString& loginFile)
{
    QString quoted = loginFile;
    // Each ' becomes '\'' so the path survives inside the single-quoted cat argument, e.g. it's
    // becomes it'\''s.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    // mktemp creates the temporary file with mode 0600, and mv within one folder replaces
    // auth.json in a single rename.
    return QStringLiteral(R"SH(codex_home=${CODEX_HOME:-$HOME/.codex}
mkdir -p "$codex_home"
[ -e "$codex_home/auth.lock" ] || (umask 022 && : > "$codex_home/auth.lock")
[ -e "$codex_home/auth.json.lock" ] || (umask 077 && : > "$codex_home/auth.json.lock")
tmp=$(mktemp "$codex_home/.auth-XXXXXX") && cat '%1' > "$tmp" && mv -f "$tmp" "$codex_home/auth.json"
)SH")
        .arg(quoted);
}

QStringList revokedCodexLogins(const FakeTool& codex)
{
    QFile file(codex.stateDir() + QStringLiteral("/revoked"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // One token per line, appended in run order; empty lines are dropped.
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace vondrel::test
