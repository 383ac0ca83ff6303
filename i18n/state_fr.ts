<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>Vondrel</name>
    <message>
        <source>API Rate Limited. Try again later.</source>
        <translation>Limite de débit de l’API atteinte. Réessayez plus tard.</translation>
    </message>
    <message>
        <source>No active subscription on this account (OAuth not allowed).</source>
        <translation>Aucun abonnement actif sur ce compte (OAuth non autorisé).</translation>
    </message>
    <message>
        <source>Token expired. Switch to refresh.</source>
        <translation>Jeton expiré. Changez de compte pour le renouveler.</translation>
    </message>
    <message>
        <source>Could not save the refreshed sign-in; will retry automatically.</source>
        <translation>Impossible d’enregistrer la connexion renouvelée ; nouvel essai automatique.</translation>
    </message>
    <message>
        <source>Session expired. Re-authenticate (↻) to fix.</source>
        <translation>Session expirée. Réauthentifiez-vous (↻) pour corriger.</translation>
    </message>
    <message>
        <source>Could not fetch usage: %1</source>
        <translation>Impossible de récupérer l’utilisation : %1</translation>
    </message>
    <message>
        <source>The settings or accounts could not be saved: %1</source>
        <translation>Les réglages ou les comptes n’ont pas pu être enregistrés : %1</translation>
    </message>
    <message>
        <source>The settings could not be read (%1). Changes are kept only until the app quits.</source>
        <translation>Les réglages n’ont pas pu être lus (%1). Les modifications ne sont conservées que jusqu’à la fermeture de l’app.</translation>
    </message>
    <message>
        <source>The settings could not be read, so the app started without your accounts and preferences. The unreadable file was moved to %1.</source>
        <translation>Les réglages n’ont pas pu être lus : l’app a démarré sans vos comptes ni vos préférences. Le fichier illisible a été déplacé vers %1.</translation>
    </message>
    <message>
        <source>The settings could not be read (%1).</source>
        <translation>Les réglages n’ont pas pu être lus (%1).</translation>
    </message>
    <message>
        <source>Quit and start the app again to use the settings file %1: it changed while the app was running, so nothing more is saved over it. Changes made since are kept only until then.</source>
        <translation>Quittez et relancez l’app pour utiliser le fichier de réglages %1 : il a changé pendant que l’app fonctionnait, donc plus rien n’est enregistré par-dessus. Les changements faits depuis ne sont conservés que jusque-là.</translation>
    </message>
    <message>
        <source>Quit and start the app again to use the settings file %1: it appeared while the app was running, so nothing is saved over it. Changes made since are kept only until then.</source>
        <translation>Quittez et relancez l’app pour utiliser le fichier de réglages %1 : il est apparu pendant que l’app fonctionnait, donc rien n’est enregistré par-dessus. Les changements faits depuis ne sont conservés que jusque-là.</translation>
    </message>
    <message>
        <source>Quit and start the app again once %2 is there: the settings link %1 leads to it, so nothing is saved in this run. Changes are kept only until the app quits.</source>
        <translation>Quittez et relancez l’app dès que %2 existe : le lien des réglages %1 y mène, donc rien n’est enregistré pendant cette session. Les modifications ne sont conservées que jusqu’à la fermeture de l’app.</translation>
    </message>
    <message>
        <source>Quit and start the app again once %2 is there: the settings link %1 leads to it, so nothing is saved in this run.</source>
        <translation>Quittez et relancez l’app dès que %2 existe : le lien des réglages %1 y mène, donc rien n’est enregistré pendant cette session.</translation>
    </message>
    <message>
        <source>Quit this copy of the app: another copy uses the settings in %1, so this one saves nothing more. Changes made in it are kept only until then.</source>
        <translation>Quittez cette copie de l’app : une autre copie utilise les réglages de %1 ; celle-ci n’enregistre plus rien. Les changements qui y sont faits ne sont conservés que jusque-là.</translation>
    </message>
</context>
</TS>
