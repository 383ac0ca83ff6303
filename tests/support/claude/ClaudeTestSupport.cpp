/*
 * Builds the shell body of a fake `claude` and plants canned `auth status` answers for it.
 * makeFakeClaude hands the script to the FakeTool with the test's login lines spliced in.
 * setFakeStatus writes `status` and `status-exit` into the tool's state folder, the names the
 * script looks for under $FAKE_DIR before its own credential check.
 */
#include "ClaudeTestSupport.h"

#include <QFile>

namespace vondrel::test {

namespace {
// The case matches on "$1 $2", so `claude --version` with no second word arrives as "--version "
// with a trailing space. The status email is the first emailAddress that sed finds in the state
// JSON. A canned status wins and exits with status-exit, or 0 when that file is absent. Any other
// command exits 2.
const char* const kScript = R"SH(
if [ -n "$CLAUDE_CONFIG_DIR" ]; then cfg=$CLAUDE_CONFIG_DIR; state=$CLAUDE_CONFIG_DIR/.claude.json
else cfg=$HOME/.claude; state=$HOME/.claude.json; fi
case "$1 $2" in
  "auth status")
    if [ -f "$FAKE_DIR/status" ]; then cat "$FAKE_DIR/status"; exit "$(cat "$FAKE_DIR/status-exit" 2>/dev/null || echo 0)"; fi
    if [ ! -s "$cfg/.credentials.json" ]; then
      printf '{\n  "loggedIn": false,\n  "authMethod": "none",\n  "apiProvider": "firstParty"\n}\n'; exit 1
    fi
    email=$(sed -n 's/.*"emailAddress": *"\([^"]*\)".*/\1/p' "$state" 2>/dev/null | head -n 1)
    printf '{\n  "loggedIn": true,\n  "authMethod": "claude.ai",\n  "apiProvider": "firstParty",\n  "email": "%s",\n  "subscriptionType": "max"\n}\n' "$email"
    ;;
  "--version ") echo "2.1.346 (Claude Code)" ;;
  "auth login")
%1
    exit 0 ;;
  *) exit 2 ;;
esac
)SH";
} // namespace

void makeFakeClaude(FakeTool& claude, const QString& login)
{
    // arg fills %1, the body of the `auth login` branch; an empty login leaves that branch doing
    // nothing but exit 0.
    claude.setBody(QString::fromUtf8(kScript).arg(login));
}

void setFakeStatus(const FakeTool& claude, const QByteArray& output, int exitCode)
{
    // If the status file cannot be opened nothing is written, and the script keeps using its own
    // check.
    QFile status(claude.stateDir() + QStringLiteral("/status"));
    if (status.open(QIODevice::WriteOnly))
        status.write(output);
    // Written as decimal text, e.g. 1 becomes "1", which the script hands straight to exit.
    QFile code(claude.stateDir() + QStringLiteral("/status-exit"));
    if (code.open(QIODevice::WriteOnly))
        code.write(QByteArray::number(exitCode));
}

} // namespace vondrel::test
