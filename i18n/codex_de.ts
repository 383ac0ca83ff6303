<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>Vondrel</name>
    <message>
        <source>Invalid Codex auth.json: %1</source>
        <translation>Ungültige Codex-auth.json: %1</translation>
    </message>
    <message>
        <source>Codex is logged in with an account Vondrel does not manage. Import it first (Settings → Codex) so switching does not discard it.</source>
        <translation>Codex ist mit einem Konto angemeldet, das Vondrel nicht verwaltet. Importiere es zuerst (Einstellungen → Codex), damit es beim Wechseln nicht verloren geht.</translation>
    </message>
    <message>
        <source>Codex login failed: %1</source>
        <translation>Codex-Anmeldung fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>Codex usage endpoint is rate limited.</source>
        <translation>Der Codex-Nutzungsendpunkt ist durch ein Ratenlimit begrenzt.</translation>
    </message>
    <message>
        <source>Codex usage request failed (HTTP %1).</source>
        <translation>Codex-Nutzungsabfrage fehlgeschlagen (HTTP %1).</translation>
    </message>
    <message>
        <source>Could not stop the Codex app-server to switch accounts: %1</source>
        <translation>Der Codex-App-Server konnte für den Kontowechsel nicht gestoppt werden: %1</translation>
    </message>
    <message>
        <source>The codex CLI was not found.</source>
        <translation>Die codex-CLI wurde nicht gefunden.</translation>
    </message>
    <message>
        <source>Codex is not logged in.</source>
        <translation>Codex ist nicht angemeldet.</translation>
    </message>
    <message>
        <source>No stored Codex credentials for this account.</source>
        <translation>Für dieses Konto sind keine Codex-Anmeldedaten gespeichert.</translation>
    </message>
    <message>
        <source>Codex login was cancelled.</source>
        <translation>Die Codex-Anmeldung wurde abgebrochen.</translation>
    </message>
    <message>
        <source>Codex session expired. Log in again.</source>
        <translation>Die Codex-Sitzung ist abgelaufen. Melde dich erneut an.</translation>
    </message>
    <message>
        <source>Quit ChatGPT (Codex) to switch the Codex account — it would otherwise write the previous account back.</source>
        <translation>Beende ChatGPT (Codex), um das Codex-Konto zu wechseln – sonst schreibt es das vorherige Konto zurück.</translation>
    </message>
    <message>
        <source>Not implemented.</source>
        <translation>Nicht implementiert.</translation>
    </message>
    <message>
        <source>Codex keeps its login in the system keyring. Vondrel switches only Codex logins kept in auth.json.</source>
        <translation>Codex bewahrt seine Anmeldung im Schlüsselbund des Systems auf. Vondrel wechselt nur Codex-Anmeldungen, die in auth.json liegen.</translation>
    </message>
    <message>
        <source>Could not write Codex auth.json: %1</source>
        <translation>Codex-auth.json konnte nicht geschrieben werden: %1</translation>
    </message>
    <message>
        <source>This Codex login does not match the stored account.</source>
        <translation>Diese Codex-Anmeldung passt nicht zum gespeicherten Konto.</translation>
    </message>
</context>
</TS>
