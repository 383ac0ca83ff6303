<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>VondrelWidget</name>
    <message>
        <source>%1</source>
        <translation>%1</translation>
    </message>
    <message>
        <source>%1 min</source>
        <translation>%1 Min.</translation>
    </message>
    <message>
        <source>%1 hr %2 min</source>
        <translation>%1 Std. %2 Min.</translation>
    </message>
    <message>
        <source>%1 d %2 hr</source>
        <translation>%1 T. %2 Std.</translation>
    </message>
    <message>
        <source>Vondrel</source>
        <translation>Vondrel</translation>
    </message>
    <message>
        <source>Vondrel Rings</source>
        <translation>Vondrel-Ringe</translation>
    </message>
    <message>
        <source>Vondrel (small)</source>
        <translation>Vondrel (klein)</translation>
    </message>
    <message>
        <source>Vondrel (medium)</source>
        <translation>Vondrel (mittel)</translation>
    </message>
    <message>
        <source>Vondrel (large)</source>
        <translation>Vondrel (groß)</translation>
    </message>
    <message>
        <source>The active Claude Code account's session and weekly usage, and today's cost.</source>
        <translation>Sitzungs- und Wochennutzung des aktiven Claude-Code-Kontos und die Kosten von heute.</translation>
    </message>
    <message>
        <source>The active Claude Code account's usage and reset times, beside today's cost and activity.</source>
        <translation>Nutzung und Rücksetzzeiten des aktiven Claude-Code-Kontos neben den Kosten und der Aktivität von heute.</translation>
    </message>
    <message>
        <source>Today's cost and activity, the use of each model family, and a card for every Claude Code account.</source>
        <translation>Kosten und Aktivität von heute, die Nutzung je Modellfamilie und eine Karte für jedes Claude-Code-Konto.</translation>
    </message>
    <message>
        <source>Session and weekly usage shown as circular progress rings.</source>
        <translation>Sitzungs- und Wochennutzung als kreisförmige Fortschrittsringe.</translation>
    </message>
    <message>
        <source>Open Vondrel</source>
        <translation>Vondrel öffnen</translation>
    </message>
    <message>
        <source>to load data</source>
        <translation>um Daten zu laden</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>No accounts</source>
        <translation>Keine Konten</translation>
    </message>
    <message>
        <source>today</source>
        <translation>heute</translation>
    </message>
    <message>
        <source>Session</source>
        <translation>Sitzung</translation>
    </message>
    <message>
        <source>Weekly</source>
        <translation>Woche</translation>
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
        <source>Cost</source>
        <translation>Kosten</translation>
    </message>
    <message>
        <source>Turns</source>
        <translation>Runden</translation>
    </message>
    <message>
        <source>Active</source>
        <translation>Aktiv</translation>
    </message>
    <message>
        <source>Lines</source>
        <translation>Zeilen</translation>
    </message>
    <message>
        <source>ACTIVE</source>
        <translation>AKTIV</translation>
    </message>
    <message>
        <source>Remove Widget</source>
        <translation>Widget entfernen</translation>
    </message>
    <message>
        <source>Add to Desktop</source>
        <translation>Zum Schreibtisch hinzufügen</translation>
    </message>
    <message>
        <source>Vondrel Widgets</source>
        <translation>Vondrel-Widgets</translation>
    </message>
    <message>
        <source>The widget cannot be added: the folder %1 cannot be written (%2).</source>
        <translation>Das Widget kann nicht hinzugefügt werden: In den Ordner %1 kann nicht geschrieben werden (%2).</translation>
    </message>
</context>
</TS>
