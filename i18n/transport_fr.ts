<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>Vondrel</name>
    <message>
        <source>The server could not be found. Check the network connection.</source>
        <translation>Le serveur est introuvable. Vérifiez la connexion réseau.</translation>
    </message>
    <message>
        <source>The server cannot be reached from this network. Check the network connection.</source>
        <translation>Le serveur est injoignable depuis ce réseau. Vérifiez la connexion réseau.</translation>
    </message>
    <message>
        <source>The server refused the connection.</source>
        <translation>Le serveur a refusé la connexion.</translation>
    </message>
    <message>
        <source>The server closed the connection before it answered.</source>
        <translation>Le serveur a fermé la connexion avant de répondre.</translation>
    </message>
    <message>
        <source>The request timed out.</source>
        <translation>La requête a expiré.</translation>
    </message>
    <message>
        <source>A secure connection to the server could not be made.</source>
        <translation>Impossible d’établir une connexion sécurisée avec le serveur.</translation>
    </message>
    <message>
        <source>No network connection.</source>
        <translation>Aucune connexion réseau.</translation>
    </message>
    <message>
        <source>The proxy server could not be used. Check the proxy settings.</source>
        <translation>Le serveur proxy n’a pas pu être utilisé. Vérifiez les réglages du proxy.</translation>
    </message>
    <message>
        <source>The request failed before the server answered.</source>
        <translation>La requête a échoué avant que le serveur ne réponde.</translation>
    </message>
</context>
</TS>
