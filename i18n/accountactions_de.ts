<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>Vondrel</name>
    <message>
        <source>Edit label</source>
        <translation>Label bearbeiten</translation>
    </message>
    <message>
        <source>Re-authenticate (fix stale token)</source>
        <translation>Erneut anmelden (veraltetes Token beheben)</translation>
    </message>
    <message>
        <source>Open Claude desktop as this account</source>
        <translation>Claude Desktop mit diesem Konto öffnen</translation>
    </message>
    <message>
        <source>Exclude from auto-switch</source>
        <translation>Vom automatischen Wechsel ausnehmen</translation>
    </message>
    <message>
        <source>Include in auto-switch</source>
        <translation>In den automatischen Wechsel aufnehmen</translation>
    </message>
    <message>
        <source>Profiles</source>
        <translation>Profile</translation>
    </message>
    <message>
        <source>Remove account</source>
        <translation>Konto entfernen</translation>
    </message>
    <message>
        <source>Custom label</source>
        <translation>Eigenes Label</translation>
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
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Switch</source>
        <translation>Wechseln</translation>
    </message>
    <message>
        <source>%1 resets in %2</source>
        <translation>%1 wird in %2 zurückgesetzt</translation>
    </message>
    <message>
        <source>%1: %2 · resets %3</source>
        <translation>%1: %2 · Zurücksetzung %3</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>Waiting for the Codex CLI to refresh its session</source>
        <translation>Warten, bis die Codex CLI ihre Sitzung erneuert</translation>
    </message>
    <message>
        <source>Session expired — re-login</source>
        <translation>Sitzung abgelaufen — neu anmelden</translation>
    </message>
    <message>
        <source>Updated %1 ago</source>
        <translation>Vor %1 aktualisiert</translation>
    </message>
    <message>
        <source>Remove Claude Code account?</source>
        <translation>Claude-Code-Konto entfernen?</translation>
    </message>
    <message>
        <source>Its stored login is deleted from Vondrel.</source>
        <translation>Die gespeicherte Anmeldung wird aus Vondrel gelöscht.</translation>
    </message>
    <message>
        <source>Its stored login is deleted from Vondrel, and %1 switches to %2.</source>
        <translation>Die gespeicherte Anmeldung wird aus Vondrel gelöscht, und %1 wechselt zu %2.</translation>
    </message>
    <message>
        <source>Its stored login is deleted from Vondrel; %1 stays logged in with it, without a stored copy.</source>
        <translation>Die gespeicherte Anmeldung wird aus Vondrel gelöscht; %1 bleibt damit angemeldet, ohne gespeicherte Kopie.</translation>
    </message>
</context>
</TS>
