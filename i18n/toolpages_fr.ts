<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>Vondrel</name>
    <message>
        <source>Binary path</source>
        <translation>Chemin de l’exécutable</translation>
    </message>
    <message>
        <source>Binary</source>
        <translation>Exécutable</translation>
    </message>
    <message>
        <source>Auto-detect</source>
        <translation>Détection automatique</translation>
    </message>
    <message>
        <source>%1 — %2</source>
        <translation>%1 — %2</translation>
    </message>
    <message>
        <source>Custom path…</source>
        <translation>Chemin personnalisé…</translation>
    </message>
    <message>
        <source>/absolute/path/to/claude</source>
        <translation>/chemin/absolu/vers/claude</translation>
    </message>
    <message>
        <source>Press Return to apply.</source>
        <translation>Appuyez sur Entrée pour appliquer.</translation>
    </message>
    <message>
        <source>Currently using: %1</source>
        <translation>Utilisé actuellement : %1</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Installed</source>
        <translation>Installé</translation>
    </message>
    <message>
        <source>Latest</source>
        <translation>Dernière</translation>
    </message>
    <message>
        <source>Update available</source>
        <translation>Mise à jour disponible</translation>
    </message>
    <message>
        <source>Refreshing…</source>
        <translation>Actualisation…</translation>
    </message>
    <message>
        <source>Refresh detected paths &amp; versions</source>
        <translation>Actualiser les chemins détectés et les versions</translation>
    </message>
    <message>
        <source>Move the Claude desktop app to the account when switching</source>
        <translation>Basculer l’app de bureau Claude sur le compte lors du changement</translation>
    </message>
    <message>
        <source>If the desktop app is open it is quit and reopened on the account's own login folder. If it does not quit within 15 seconds it is left alone.</source>
        <translation>Si l’app de bureau est ouverte, elle est quittée puis rouverte sur le dossier de connexion du compte. Si elle ne quitte pas en 15 secondes, elle est laissée telle quelle.</translation>
    </message>
    <message>
        <source>Desktop login folder per account</source>
        <translation>Dossier de connexion de bureau par compte</translation>
    </message>
    <message>
        <source>Automatic (new folder on first switch)</source>
        <translation>Automatique (nouveau dossier au premier changement)</translation>
    </message>
    <message>
        <source>New folder (%1)</source>
        <translation>Nouveau dossier (%1)</translation>
    </message>
    <message>
        <source>Don't manage</source>
        <translation>Ne pas gérer</translation>
    </message>
    <message>
        <source>The first launch on a new folder shows the Claude desktop login once.</source>
        <translation>Le premier lancement sur un nouveau dossier affiche une fois la connexion de Claude pour le bureau.</translation>
    </message>
    <message>
        <source>Launching Claude from the application menu or a dock always opens the default folder (Claude). Extensions and settings are kept per folder.</source>
        <translation>Lancer Claude depuis le menu des applications ou un dock ouvre toujours le dossier par défaut (Claude). Les extensions et réglages sont propres à chaque dossier.</translation>
    </message>
    <message>
        <source>Codex CLI</source>
        <translation>Codex CLI</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>État</translation>
    </message>
    <message>
        <source>Codex home</source>
        <translation>Dossier Codex</translation>
    </message>
    <message>
        <source>Not found</source>
        <translation>Introuvable</translation>
    </message>
    <message>
        <source>Install the Codex CLI (for example `npm i -g @openai/codex`) to add Codex accounts.</source>
        <translation>Installez la CLI Codex (par exemple `npm i -g @openai/codex`) pour ajouter des comptes Codex.</translation>
    </message>
    <message>
        <source>Accounts</source>
        <translation>Comptes</translation>
    </message>
    <message>
        <source>No Codex accounts yet. Log in a new account, or import the one the Codex CLI is already using.</source>
        <translation>Aucun compte Codex pour l’instant. Connectez un nouveau compte ou importez celui que la CLI Codex utilise déjà.</translation>
    </message>
    <message>
        <source>Log in new account</source>
        <translation>Connecter un nouveau compte</translation>
    </message>
    <message>
        <source>Import current Codex login</source>
        <translation>Importer la connexion Codex actuelle</translation>
    </message>
    <message>
        <source>Waiting for browser login…</source>
        <translation>En attente de la connexion dans le navigateur…</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Switching accounts rewrites ~/.codex/auth.json. Running Codex sessions keep the previous account until they are restarted.</source>
        <translation>Changer de compte réécrit ~/.codex/auth.json. Les sessions Codex en cours gardent le compte précédent jusqu’à leur redémarrage.</translation>
    </message>
    <message>
        <source>%1 Codex session(s) running now</source>
        <translation>%1 session(s) Codex en cours</translation>
    </message>
    <message>
        <source>App-server</source>
        <translation>Serveur d’app</translation>
    </message>
    <message>
        <source>Running</source>
        <translation>En cours</translation>
    </message>
    <message>
        <source>Not running</source>
        <translation>Arrêté</translation>
    </message>
    <message>
        <source>Restart Codex background apps when switching (app-server and ChatGPT/Codex desktop app)</source>
        <translation>Redémarrer les apps Codex d’arrière-plan lors du changement (serveur d’app et app de bureau ChatGPT/Codex)</translation>
    </message>
    <message>
        <source>They keep the login in memory and would write the previous account back to auth.json. Restarting interrupts running Codex tasks.</source>
        <translation>Elles gardent la connexion en mémoire et réécriraient le compte précédent dans auth.json. Le redémarrage interrompt les tâches Codex en cours.</translation>
    </message>
    <message>
        <source>Remove Codex account?</source>
        <translation>Supprimer le compte Codex ?</translation>
    </message>
    <message>
        <source>Remove Antigravity account?</source>
        <translation>Supprimer le compte Antigravity ?</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Supprimer</translation>
    </message>
    <message>
        <source>Remove account</source>
        <translation>Supprimer le compte</translation>
    </message>
    <message>
        <source>Live</source>
        <translation>Actif</translation>
    </message>
    <message>
        <source>· %1</source>
        <translation>· %1</translation>
    </message>
    <message>
        <source>Antigravity</source>
        <translation>Antigravity</translation>
    </message>
    <message>
        <source>CLI (agy)</source>
        <translation>CLI (agy)</translation>
    </message>
    <message>
        <source>App</source>
        <translation>App</translation>
    </message>
    <message>
        <source>Install the Antigravity CLI (agy) to log in new accounts from Vondrel and to read usage. Switching works with the app alone.</source>
        <translation>Installez la CLI Antigravity (agy) pour connecter de nouveaux comptes depuis Vondrel et lire l’utilisation. Le changement de compte fonctionne avec l’app seule.</translation>
    </message>
    <message>
        <source>No Antigravity accounts yet. Import the account Antigravity is already using, or log in a new one.</source>
        <translation>Aucun compte Antigravity pour l’instant. Importez le compte qu’Antigravity utilise déjà ou connectez-en un nouveau.</translation>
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
        <source>Logging in a new account signs Antigravity out (the current login is kept in Vondrel) and opens agy in a terminal: sign in there or in the Antigravity app, and Vondrel adds the account.</source>
        <translation>Connecter un nouveau compte déconnecte Antigravity (la connexion actuelle est conservée dans Vondrel) et ouvre agy dans un terminal : connectez-vous là ou dans l’app Antigravity, et Vondrel ajoute le compte.</translation>
    </message>
    <message>
        <source>Switching accounts rewrites the Antigravity login in the keyring. Running agy sessions keep the previous account until they are restarted.</source>
        <translation>Changer de compte réécrit la connexion Antigravity dans le trousseau de clés. Les sessions agy en cours gardent le compte précédent jusqu’à leur redémarrage.</translation>
    </message>
    <message>
        <source>%1 agy session(s) running now</source>
        <translation>%1 session(s) agy en cours</translation>
    </message>
    <message>
        <source>Quit and reopen the Antigravity app when switching</source>
        <translation>Quitter et rouvrir l’app Antigravity lors du changement</translation>
    </message>
    <message>
        <source>The app keeps the login in memory and would write the previous account back. Quitting it interrupts running agents.</source>
        <translation>L’app garde la connexion en mémoire et réécrirait le compte précédent. La quitter interrompt les agents en cours.</translation>
    </message>
</context>
</TS>
