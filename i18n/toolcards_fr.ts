<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>Vondrel</name>
    <message>
        <source>Waiting for usage data...</source>
        <translation>En attente des données d’utilisation...</translation>
    </message>
    <message>
        <source>Re-login</source>
        <translation>Se reconnecter</translation>
    </message>
    <message>
        <source>Weekly limit for %1</source>
        <translation>Limite hebdomadaire pour %1</translation>
    </message>
    <message>
        <source>Open Codex settings</source>
        <translation>Ouvrir les réglages Codex</translation>
    </message>
    <message>
        <source>Open Antigravity settings</source>
        <translation>Ouvrir les réglages Antigravity</translation>
    </message>
    <message>
        <source>1 Codex session running — restart it to use the switched account</source>
        <translation>1 session Codex en cours — redémarrez-la pour utiliser le compte choisi</translation>
    </message>
    <message>
        <source>%1 Codex sessions running — restart them to use the switched account</source>
        <translation>%1 sessions Codex en cours — redémarrez-les pour utiliser le compte choisi</translation>
    </message>
    <message>
        <source>Codex app-server or ChatGPT (Codex) running — they keep the previous account until restarted</source>
        <translation>Le serveur d’app Codex ou ChatGPT (Codex) est ouvert — ils gardent le compte précédent jusqu’au redémarrage</translation>
    </message>
    <message>
        <source>Usage is read only for the live account; this is the last reading.</source>
        <translation>L’utilisation n’est lue que pour le compte actif ; ceci est le dernier relevé.</translation>
    </message>
    <message>
        <source>1 agy session running — restart it to use the switched account</source>
        <translation>1 session agy en cours — redémarrez-la pour utiliser le compte choisi</translation>
    </message>
    <message>
        <source>%1 agy sessions running — restart them to use the switched account</source>
        <translation>%1 sessions agy en cours — redémarrez-les pour utiliser le compte choisi</translation>
    </message>
    <message>
        <source>Antigravity is running — it keeps the previous account until restarted</source>
        <translation>Antigravity est ouvert — il garde le compte précédent jusqu’au redémarrage</translation>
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
        <source>Log in new account…</source>
        <translation>Connecter un nouveau compte…</translation>
    </message>
    <message>
        <source>Add current login</source>
        <translation>Ajouter la connexion actuelle</translation>
    </message>
    <message>
        <source>Import current Codex login</source>
        <translation>Importer la connexion Codex actuelle</translation>
    </message>
    <message>
        <source>Import current Antigravity login</source>
        <translation>Importer la connexion Antigravity actuelle</translation>
    </message>
    <message>
        <source>Waiting for sign-in in the terminal...</source>
        <translation>En attente de la connexion dans le terminal...</translation>
    </message>
    <message>
        <source>Waiting for browser login...</source>
        <translation>En attente de la connexion dans le navigateur...</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Ajouter</translation>
    </message>
    <message>
        <source>This will capture the currently logged-in Claude Code account.</source>
        <translation>Le compte Claude Code actuellement connecté sera enregistré.</translation>
    </message>
    <message>
        <source>Add Account</source>
        <translation>Ajouter le compte</translation>
    </message>
    <message>
        <source>Claude CLI not found</source>
        <translation>Claude CLI introuvable</translation>
    </message>
    <message>
        <source>Set up…</source>
        <translation>Configurer…</translation>
    </message>
    <message>
        <source>Add your Codex account</source>
        <translation>Ajoutez votre compte Codex</translation>
    </message>
    <message>
        <source>Add your Antigravity account</source>
        <translation>Ajoutez votre compte Antigravity</translation>
    </message>
    <message>
        <source>Log in</source>
        <translation>Se connecter</translation>
    </message>
    <message>
        <source>Import current</source>
        <translation>Importer l’actuel</translation>
    </message>
    <message>
        <source>Log in…</source>
        <translation>Se connecter…</translation>
    </message>
    <message>
        <source>No Claude Code accounts yet</source>
        <translation>Aucun compte Claude Code pour l’instant</translation>
    </message>
    <message>
        <source>No Claude Code accounts in this profile</source>
        <translation>Aucun compte Claude Code dans ce profil</translation>
    </message>
    <message>
        <source>No Codex accounts in this profile</source>
        <translation>Aucun compte Codex dans ce profil</translation>
    </message>
    <message>
        <source>No Antigravity accounts in this profile</source>
        <translation>Aucun compte Antigravity dans ce profil</translation>
    </message>
    <message>
        <source>Not live</source>
        <translation>Inactif</translation>
    </message>
    <message>
        <source>Not in this profile</source>
        <translation>Hors de ce profil</translation>
    </message>
    <message>
        <source>Show less</source>
        <translation>Afficher moins</translation>
    </message>
    <message>
        <source>Show %1 more</source>
        <translation>Afficher %1 de plus</translation>
    </message>
    <message>
        <source>Get started</source>
        <translation>Pour commencer</translation>
    </message>
    <message>
        <source>Add your Claude Code account to get started.</source>
        <translation>Ajoutez votre compte Claude Code pour commencer.</translation>
    </message>
    <message>
        <source>Log in with browser</source>
        <translation>Se connecter avec le navigateur</translation>
    </message>
    <message>
        <source>Add Codex account</source>
        <translation>Ajouter un compte Codex</translation>
    </message>
    <message>
        <source>Import Antigravity login</source>
        <translation>Importer la connexion Antigravity</translation>
    </message>
    <message>
        <source>Live login %1 is not stored in Vondrel.</source>
        <translation>La connexion active %1 n’est pas enregistrée dans Vondrel.</translation>
    </message>
    <message>
        <source>This will store the Claude Code login of %1, the one that is live now.</source>
        <translation>La connexion Claude Code de %1, active en ce moment, sera enregistrée.</translation>
    </message>
    <message>
        <source>Reading the live login…</source>
        <translation>Lecture de la connexion active…</translation>
    </message>
    <message>
        <source>The live Claude Code login could not be read.</source>
        <translation>La connexion Claude Code active n’a pas pu être lue.</translation>
    </message>
</context>
</TS>
