<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>Vondrel</name>
    <message>
        <source>Unreadable Antigravity login: %1</source>
        <translation>Connexion Antigravity illisible : %1</translation>
    </message>
    <message>
        <source>Antigravity is logged in with an account Vondrel does not manage. Import it first (Settings → Antigravity) so switching does not discard it.</source>
        <translation>Antigravity est connecté avec un compte que Vondrel ne gère pas. Importez-le d’abord (Réglages → Antigravity) pour qu’il ne soit pas perdu lors du changement.</translation>
    </message>
    <message>
        <source>Antigravity login failed: %1</source>
        <translation>Échec de la connexion à Antigravity : %1</translation>
    </message>
    <message>
        <source>Could not read Antigravity usage: %1</source>
        <translation>Impossible de lire l’utilisation d’Antigravity : %1</translation>
    </message>
    <message>
        <source>The Antigravity CLI (agy) was not found.</source>
        <translation>L’outil en ligne de commande Antigravity (agy) est introuvable.</translation>
    </message>
    <message>
        <source>Antigravity is not logged in.</source>
        <translation>Antigravity n’est pas connecté.</translation>
    </message>
    <message>
        <source>No stored Antigravity credentials for this account.</source>
        <translation>Aucun identifiant Antigravity enregistré pour ce compte.</translation>
    </message>
    <message>
        <source>Could not write the Antigravity login to the keyring.</source>
        <translation>Impossible d’écrire la connexion Antigravity dans le trousseau de clés.</translation>
    </message>
    <message>
        <source>Antigravity login was cancelled.</source>
        <translation>La connexion à Antigravity a été annulée.</translation>
    </message>
    <message>
        <source>Timed out waiting for the Antigravity sign-in.</source>
        <translation>Délai dépassé en attendant la connexion à Antigravity.</translation>
    </message>
    <message>
        <source>Quit Antigravity to switch the Antigravity account — it would otherwise write the previous account back.</source>
        <translation>Quittez Antigravity pour changer de compte Antigravity, sinon il réécrirait le compte précédent.</translation>
    </message>
    <message>
        <source>Vondrel: sign in to Antigravity with the account you want to add. Vondrel picks it up automatically; then close this window.</source>
        <translation>Vondrel : connectez-vous à Antigravity avec le compte à ajouter. Vondrel le récupère automatiquement ; fermez ensuite cette fenêtre.</translation>
    </message>
    <message>
        <source>The application could not be started.</source>
        <translation>L’application n’a pas pu être lancée.</translation>
    </message>
    <message>
        <source>Could not write the sign-in script: %1</source>
        <translation>Impossible d’écrire le script de connexion : %1</translation>
    </message>
    <message>
        <source>The Antigravity login changed while it was being added. Try again.</source>
        <translation>La connexion Antigravity a changé pendant son ajout. Réessayez.</translation>
    </message>
</context>
</TS>
