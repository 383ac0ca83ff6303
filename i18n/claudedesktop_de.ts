<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>Vondrel</name>
    <message>
        <source>The Claude desktop app could not be started (%1).</source>
        <translation>Die Claude-Desktop-App konnte nicht gestartet werden (%1).</translation>
    </message>
</context>
</TS>
