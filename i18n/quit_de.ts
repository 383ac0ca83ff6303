<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>Vondrel</name>
    <message>
        <source>Quitting…</source>
        <translation>Wird beendet…</translation>
    </message>
    <message>
        <source>Waiting for:</source>
        <translation>Wartet auf:</translation>
    </message>
    <message>
        <source>A switch finishing its writes</source>
        <translation>Abschluss eines Kontowechsels</translation>
    </message>
    <message>
        <source>A login renewal</source>
        <translation>Erneuerung einer Anmeldung</translation>
    </message>
    <message>
        <source>The login renewal of %1</source>
        <translation>Erneuerung der Anmeldung von %1</translation>
    </message>
    <message>
        <source>The Claude desktop app moving to the folder of %1</source>
        <translation>Wechsel der Claude-Desktop-App in den Ordner von %1</translation>
    </message>
    <message>
        <source>The Claude desktop app closing, to start again on the folder of %1</source>
        <translation>Schließen der Claude-Desktop-App, um sie im Ordner von %1 neu zu starten</translation>
    </message>
    <message>
        <source>The Claude desktop app starting on the folder of %1</source>
        <translation>Start der Claude-Desktop-App im Ordner von %1</translation>
    </message>
    <message>
        <source>Work that must not be cut short</source>
        <translation>Arbeit, die nicht abgebrochen werden darf</translation>
    </message>
    <message>
        <source>The desktop session is being saved; switching and logging in are unavailable until it is done.</source>
        <translation>Die Desktop-Sitzung wird gesichert; bis dahin sind Kontowechsel und Anmeldungen nicht möglich.</translation>
    </message>
    <message>
        <source>Nothing was changed: the desktop session is being saved. Try again in a moment.</source>
        <translation>Nichts wurde geändert: Die Desktop-Sitzung wird gerade gesichert. Versuchen Sie es gleich noch einmal.</translation>
    </message>
    <message>
        <source>Not every tool was switched: the desktop session was being saved. Activate the profile again.</source>
        <translation>Nicht alle Tools wurden gewechselt: Die Desktop-Sitzung wurde gerade gesichert. Aktivieren Sie das Profil erneut.</translation>
    </message>
    <message>
        <source>Renewed once the desktop session has been saved.</source>
        <translation>Wird erneuert, sobald die Desktop-Sitzung gesichert ist.</translation>
    </message>
</context>
</TS>
