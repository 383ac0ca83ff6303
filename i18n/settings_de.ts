<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>Vondrel</name>
    <message>
        <source>General</source>
        <translation>Allgemein</translation>
    </message>
    <message>
        <source>Profiles</source>
        <translation>Profile</translation>
    </message>
    <message>
        <source>System Tray</source>
        <translation>Systemleiste</translation>
    </message>
    <message>
        <source>Claude CLI</source>
        <translation>Claude CLI</translation>
    </message>
    <message>
        <source>Claude Desktop</source>
        <translation>Claude Desktop</translation>
    </message>
    <message>
        <source>Codex</source>
        <translation>Codex</translation>
    </message>
    <message>
        <source>Antigravity</source>
        <translation>Antigravity</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>Vondrel Settings</source>
        <translation>Vondrel-Einstellungen</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Aktualisierung</translation>
    </message>
    <message>
        <source>Auto-refresh interval</source>
        <translation>Intervall der automatischen Aktualisierung</translation>
    </message>
    <message>
        <source>15 seconds</source>
        <translation>15 Sekunden</translation>
    </message>
    <message>
        <source>30 seconds</source>
        <translation>30 Sekunden</translation>
    </message>
    <message>
        <source>1 minute</source>
        <translation>1 Minute</translation>
    </message>
    <message>
        <source>5 minutes</source>
        <translation>5 Minuten</translation>
    </message>
    <message>
        <source>10 minutes</source>
        <translation>10 Minuten</translation>
    </message>
    <message>
        <source>Auto-switch</source>
        <translation>Automatischer Wechsel</translation>
    </message>
    <message>
        <source>Switch account before hitting the limit</source>
        <translation>Konto vor Erreichen des Limits wechseln</translation>
    </message>
    <message>
        <source>Switch at</source>
        <translation>Wechseln bei</translation>
    </message>
    <message>
        <source>%1%</source>
        <translation>%1 %</translation>
    </message>
    <message>
        <source>When the active account's 5-hour or weekly usage reaches this level, Vondrel switches to the account with the most quota left. Checked on every refresh; a 5-minute cooldown prevents rapid flip-flopping.</source>
        <translation>Erreicht die 5-Stunden- oder Wochennutzung des aktiven Kontos diesen Wert, wechselt Vondrel zum Konto mit dem meisten verbleibenden Kontingent. Geprüft bei jeder Aktualisierung; eine Pause von 5 Minuten verhindert ständiges Hin- und Herwechseln.</translation>
    </message>
    <message>
        <source>Accounts used by auto-switch</source>
        <translation>Konten für den automatischen Wechsel</translation>
    </message>
    <message>
        <source>Excluded accounts are never switched to automatically, and auto-switch stays off while one of them is active.</source>
        <translation>Zu ausgeschlossenen Konten wird nie automatisch gewechselt, und solange eines davon aktiv ist, bleibt der automatische Wechsel aus.</translation>
    </message>
    <message>
        <source>Account display</source>
        <translation>Kontoanzeige</translation>
    </message>
    <message>
        <source>Show full email address</source>
        <translation>Vollständige E-Mail-Adresse anzeigen</translation>
    </message>
    <message>
        <source>Appearance</source>
        <translation>Darstellung</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Sprache</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>Automatisch</translation>
    </message>
    <message>
        <source>English</source>
        <translation>English</translation>
    </message>
    <message>
        <source>中文（简体）</source>
        <translation>中文（简体）</translation>
    </message>
    <message>
        <source>日本語</source>
        <translation>日本語</translation>
    </message>
    <message>
        <source>Deutsch</source>
        <translation>Deutsch</translation>
    </message>
    <message>
        <source>Français</source>
        <translation>Français</translation>
    </message>
    <message>
        <source>System</source>
        <translation>System</translation>
    </message>
    <message>
        <source>Launch at login</source>
        <translation>Beim Anmelden starten</translation>
    </message>
    <message>
        <source>Show the Vondrel logo in the tray icon</source>
        <translation>Vondrel-Logo im Symbol der Systemleiste zeigen</translation>
    </message>
    <message>
        <source>Limit bars</source>
        <translation>Limitbalken</translation>
    </message>
    <message>
        <source>Customize limit bar colors</source>
        <translation>Farben der Limitbalken anpassen</translation>
    </message>
    <message>
        <source>Session bar color</source>
        <translation>Farbe des Sitzungsbalkens</translation>
    </message>
    <message>
        <source>Weekly bar color</source>
        <translation>Farbe des Wochenbalkens</translation>
    </message>
    <message>
        <source>Low remaining color</source>
        <translation>Farbe bei wenig Rest</translation>
    </message>
    <message>
        <source>Low remaining threshold</source>
        <translation>Schwelle für wenig Rest</translation>
    </message>
    <message>
        <source>Warns when this much quota or less is left. At 30%, bars turn at 70% used.</source>
        <translation>Warnt, wenn so viel Kontingent oder weniger übrig ist. Bei 30 % färben sich die Balken ab 70 % Nutzung.</translation>
    </message>
    <message>
        <source>Colors</source>
        <translation>Farben</translation>
    </message>
    <message>
        <source>Tray modules</source>
        <translation>Module der Systemleiste</translation>
    </message>
    <message>
        <source>Drag to reorder, toggle to enable. Disabled modules sit at the bottom.</source>
        <translation>Zum Umordnen ziehen, zum Aktivieren ankreuzen. Deaktivierte Module stehen unten.</translation>
    </message>
    <message>
        <source>The vertical line marks time elapsed in the window; fill past it means you're using faster than the clock.</source>
        <translation>Die senkrechte Linie zeigt die verstrichene Zeit im Zeitfenster; reicht die Füllung darüber hinaus, verbrauchst du schneller, als die Zeit vergeht.</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Vorschau</translation>
    </message>
    <message>
        <source>Accounts, limits and costs of your AI coding tools</source>
        <translation>Konten, Limits und Kosten deiner KI-Programmierwerkzeuge</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>Easily switch between Claude Code accounts and monitor usage.</source>
        <translation>Einfach zwischen Claude-Code-Konten wechseln und die Nutzung im Blick behalten.</translation>
    </message>
    <message>
        <source>Built with %1, %2 and %3</source>
        <translation>Erstellt mit %1, %2 und %3</translation>
    </message>
    <message>
        <source>Model prices from the %1 price table</source>
        <translation>Modellpreise aus der Preistabelle von %1</translation>
    </message>
    <message>
        <source>Icons from Tabler Icons (MIT)</source>
        <translation>Symbole von Tabler Icons (MIT)</translation>
    </message>
    <message>
        <source>Not affiliated with the makers of the tools it manages.</source>
        <translation>Nicht verbunden mit den Herstellern der verwalteten Werkzeuge.</translation>
    </message>
    <message>
        <source>Profile %1</source>
        <translation>Profil %1</translation>
    </message>
    <message>
        <source>Personal</source>
        <translation>Privat</translation>
    </message>
    <message>
        <source>Work</source>
        <translation>Arbeit</translation>
    </message>
    <message>
        <source>No profiles yet</source>
        <translation>Noch keine Profile</translation>
    </message>
    <message>
        <source>A profile groups Claude Code and Codex accounts, for example Personal and Work. Activating a profile makes one account per provider live and limits the popover and auto-switch to that profile&apos;s accounts.</source>
        <translation>Ein Profil fasst Claude-Code- und Codex-Konten zusammen, zum Beispiel Privat und Arbeit. Das Aktivieren eines Profils macht ein Konto pro Anbieter aktiv und beschränkt das Popover und den automatischen Wechsel auf die Konten dieses Profils.</translation>
    </message>
    <message>
        <source>Create Personal and Work</source>
        <translation>Privat und Arbeit anlegen</translation>
    </message>
    <message>
        <source>New profile</source>
        <translation>Neues Profil</translation>
    </message>
    <message>
        <source>Delete profile</source>
        <translation>Profil löschen</translation>
    </message>
    <message>
        <source>Select a profile</source>
        <translation>Profil auswählen</translation>
    </message>
    <message>
        <source>Delete profile?</source>
        <translation>Profil löschen?</translation>
    </message>
    <message>
        <source>The accounts themselves are kept; only the grouping is removed.</source>
        <translation>Die Konten selbst bleiben erhalten; nur die Gruppierung wird entfernt.</translation>
    </message>
    <message>
        <source>Delete %1</source>
        <translation>%1 löschen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Symbol</source>
        <translation>Symbol</translation>
    </message>
    <message>
        <source>Color</source>
        <translation>Farbe</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>Activating makes one account per provider live: the current one if it is a member, otherwise the last one used in this profile, otherwise the first member below.</source>
        <translation>Beim Aktivieren wird ein Konto pro Anbieter aktiv: das aktuelle, wenn es Mitglied ist, sonst das zuletzt in diesem Profil verwendete, sonst das erste Mitglied unten.</translation>
    </message>
    <message>
        <source>Claude Code</source>
        <translation>Claude Code</translation>
    </message>
    <message>
        <source>No accounts yet</source>
        <translation>Noch keine Konten</translation>
    </message>
    <message>
        <source>· %1</source>
        <translation>· %1</translation>
    </message>
    <message>
        <source>Active</source>
        <translation>Aktiv</translation>
    </message>
    <message>
        <source>Not active</source>
        <translation>Nicht aktiv</translation>
    </message>
    <message>
        <source>Show all accounts</source>
        <translation>Alle Konten anzeigen</translation>
    </message>
    <message>
        <source>Activate</source>
        <translation>Aktivieren</translation>
    </message>
</context>
</TS>
