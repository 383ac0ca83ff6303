<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>Vondrel</name>
    <message>
        <source>Account name</source>
        <translation>Nom du compte</translation>
    </message>
    <message>
        <source>Session — usage vs time (5h)</source>
        <translation>Session — utilisation vs temps (5 h)</translation>
    </message>
    <message>
        <source>Session usage (5h)</source>
        <translation>Utilisation de la session (5 h)</translation>
    </message>
    <message>
        <source>Weekly — usage vs time (7d)</source>
        <translation>Hebdomadaire — utilisation vs temps (7 j)</translation>
    </message>
    <message>
        <source>Weekly usage (7d)</source>
        <translation>Utilisation hebdomadaire (7 j)</translation>
    </message>
    <message>
        <source>Daily cost</source>
        <translation>Coût du jour</translation>
    </message>
    <message>
        <source>Session reset countdown</source>
        <translation>Compte à rebours de réinitialisation de la session</translation>
    </message>
    <message>
        <source>Weekly reset countdown</source>
        <translation>Compte à rebours de réinitialisation hebdomadaire</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Réglages</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Quitter</translation>
    </message>
</context>
</TS>
