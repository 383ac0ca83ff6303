<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>Vondrel</name>
    <message>
        <source>Unreadable Antigravity login: %1</source>
        <translation>Unlesbare Antigravity-Anmeldung: %1</translation>
    </message>
    <message>
        <source>Antigravity is logged in with an account Vondrel does not manage. Import it first (Settings → Antigravity) so switching does not discard it.</source>
        <translation>Antigravity ist mit einem Konto angemeldet, das Vondrel nicht verwaltet. Importiere es zuerst (Einstellungen → Antigravity), damit es beim Wechseln nicht verloren geht.</translation>
    </message>
    <message>
        <source>Antigravity login failed: %1</source>
        <translation>Antigravity-Anmeldung fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>Could not read Antigravity usage: %1</source>
        <translation>Antigravity-Nutzung konnte nicht gelesen werden: %1</translation>
    </message>
    <message>
        <source>The Antigravity CLI (agy) was not found.</source>
        <translation>Das Antigravity-Kommandozeilenwerkzeug (agy) wurde nicht gefunden.</translation>
    </message>
    <message>
        <source>Antigravity is not logged in.</source>
        <translation>Antigravity ist nicht angemeldet.</translation>
    </message>
    <message>
        <source>No stored Antigravity credentials for this account.</source>
        <translation>Für dieses Konto sind keine Antigravity-Anmeldedaten gespeichert.</translation>
    </message>
    <message>
        <source>Could not write the Antigravity login to the keyring.</source>
        <translation>Die Antigravity-Anmeldung konnte nicht in den Schlüsselbund geschrieben werden.</translation>
    </message>
    <message>
        <source>Antigravity login was cancelled.</source>
        <translation>Die Antigravity-Anmeldung wurde abgebrochen.</translation>
    </message>
    <message>
        <source>Timed out waiting for the Antigravity sign-in.</source>
        <translation>Zeitüberschreitung beim Warten auf die Antigravity-Anmeldung.</translation>
    </message>
    <message>
        <source>Quit Antigravity to switch the Antigravity account — it would otherwise write the previous account back.</source>
        <translation>Beende Antigravity, um das Antigravity-Konto zu wechseln – sonst schreibt es das vorherige Konto zurück.</translation>
    </message>
    <message>
        <source>Vondrel: sign in to Antigravity with the account you want to add. Vondrel picks it up automatically; then close this window.</source>
        <translation>Vondrel: Melde dich bei Antigravity mit dem Konto an, das du hinzufügen möchtest. Vondrel übernimmt es automatisch; schließe danach dieses Fenster.</translation>
    </message>
    <message>
        <source>The application could not be started.</source>
        <translation>Die Anwendung konnte nicht gestartet werden.</translation>
    </message>
    <message>
        <source>Could not write the sign-in script: %1</source>
        <translation>Das Anmeldeskript konnte nicht geschrieben werden: %1</translation>
    </message>
    <message>
        <source>The Antigravity login changed while it was being added. Try again.</source>
        <translation>Die Antigravity-Anmeldung hat sich während des Hinzufügens geändert. Versuch es erneut.</translation>
    </message>
</context>
</TS>
