<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>Vondrel</name>
    <message>
        <source>No stored credentials for %1. Use re-authenticate to fix.</source>
        <translation>Keine gespeicherten Zugangsdaten für %1. Zum Beheben erneut authentifizieren.</translation>
    </message>
    <message>
        <source>Credential storage is temporarily unavailable. Try again shortly.</source>
        <translation>Der Zugangsdatenspeicher ist vorübergehend nicht verfügbar. Versuch es gleich noch einmal.</translation>
    </message>
    <message>
        <source>Switched to %1, but the Claude CLI is authenticating via %2 instead of the stored login, so it will not use this account.</source>
        <translation>Zu %1 gewechselt, aber die Claude CLI authentifiziert sich über %2 statt über die gespeicherte Anmeldung und wird dieses Konto daher nicht verwenden.</translation>
    </message>
    <message>
        <source>Claude desktop app is not installed.</source>
        <translation>Die Claude-Desktop-App ist nicht installiert.</translation>
    </message>
    <message>
        <source>The Claude desktop app did not quit in time and still uses its previous login.</source>
        <translation>Die Claude-Desktop-App wurde nicht rechtzeitig beendet und verwendet weiterhin die vorherige Anmeldung.</translation>
    </message>
    <message>
        <source>The Claude desktop app was quit but could not be reopened: %1</source>
        <translation>Die Claude-Desktop-App wurde beendet, konnte aber nicht erneut geöffnet werden: %1</translation>
    </message>
    <message>
        <source>The Claude desktop app could not be started: %1</source>
        <translation>Die Claude-Desktop-App konnte nicht gestartet werden: %1</translation>
    </message>
    <message>
        <source>Claude CLI is authenticating via %1 instead of a stored %2 login, so it reports no account. Unset ANTHROPIC_AUTH_TOKEN / CLAUDE_CODE_OAUTH_TOKEN / ANTHROPIC_PROFILE and remove any apiKeyHelper, then try again.</source>
        <translation>Die Claude CLI authentifiziert sich über %1 statt über eine gespeicherte %2-Anmeldung und meldet daher kein Konto. Heb ANTHROPIC_AUTH_TOKEN / CLAUDE_CODE_OAUTH_TOKEN / ANTHROPIC_PROFILE auf, entferne einen etwaigen apiKeyHelper und versuch es erneut.</translation>
    </message>
    <message>
        <source>Claude CLI not found</source>
        <translation>Claude CLI nicht gefunden</translation>
    </message>
    <message>
        <source>Login did not complete</source>
        <translation>Die Anmeldung wurde nicht abgeschlossen</translation>
    </message>
    <message>
        <source>Account already exists - credentials refreshed</source>
        <translation>Konto existiert bereits – Zugangsdaten aktualisiert</translation>
    </message>
    <message>
        <source>Could not capture credentials</source>
        <translation>Zugangsdaten konnten nicht übernommen werden</translation>
    </message>
    <message>
        <source>Not logged in to Claude. Run 'claude auth login' first.</source>
        <translation>Nicht bei Claude angemeldet. Führe zuerst „claude auth login“ aus.</translation>
    </message>
    <message>
        <source>Account already exists</source>
        <translation>Konto existiert bereits</translation>
    </message>
    <message>
        <source>Could not capture auth token from keyring</source>
        <translation>Das Anmeldetoken konnte nicht aus dem Schlüsselbund übernommen werden</translation>
    </message>
    <message>
        <source>Could not capture auth token from keyring: this login is already stored for another account.</source>
        <translation>Das Anmeldetoken konnte nicht aus dem Schlüsselbund übernommen werden: Diese Anmeldung ist bereits für ein anderes Konto gespeichert.</translation>
    </message>
    <message>
        <source>The Claude Code login changed while it was being read; nothing was added.</source>
        <translation>Die Claude-Code-Anmeldung hat sich beim Lesen geändert; es wurde nichts hinzugefügt.</translation>
    </message>
    <message>
        <source>Logged in as %1, but expected %2. Credentials not updated.</source>
        <translation>Angemeldet als %1, erwartet wurde aber %2. Zugangsdaten nicht aktualisiert.</translation>
    </message>
    <message>
        <source>The stored login of %1 could not be deleted yet; Vondrel will try again.</source>
        <translation>Die gespeicherte Anmeldung von %1 konnte noch nicht gelöscht werden; Vondrel versucht es erneut.</translation>
    </message>
    <message>
        <source>The stored login of %1 stays: other settings still hold it. It is deleted once they remove it too.</source>
        <translation>Die gespeicherte Anmeldung von %1 bleibt: andere Einstellungen enthalten sie noch. Sie wird gelöscht, sobald auch diese sie entfernen.</translation>
    </message>
    <message>
        <source>The stored login of %1 stays: the settings in %2 still hold it. It is deleted once they remove it too.</source>
        <translation>Die gespeicherte Anmeldung von %1 bleibt: die Einstellungen in %2 enthalten sie noch. Sie wird gelöscht, sobald auch diese sie entfernen.</translation>
    </message>
    <message>
        <source>Claude Code is logged in as %1, which is not stored. Add it first (Add current login) so switching does not discard it.</source>
        <translation>Claude Code ist als %1 angemeldet; diese Anmeldung ist nicht gespeichert. Füge sie zuerst hinzu (Aktuelle Anmeldung hinzufügen), damit sie beim Wechseln nicht verloren geht.</translation>
    </message>
    <message>
        <source>Claude Code is logged in as %1, whose login could not be saved to its stored account, so nothing was switched. Try again shortly.</source>
        <translation>Claude Code ist als %1 angemeldet; diese Anmeldung konnte nicht in ihrem gespeicherten Konto gesichert werden, daher wurde nicht gewechselt. Versuche es gleich noch einmal.</translation>
    </message>
</context>
</TS>
