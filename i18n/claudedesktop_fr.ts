<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>Vondrel</name>
    <message>
        <source>The Claude desktop app could not be started (%1).</source>
        <translation>L’app de bureau Claude n’a pas pu être lancée (%1).</translation>
    </message>
</context>
</TS>
