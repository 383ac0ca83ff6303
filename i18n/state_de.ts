<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>Vondrel</name>
    <message>
        <source>API Rate Limited. Try again later.</source>
        <translation>API-Ratenlimit erreicht. Versuch es später erneut.</translation>
    </message>
    <message>
        <source>No active subscription on this account (OAuth not allowed).</source>
        <translation>Kein aktives Abonnement für dieses Konto (OAuth nicht erlaubt).</translation>
    </message>
    <message>
        <source>Token expired. Switch to refresh.</source>
        <translation>Token abgelaufen. Wechsle, um es zu erneuern.</translation>
    </message>
    <message>
        <source>Could not save the refreshed sign-in; will retry automatically.</source>
        <translation>Die erneuerte Anmeldung konnte nicht gespeichert werden; es wird automatisch erneut versucht.</translation>
    </message>
    <message>
        <source>Session expired. Re-authenticate (↻) to fix.</source>
        <translation>Sitzung abgelaufen. Zum Beheben erneut anmelden (↻).</translation>
    </message>
    <message>
        <source>Could not fetch usage: %1</source>
        <translation>Nutzung konnte nicht abgerufen werden: %1</translation>
    </message>
    <message>
        <source>The settings or accounts could not be saved: %1</source>
        <translation>Die Einstellungen oder Konten konnten nicht gespeichert werden: %1</translation>
    </message>
    <message>
        <source>The settings could not be read (%1). Changes are kept only until the app quits.</source>
        <translation>Die Einstellungen konnten nicht gelesen werden (%1). Änderungen bleiben nur erhalten, bis die App beendet wird.</translation>
    </message>
    <message>
        <source>The settings could not be read, so the app started without your accounts and preferences. The unreadable file was moved to %1.</source>
        <translation>Die Einstellungen konnten nicht gelesen werden, daher startete die App ohne deine Konten und Einstellungen. Die unlesbare Datei wurde nach %1 verschoben.</translation>
    </message>
    <message>
        <source>The settings could not be read (%1).</source>
        <translation>Die Einstellungen konnten nicht gelesen werden (%1).</translation>
    </message>
    <message>
        <source>Quit and start the app again to use the settings file %1: it changed while the app was running, so nothing more is saved over it. Changes made since are kept only until then.</source>
        <translation>Beende die App und starte sie erneut, um die Einstellungsdatei %1 zu verwenden: Sie hat sich geändert, während die App lief, daher wird nichts mehr darüber gespeichert. Änderungen seitdem bleiben nur bis dahin erhalten.</translation>
    </message>
    <message>
        <source>Quit and start the app again to use the settings file %1: it appeared while the app was running, so nothing is saved over it. Changes made since are kept only until then.</source>
        <translation>Beende die App und starte sie erneut, um die Einstellungsdatei %1 zu verwenden: Sie ist erschienen, während die App lief, daher wird nichts darüber gespeichert. Änderungen seitdem bleiben nur bis dahin erhalten.</translation>
    </message>
    <message>
        <source>Quit and start the app again once %2 is there: the settings link %1 leads to it, so nothing is saved in this run. Changes are kept only until the app quits.</source>
        <translation>Beende die App und starte sie erneut, sobald %2 vorhanden ist: Der Einstellungslink %1 verweist dorthin, daher wird in diesem Lauf nichts gespeichert. Änderungen bleiben nur erhalten, bis die App beendet wird.</translation>
    </message>
    <message>
        <source>Quit and start the app again once %2 is there: the settings link %1 leads to it, so nothing is saved in this run.</source>
        <translation>Beende die App und starte sie erneut, sobald %2 vorhanden ist: Der Einstellungslink %1 verweist dorthin, daher wird in diesem Lauf nichts gespeichert.</translation>
    </message>
    <message>
        <source>Quit this copy of the app: another copy uses the settings in %1, so this one saves nothing more. Changes made in it are kept only until then.</source>
        <translation>Beende diese Kopie der App: Eine andere Kopie verwendet die Einstellungen in %1, daher speichert diese nichts mehr. Änderungen darin bleiben nur bis dahin erhalten.</translation>
    </message>
</context>
</TS>
