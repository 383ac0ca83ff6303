<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>Vondrel</name>
    <message>
        <source>%1 is no longer there.</source>
        <translation>%1 ist nicht mehr vorhanden.</translation>
    </message>
    <message>
        <source>%1 cannot be read.</source>
        <translation>%1 kann nicht gelesen werden.</translation>
    </message>
    <message>
        <source>%1 does not pass the account's folder on to the app, so it was not started.</source>
        <translation>%1 gibt den Ordner des Kontos nicht an die App weiter; deshalb wurde sie nicht gestartet.</translation>
    </message>
    <message>
        <source>The system refused to run %1.</source>
        <translation>Das System hat sich geweigert, %1 auszuführen.</translation>
    </message>
    <message>
        <source>%1 ended right after its start.</source>
        <translation>%1 wurde gleich nach dem Start beendet.</translation>
    </message>
    <message>
        <source>%1 names the program %2, which is not found.</source>
        <translation>%1 nennt das Programm %2, das nicht gefunden wird.</translation>
    </message>
</context>
</TS>
