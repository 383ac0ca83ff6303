<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>Vondrel</name>
    <message>
        <source>Account name</source>
        <translation>Kontoname</translation>
    </message>
    <message>
        <source>Session — usage vs time (5h)</source>
        <translation>Sitzung — Nutzung vs. Zeit (5 Std.)</translation>
    </message>
    <message>
        <source>Session usage (5h)</source>
        <translation>Sitzungsnutzung (5 Std.)</translation>
    </message>
    <message>
        <source>Weekly — usage vs time (7d)</source>
        <translation>Woche — Nutzung vs. Zeit (7 T.)</translation>
    </message>
    <message>
        <source>Weekly usage (7d)</source>
        <translation>Wochennutzung (7 T.)</translation>
    </message>
    <message>
        <source>Daily cost</source>
        <translation>Tageskosten</translation>
    </message>
    <message>
        <source>Session reset countdown</source>
        <translation>Countdown bis zum Sitzungs-Reset</translation>
    </message>
    <message>
        <source>Weekly reset countdown</source>
        <translation>Countdown bis zum Wochen-Reset</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
</context>
</TS>
