#pragma once

#include "FakeTool.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace vondrel::test {

// Shell lines a fake `codex login` starts with, doing what the real one (0.177.3) does before
// its browser flow: a CODEX_HOME that names no folder fails it; the login in $CODEX_HOME
// (default ~/.codex) is logged out, its refresh token recorded as revoked in
// $FAKE_DIR/revoked, and auth.json deleted.
QString codexLoginLogsOut();
// Shell lines a fake `codex login` runs first, reading $CODEX_HOME/config.toml as the real
// one does: what it found is noted in $FAKE_DIR (see seenCodexConfig), and under
// `forced_login_method = "api"` it refuses the browser sign-in with the real tool's line.
QString codexLoginReadsConfig();
// What the last fake `codex login` found at $CODEX_HOME/config.toml: nothing when there was
// no file, else its mode ("600"), whether it was a link, and its content.
struct SeenCodexConfig {
    QString mode;
    bool link = false;
    QByteArray content;
};
std::optional<SeenCodexConfig> seenCodexConfig(const FakeTool& codex);
// Shell lines that write the file `loginFile` as the new login in $CODEX_HOME as the real one
// does: its lock files auth.lock (0644) and auth.json.lock (0600) made and left there, the
// login written to a 0600 temporary file in the same folder and renamed over auth.json.
QString codexLoginWrites(const QString& loginFile);
// The refresh tokens of the logins a fake `codex login` revoked, oldest first.
QStringList revokedCodexLogins(const FakeTool& codex);

} // namespace vondrel::test
