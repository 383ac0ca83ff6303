<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>Vondrel</name>
    <message>
        <source>Invalid Codex auth.json: %1</source>
        <translation>auth.json de Codex non valide : %1</translation>
    </message>
    <message>
        <source>Codex is logged in with an account Vondrel does not manage. Import it first (Settings → Codex) so switching does not discard it.</source>
        <translation>Codex est connecté avec un compte que Vondrel ne gère pas. Importez-le d’abord (Réglages → Codex) pour que le changement de compte ne le supprime pas.</translation>
    </message>
    <message>
        <source>Codex login failed: %1</source>
        <translation>Échec de la connexion à Codex : %1</translation>
    </message>
    <message>
        <source>Codex usage endpoint is rate limited.</source>
        <translation>Le point d’accès d’utilisation de Codex est soumis à une limite de débit.</translation>
    </message>
    <message>
        <source>Codex usage request failed (HTTP %1).</source>
        <translation>La requête d’utilisation de Codex a échoué (HTTP %1).</translation>
    </message>
    <message>
        <source>Could not stop the Codex app-server to switch accounts: %1</source>
        <translation>Impossible d’arrêter le serveur d’application Codex pour changer de compte : %1</translation>
    </message>
    <message>
        <source>The codex CLI was not found.</source>
        <translation>La CLI codex est introuvable.</translation>
    </message>
    <message>
        <source>Codex is not logged in.</source>
        <translation>Codex n’est pas connecté.</translation>
    </message>
    <message>
        <source>No stored Codex credentials for this account.</source>
        <translation>Aucun identifiant Codex enregistré pour ce compte.</translation>
    </message>
    <message>
        <source>Codex login was cancelled.</source>
        <translation>La connexion à Codex a été annulée.</translation>
    </message>
    <message>
        <source>Codex session expired. Log in again.</source>
        <translation>La session Codex a expiré. Reconnectez-vous.</translation>
    </message>
    <message>
        <source>Quit ChatGPT (Codex) to switch the Codex account — it would otherwise write the previous account back.</source>
        <translation>Quittez ChatGPT (Codex) pour changer de compte Codex, sinon il réécrira le compte précédent.</translation>
    </message>
    <message>
        <source>Not implemented.</source>
        <translation>Non implémenté.</translation>
    </message>
    <message>
        <source>Codex keeps its login in the system keyring. Vondrel switches only Codex logins kept in auth.json.</source>
        <translation>Codex conserve sa connexion dans le trousseau de clés du système. Vondrel ne bascule que les connexions Codex conservées dans auth.json.</translation>
    </message>
    <message>
        <source>Could not write Codex auth.json: %1</source>
        <translation>Impossible d’écrire le fichier auth.json de Codex : %1</translation>
    </message>
    <message>
        <source>This Codex login does not match the stored account.</source>
        <translation>Cette connexion Codex ne correspond pas au compte enregistré.</translation>
    </message>
</context>
</TS>
