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
        <source>Vondrel (small)</source>
        <translation>Vondrel (petit)</translation>
    </message>
    <message>
        <source>Vondrel (medium)</source>
        <translation>Vondrel (moyen)</translation>
    </message>
    <message>
        <source>Vondrel (large)</source>
        <translation>Vondrel (grand)</translation>
    </message>
    <message>
        <source>The active Claude Code account's session and weekly usage, and today's cost.</source>
        <translation>L’utilisation de la session et de la semaine du compte Claude Code actif, et le coût du jour.</translation>
    </message>
    <message>
        <source>The active Claude Code account's usage and reset times, beside today's cost and activity.</source>
        <translation>L’utilisation et les réinitialisations du compte Claude Code actif, à côté du coût et de l’activité du jour.</translation>
    </message>
    <message>
        <source>Today's cost and activity, the use of each model family, and a card for every Claude Code account.</source>
        <translation>Le coût et l’activité du jour, l’utilisation par famille de modèles et une carte pour chaque compte Claude Code.</translation>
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
    <message>
        <source>The widget cannot be added: the folder %1 cannot be written (%2).</source>
        <translation>Impossible d’ajouter le widget : le dossier %1 n’est pas accessible en écriture (%2).</translation>
    </message>
</context>
</TS>
