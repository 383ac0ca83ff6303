<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>Vondrel</name>
    <message>
        <source>Waiting for usage data...</source>
        <translation>Warten auf Nutzungsdaten...</translation>
    </message>
    <message>
        <source>Re-login</source>
        <translation>Neu anmelden</translation>
    </message>
    <message>
        <source>Weekly limit for %1</source>
        <translation>Wochenlimit für %1</translation>
    </message>
    <message>
        <source>Open Codex settings</source>
        <translation>Codex-Einstellungen öffnen</translation>
    </message>
    <message>
        <source>Open Antigravity settings</source>
        <translation>Antigravity-Einstellungen öffnen</translation>
    </message>
    <message>
        <source>1 Codex session running — restart it to use the switched account</source>
        <translation>1 Codex-Sitzung läuft — starte sie neu, um das gewechselte Konto zu verwenden</translation>
    </message>
    <message>
        <source>%1 Codex sessions running — restart them to use the switched account</source>
        <translation>%1 Codex-Sitzungen laufen — starte sie neu, um das gewechselte Konto zu verwenden</translation>
    </message>
    <message>
        <source>Codex app-server or ChatGPT (Codex) running — they keep the previous account until restarted</source>
        <translation>Codex-App-Server oder ChatGPT (Codex) läuft — sie behalten das vorige Konto bis zum Neustart</translation>
    </message>
    <message>
        <source>Usage is read only for the live account; this is the last reading.</source>
        <translation>Die Nutzung wird nur für das aktive Konto gelesen; dies ist der letzte Stand.</translation>
    </message>
    <message>
        <source>1 agy session running — restart it to use the switched account</source>
        <translation>1 agy-Sitzung läuft — starte sie neu, um das gewechselte Konto zu verwenden</translation>
    </message>
    <message>
        <source>%1 agy sessions running — restart them to use the switched account</source>
        <translation>%1 agy-Sitzungen laufen — starte sie neu, um das gewechselte Konto zu verwenden</translation>
    </message>
    <message>
        <source>Antigravity is running — it keeps the previous account until restarted</source>
        <translation>Antigravity läuft — es behält das vorige Konto bis zum Neustart</translation>
    </message>
    <message>
        <source>Extra usage</source>
        <translation>Zusatznutzung</translation>
    </message>
    <message>
        <source>On</source>
        <translation>An</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Aus</translation>
    </message>
    <message>
        <source>Log in new account…</source>
        <translation>Neues Konto anmelden…</translation>
    </message>
    <message>
        <source>Add current login</source>
        <translation>Aktuelle Anmeldung hinzufügen</translation>
    </message>
    <message>
        <source>Import current Codex login</source>
        <translation>Aktuelle Codex-Anmeldung importieren</translation>
    </message>
    <message>
        <source>Import current Antigravity login</source>
        <translation>Aktuelle Antigravity-Anmeldung importieren</translation>
    </message>
    <message>
        <source>Waiting for sign-in in the terminal...</source>
        <translation>Warten auf Anmeldung im Terminal...</translation>
    </message>
    <message>
        <source>Waiting for browser login...</source>
        <translation>Warten auf Anmeldung im Browser...</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>This will capture the currently logged-in Claude Code account.</source>
        <translation>Dadurch wird das aktuell angemeldete Claude-Code-Konto übernommen.</translation>
    </message>
    <message>
        <source>Add Account</source>
        <translation>Konto hinzufügen</translation>
    </message>
    <message>
        <source>Claude CLI not found</source>
        <translation>Claude CLI nicht gefunden</translation>
    </message>
    <message>
        <source>Set up…</source>
        <translation>Einrichten…</translation>
    </message>
    <message>
        <source>Add your Codex account</source>
        <translation>Füge dein Codex-Konto hinzu</translation>
    </message>
    <message>
        <source>Add your Antigravity account</source>
        <translation>Füge dein Antigravity-Konto hinzu</translation>
    </message>
    <message>
        <source>Log in</source>
        <translation>Anmelden</translation>
    </message>
    <message>
        <source>Import current</source>
        <translation>Aktuelle importieren</translation>
    </message>
    <message>
        <source>Log in…</source>
        <translation>Anmelden…</translation>
    </message>
    <message>
        <source>No Claude Code accounts yet</source>
        <translation>Noch keine Claude-Code-Konten</translation>
    </message>
    <message>
        <source>No Claude Code accounts in this profile</source>
        <translation>Keine Claude-Code-Konten in diesem Profil</translation>
    </message>
    <message>
        <source>No Codex accounts in this profile</source>
        <translation>Keine Codex-Konten in diesem Profil</translation>
    </message>
    <message>
        <source>No Antigravity accounts in this profile</source>
        <translation>Keine Antigravity-Konten in diesem Profil</translation>
    </message>
    <message>
        <source>Not live</source>
        <translation>Nicht aktiv</translation>
    </message>
    <message>
        <source>Not in this profile</source>
        <translation>Nicht in diesem Profil</translation>
    </message>
    <message>
        <source>Show less</source>
        <translation>Weniger anzeigen</translation>
    </message>
    <message>
        <source>Show %1 more</source>
        <translation>%1 weitere anzeigen</translation>
    </message>
    <message>
        <source>Get started</source>
        <translation>Erste Schritte</translation>
    </message>
    <message>
        <source>Add your Claude Code account to get started.</source>
        <translation>Füge dein Claude-Code-Konto hinzu, um loszulegen.</translation>
    </message>
    <message>
        <source>Log in with browser</source>
        <translation>Im Browser anmelden</translation>
    </message>
    <message>
        <source>Add Codex account</source>
        <translation>Codex-Konto hinzufügen</translation>
    </message>
    <message>
        <source>Import Antigravity login</source>
        <translation>Antigravity-Anmeldung importieren</translation>
    </message>
    <message>
        <source>Live login %1 is not stored in Vondrel.</source>
        <translation>Die aktive Anmeldung %1 ist nicht in Vondrel gespeichert.</translation>
    </message>
    <message>
        <source>This will store the Claude Code login of %1, the one that is live now.</source>
        <translation>Dadurch wird die Claude-Code-Anmeldung von %1 gespeichert, die gerade aktiv ist.</translation>
    </message>
    <message>
        <source>Reading the live login…</source>
        <translation>Die aktive Anmeldung wird gelesen…</translation>
    </message>
    <message>
        <source>The live Claude Code login could not be read.</source>
        <translation>Die aktive Claude-Code-Anmeldung konnte nicht gelesen werden.</translation>
    </message>
</context>
</TS>
