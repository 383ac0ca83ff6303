#include "state/DesktopDoubtText.h"

#include "core/L10n.h"

namespace vondrel {

QString desktopLeftAloneText(DoubtedDesktop app, const QString& process)
{
    switch (app) {
    case DoubtedDesktop::claude:
        return L10n::text("A process that may be the Claude desktop app is running (%1), but it cannot be "
                          "told apart from other programs started the same way, so it was left as it is "
                          "and no second one was started. Quit the desktop app yourself, then try again.")
            .arg(process);
    case DoubtedDesktop::codex:
        // The login did change: only the app stays on the previous one.
        return L10n::text("Switched Codex account, but a process that may be ChatGPT (Codex) is running "
                          "(%1), and it cannot be told apart from other programs started the same way, so "
                          "it was left as it is and keeps the previous account's login. Quit ChatGPT "
                          "(Codex) yourself, then start it again.")
            .arg(process);
    }
    return process;
}

} // namespace vondrel
