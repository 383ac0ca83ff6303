<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>Vondrel</name>
    <message>
        <source>The server could not be found. Check the network connection.</source>
        <translation>Der Server wurde nicht gefunden. Prüfe die Netzwerkverbindung.</translation>
    </message>
    <message>
        <source>The server cannot be reached from this network. Check the network connection.</source>
        <translation>Der Server ist aus diesem Netzwerk nicht erreichbar. Prüfe die Netzwerkverbindung.</translation>
    </message>
    <message>
        <source>The server refused the connection.</source>
        <translation>Der Server hat die Verbindung abgelehnt.</translation>
    </message>
    <message>
        <source>The server closed the connection before it answered.</source>
        <translation>Der Server hat die Verbindung getrennt, bevor er geantwortet hat.</translation>
    </message>
    <message>
        <source>The request timed out.</source>
        <translation>Die Anfrage hat zu lange gedauert.</translation>
    </message>
    <message>
        <source>A secure connection to the server could not be made.</source>
        <translation>Es konnte keine sichere Verbindung zum Server hergestellt werden.</translation>
    </message>
    <message>
        <source>No network connection.</source>
        <translation>Keine Netzwerkverbindung.</translation>
    </message>
    <message>
        <source>The proxy server could not be used. Check the proxy settings.</source>
        <translation>Der Proxyserver konnte nicht verwendet werden. Prüfe die Proxy-Einstellungen.</translation>
    </message>
    <message>
        <source>The request failed before the server answered.</source>
        <translation>Die Anfrage ist fehlgeschlagen, bevor der Server geantwortet hat.</translation>
    </message>
</context>
</TS>
