<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>Vondrel</name>
    <message>
        <source>Binary path</source>
        <translation>Pfad der ausführbaren Datei</translation>
    </message>
    <message>
        <source>Binary</source>
        <translation>Programm</translation>
    </message>
    <message>
        <source>Auto-detect</source>
        <translation>Automatisch erkennen</translation>
    </message>
    <message>
        <source>%1 — %2</source>
        <translation>%1 — %2</translation>
    </message>
    <message>
        <source>Custom path…</source>
        <translation>Eigener Pfad…</translation>
    </message>
    <message>
        <source>/absolute/path/to/claude</source>
        <translation>/absoluter/pfad/zu/claude</translation>
    </message>
    <message>
        <source>Press Return to apply.</source>
        <translation>Zum Übernehmen Eingabetaste drücken.</translation>
    </message>
    <message>
        <source>Currently using: %1</source>
        <translation>Derzeit verwendet: %1</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Installed</source>
        <translation>Installiert</translation>
    </message>
    <message>
        <source>Latest</source>
        <translation>Neueste</translation>
    </message>
    <message>
        <source>Update available</source>
        <translation>Update verfügbar</translation>
    </message>
    <message>
        <source>Refreshing…</source>
        <translation>Wird aktualisiert…</translation>
    </message>
    <message>
        <source>Refresh detected paths &amp; versions</source>
        <translation>Erkannte Pfade &amp; Versionen aktualisieren</translation>
    </message>
    <message>
        <source>Move the Claude desktop app to the account when switching</source>
        <translation>Claude-Desktop-App beim Wechsel auf das Konto umstellen</translation>
    </message>
    <message>
        <source>If the desktop app is open it is quit and reopened on the account's own login folder. If it does not quit within 15 seconds it is left alone.</source>
        <translation>Ist die Desktop-App geöffnet, wird sie beendet und im Anmeldeordner des Kontos neu geöffnet. Beendet sie sich nicht innerhalb von 15 Sekunden, bleibt sie unberührt.</translation>
    </message>
    <message>
        <source>Desktop login folder per account</source>
        <translation>Desktop-Anmeldeordner je Konto</translation>
    </message>
    <message>
        <source>Automatic (new folder on first switch)</source>
        <translation>Automatisch (neuer Ordner beim ersten Wechsel)</translation>
    </message>
    <message>
        <source>New folder (%1)</source>
        <translation>Neuer Ordner (%1)</translation>
    </message>
    <message>
        <source>Don't manage</source>
        <translation>Nicht verwalten</translation>
    </message>
    <message>
        <source>The first launch on a new folder shows the Claude desktop login once.</source>
        <translation>Der erste Start in einem neuen Ordner zeigt einmal die Claude-Desktop-Anmeldung.</translation>
    </message>
    <message>
        <source>Launching Claude from the application menu or a dock always opens the default folder (Claude). Extensions and settings are kept per folder.</source>
        <translation>Ein Start von Claude aus dem Anwendungsmenü oder einem Dock öffnet immer den Standardordner (Claude). Erweiterungen und Einstellungen gelten je Ordner.</translation>
    </message>
    <message>
        <source>Codex CLI</source>
        <translation>Codex CLI</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Codex home</source>
        <translation>Codex-Ordner</translation>
    </message>
    <message>
        <source>Not found</source>
        <translation>Nicht gefunden</translation>
    </message>
    <message>
        <source>Install the Codex CLI (for example `npm i -g @openai/codex`) to add Codex accounts.</source>
        <translation>Installiere die Codex CLI (zum Beispiel `npm i -g @openai/codex`), um Codex-Konten hinzuzufügen.</translation>
    </message>
    <message>
        <source>Accounts</source>
        <translation>Konten</translation>
    </message>
    <message>
        <source>No Codex accounts yet. Log in a new account, or import the one the Codex CLI is already using.</source>
        <translation>Noch keine Codex-Konten. Melde ein neues Konto an oder importiere das, das die Codex CLI bereits verwendet.</translation>
    </message>
    <message>
        <source>Log in new account</source>
        <translation>Neues Konto anmelden</translation>
    </message>
    <message>
        <source>Import current Codex login</source>
        <translation>Aktuelle Codex-Anmeldung importieren</translation>
    </message>
    <message>
        <source>Waiting for browser login…</source>
        <translation>Warte auf Anmeldung im Browser…</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Switching accounts rewrites ~/.codex/auth.json. Running Codex sessions keep the previous account until they are restarted.</source>
        <translation>Ein Kontowechsel schreibt ~/.codex/auth.json neu. Laufende Codex-Sitzungen behalten das vorherige Konto, bis sie neu gestartet werden.</translation>
    </message>
    <message>
        <source>%1 Codex session(s) running now</source>
        <translation>%1 Codex-Sitzung(en) laufen gerade</translation>
    </message>
    <message>
        <source>App-server</source>
        <translation>App-Server</translation>
    </message>
    <message>
        <source>Running</source>
        <translation>Läuft</translation>
    </message>
    <message>
        <source>Not running</source>
        <translation>Läuft nicht</translation>
    </message>
    <message>
        <source>Restart Codex background apps when switching (app-server and ChatGPT/Codex desktop app)</source>
        <translation>Codex-Hintergrund-Apps beim Wechsel neu starten (App-Server und ChatGPT/Codex-Desktop-App)</translation>
    </message>
    <message>
        <source>They keep the login in memory and would write the previous account back to auth.json. Restarting interrupts running Codex tasks.</source>
        <translation>Sie halten die Anmeldung im Speicher und würden das vorherige Konto in auth.json zurückschreiben. Ein Neustart unterbricht laufende Codex-Aufgaben.</translation>
    </message>
    <message>
        <source>Remove Codex account?</source>
        <translation>Codex-Konto entfernen?</translation>
    </message>
    <message>
        <source>Remove Antigravity account?</source>
        <translation>Antigravity-Konto entfernen?</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Remove account</source>
        <translation>Konto entfernen</translation>
    </message>
    <message>
        <source>Live</source>
        <translation>Aktiv</translation>
    </message>
    <message>
        <source>· %1</source>
        <translation>· %1</translation>
    </message>
    <message>
        <source>Antigravity</source>
        <translation>Antigravity</translation>
    </message>
    <message>
        <source>CLI (agy)</source>
        <translation>CLI (agy)</translation>
    </message>
    <message>
        <source>App</source>
        <translation>App</translation>
    </message>
    <message>
        <source>Install the Antigravity CLI (agy) to log in new accounts from Vondrel and to read usage. Switching works with the app alone.</source>
        <translation>Installiere die Antigravity CLI (agy), um neue Konten aus Vondrel anzumelden und die Nutzung zu lesen. Der Wechsel funktioniert auch nur mit der App.</translation>
    </message>
    <message>
        <source>No Antigravity accounts yet. Import the account Antigravity is already using, or log in a new one.</source>
        <translation>Noch keine Antigravity-Konten. Importiere das Konto, das Antigravity bereits verwendet, oder melde ein neues an.</translation>
    </message>
    <message>
        <source>Import current Antigravity login</source>
        <translation>Aktuelle Antigravity-Anmeldung importieren</translation>
    </message>
    <message>
        <source>Waiting for sign-in in the terminal...</source>
        <translation>Warte auf Anmeldung im Terminal...</translation>
    </message>
    <message>
        <source>Logging in a new account signs Antigravity out (the current login is kept in Vondrel) and opens agy in a terminal: sign in there or in the Antigravity app, and Vondrel adds the account.</source>
        <translation>Beim Anmelden eines neuen Kontos wird Antigravity abgemeldet (die aktuelle Anmeldung bleibt in Vondrel) und agy in einem Terminal geöffnet: Melde dich dort oder in der Antigravity-App an, und Vondrel fügt das Konto hinzu.</translation>
    </message>
    <message>
        <source>Switching accounts rewrites the Antigravity login in the keyring. Running agy sessions keep the previous account until they are restarted.</source>
        <translation>Ein Kontowechsel schreibt die Antigravity-Anmeldung im Schlüsselbund neu. Laufende agy-Sitzungen behalten das vorherige Konto, bis sie neu gestartet werden.</translation>
    </message>
    <message>
        <source>%1 agy session(s) running now</source>
        <translation>%1 agy-Sitzung(en) laufen gerade</translation>
    </message>
    <message>
        <source>Quit and reopen the Antigravity app when switching</source>
        <translation>Antigravity-App beim Wechsel beenden und neu öffnen</translation>
    </message>
    <message>
        <source>The app keeps the login in memory and would write the previous account back. Quitting it interrupts running agents.</source>
        <translation>Die App hält die Anmeldung im Speicher und würde das vorherige Konto zurückschreiben. Das Beenden unterbricht laufende Agenten.</translation>
    </message>
</context>
</TS>
