<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>VondrelWidget</name>
    <message>
        <source>%1</source>
        <translation>%1</translation>
    </message>
    <message>
        <source>%1 min</source>
        <translation>%1 min</translation>
    </message>
    <message>
        <source>%1 hr %2 min</source>
        <translation>%1 h %2 min</translation>
    </message>
    <message>
        <source>%1 d %2 hr</source>
        <translation>%1 j %2 h</translation>
    </message>
    <message>
        <source>Vondrel</source>
        <translation>Vondrel</translation>
    </message>
    <message>
        <source>Vondrel Rings</source>
        <translation>Anneaux Vondrel</translation>
    </message>
    <message>
        <source>Monitor your Claude Code account usage, costs, and activity.</source>
        <translation>Suivez l’utilisation, les coûts et l’activité de vos comptes Claude Code.</translation>
    </message>
    <message>
        <source>Session and weekly usage shown as circular progress rings.</source>
        <translation>Utilisation de la session et de la semaine en anneaux de progression.</translation>
    </message>
    <message>
        <source>Open Vondrel</source>
        <translation>Ouvrez Vondrel</translation>
    </message>
    <message>
        <source>to load data</source>
        <translation>pour charger les données</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Erreur</translation>
    </message>
    <message>
        <source>No accounts</source>
        <translation>Aucun compte</translation>
    </message>
    <message>
        <source>today</source>
        <translation>aujourd’hui</translation>
    </message>
    <message>
        <source>Session</source>
        <translation>Session</translation>
    </message>
    <message>
        <source>Weekly</source>
        <translation>Semaine</translation>
    </message>
    <message>
        <source>Extra usage</source>
        <translation>Utilisation supplémentaire</translation>
    </message>
    <message>
        <source>On</source>
        <translation>Activée</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Désactivée</translation>
    </message>
    <message>
        <source>Cost</source>
        <translation>Coût</translation>
    </message>
    <message>
        <source>Turns</source>
        <translation>Échanges</translation>
    </message>
    <message>
        <source>Active</source>
        <translation>Actif</translation>
    </message>
    <message>
        <source>Lines</source>
        <translation>Lignes</translation>
    </message>
    <message>
        <source>ACTIVE</source>
        <translation>ACTIF</translation>
    </message>
    <message>
        <source>Remove Widget</source>
        <translation>Supprimer le widget</translation>
    </message>
    <message>
        <source>Add to Desktop</source>
        <translation>Ajouter au bureau</translation>
    </message>
    <message>
        <source>Vondrel Widgets</source>
        <translation>Widgets Vondrel</translation>
    </message>
</context>
</TS>
