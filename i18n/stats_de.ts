<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>Vondrel</name>
    <message>
        <source>%1 - %2 (Weekdays) &amp; Weekends</source>
        <translation>%1 - %2 (werktags) &amp; am Wochenende</translation>
    </message>
    <message>
        <source>30 days</source>
        <translation>30 Tage</translation>
    </message>
    <message>
        <source>7 days</source>
        <translation>7 Tage</translation>
    </message>
    <message>
        <source>Claude Code · This computer · API-equivalent</source>
        <translation>Claude Code · Dieser Computer · API-Äquivalent</translation>
    </message>
    <message>
        <source>Cost is computed from your local Claude Code session logs (jsonl files) under ~/.claude/projects/.</source>
        <translation>Die Kosten werden aus deinen lokalen Claude-Code-Sitzungsprotokollen (jsonl-Dateien) unter ~/.claude/projects/ berechnet.</translation>
    </message>
    <message>
        <source>Costs</source>
        <translation>Kosten</translation>
    </message>
    <message>
        <source>Double Usage Active</source>
        <translation>Doppelte Nutzung aktiv</translation>
    </message>
    <message>
        <source>Double limits: 2 PM - 8 AM ET &amp; Weekends</source>
        <translation>Doppelte Limits: 14 - 8 Uhr ET &amp; am Wochenende</translation>
    </message>
    <message>
        <source>Estimated API-equivalent cost of your Claude Code usage, for reference only.</source>
        <translation>Geschätzte API-äquivalente Kosten deiner Claude-Code-Nutzung, nur zur Orientierung.</translation>
    </message>
    <message>
        <source>Last 14 days</source>
        <translation>Letzte 14 Tage</translation>
    </message>
    <message>
        <source>No cost data yet</source>
        <translation>Noch keine Kostendaten</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>Heute</translation>
    </message>
    <message>
        <source>Total %1</source>
        <translation>Gesamt %1</translation>
    </message>
    <message>
        <source>Verified against ccusage %1 on %2 — %3-day total matched to the cent.</source>
        <translation>Abgeglichen mit ccusage %1 am %2 — die %3-Tage-Summe stimmte auf den Cent genau.</translation>
    </message>
</context>
</TS>
