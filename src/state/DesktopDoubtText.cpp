/*
 * Builds the localized banner texts for a desktop app that may be running but cannot be confirmed.
 * Each function switches on its enum and fills `%1` with the argument. `desktopUnseenText` and
 * `desktopOpenedBesideUnseenText` insert `unseenStartText`'s clause after "since", so that clause
 * must read on from there.
 */
#include "state/DesktopDoubtText.h"

#include "core/L10n.h"

namespace vondrel {

QString desktopLeftAloneText(DoubtedDesktop app, const QString& process)
{
    switch (app) {
    case DoubtedDesktop::claude:
        // Told after a switch that changed the login as well as after "Open … as": what to do
        // about the app, never to switch again.
        return L10n::text("Quit the Claude desktop app yourself, then open it with \"Open Claude desktop as "
                          "this account\": a process that may be it is running (%1), but it cannot be told "
                          "apart from other programs started the same way, so it was left as it is and no "
                          "second one was started.")
            .arg(process);
    case DoubtedDesktop::codex:
        // The login did change: only the app stays on the previous one.
        return L10n::text("Quit ChatGPT (Codex) yourself, then start it again: the Codex account was "
                          "switched, but a process that may be ChatGPT (Codex) is running (%1) and keeps the "
                          "previous account's login, as it cannot be told apart from other programs started "
                          "the same way and was left as it is.")
            .arg(process);
    }
    // Reached only for a value outside the named cases; the bare process text is returned, not
    // localized.
    return process;
}

// Example: a form "X" with `Why::sandbox` gives "X runs it in a sandbox", with no capital and no
// full stop, ready to follow "since".
QString unseenStartText(const DesktopApps::UnseenStart& unseen)
{
    using Why = DesktopApps::UnseenStart::Why;
    switch (unseen.why) {
    case Why::handOver:
        return L10n::text("%1 does not say for sure which program it starts").arg(unseen.form);
    case Why::sandbox:
        return L10n::text("%1 runs it in a sandbox").arg(unseen.form);
    case Why::image:
        return L10n::text("%1 is a self-mounting image").arg(unseen.form);
    }
    // Same fallback: an unnamed reason yields just the form.
    return unseen.form;
}

QString desktopUnseenText(DoubtedDesktop app, const DesktopApps::UnseenStart& unseen)
{
    switch (app) {
    case DoubtedDesktop::claude:
        return L10n::text("Quit the Claude desktop app if it is open, then open it with \"Open Claude "
                          "desktop as this account\": it may still be on the previous account, as it cannot "
                          "be seen running when started another way, since %1.")
            .arg(unseenStartText(unseen));
    case DoubtedDesktop::codex:
        return L10n::text("Quit ChatGPT (Codex) if it is open, then start it again: the Codex account was "
                          "switched, but ChatGPT (Codex) may still be on the previous account, as it cannot "
                          "be seen running, since %1.")
            .arg(unseenStartText(unseen));
    }
    // For an unnamed app, only the clause is returned, without any advice.
    return unseenStartText(unseen);
}

// Claude only: there is no app parameter, as only "Open … as" opens an app beside one that may be
// running unseen.
QString desktopOpenedBesideUnseenText(const DesktopApps::UnseenStart& unseen)
{
    return L10n::text("If the Claude desktop app was already open, quit that one: it was opened again on the "
                      "account's folder, and the earlier one keeps its previous account and cannot be seen "
                      "running, since %1.")
        .arg(unseenStartText(unseen));
}

} // namespace vondrel
