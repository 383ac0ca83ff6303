<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>Vondrel</name>
    <message>
        <source>%1 is no longer there.</source>
        <translation>%1 n’existe plus.</translation>
    </message>
    <message>
        <source>%1 cannot be read.</source>
        <translation>%1 ne peut pas être lu.</translation>
    </message>
    <message>
        <source>%1 does not pass the account's folder on to the app, so it was not started.</source>
        <translation>%1 ne transmet pas le dossier du compte à l’app ; elle n’a donc pas été lancée.</translation>
    </message>
    <message>
        <source>The system refused to run %1.</source>
        <translation>Le système a refusé d’exécuter %1.</translation>
    </message>
    <message>
        <source>%1 ended right after its start.</source>
        <translation>%1 s’est arrêté juste après son lancement.</translation>
    </message>
    <message>
        <source>%1 names the program %2, which is not found.</source>
        <translation>%1 désigne le programme %2, qui est introuvable.</translation>
    </message>
</context>
</TS>
