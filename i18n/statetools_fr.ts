<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>Vondrel</name>
    <message>
        <source>Waiting for the Codex CLI to refresh its session</source>
        <translation>En attente du renouvellement de la session par la CLI Codex</translation>
    </message>
    <message>
        <source>Switched Codex account, but the Codex app-server could not be restarted: %1. Restart it with `codex app-server daemon restart`.</source>
        <translation>Compte Codex changé, mais le serveur d’application Codex n’a pas pu être redémarré : %1. Redémarrez-le avec `codex app-server daemon restart`.</translation>
    </message>
    <message>
        <source>Switched Codex account, but ChatGPT (Codex) could not be reopened: %1</source>
        <translation>Compte Codex changé, mais ChatGPT (Codex) n’a pas pu être rouvert : %1</translation>
    </message>
    <message>
        <source>This Codex login uses an API key, not a ChatGPT account, so it cannot be managed here.</source>
        <translation>Cette connexion Codex utilise une clé API et non un compte ChatGPT ; elle ne peut donc pas être gérée ici.</translation>
    </message>
    <message>
        <source>Codex account</source>
        <translation>Compte Codex</translation>
    </message>
    <message>
        <source>Switched Antigravity account, but Antigravity could not be reopened: %1</source>
        <translation>Compte Antigravity changé, mais Antigravity n’a pas pu être rouvert : %1</translation>
    </message>
    <message>
        <source>could not switch</source>
        <translation>changement impossible</translation>
    </message>
    <message>
        <source>%1 was added, but not made the live account: %2</source>
        <translation>%1 a été ajouté, mais n’est pas devenu le compte actif : %2</translation>
    </message>
    <message>
        <source>%1 was not added: %2</source>
        <translation>%1 n’a pas été ajouté : %2</translation>
    </message>
    <message>
        <source>The app could not list %1, the account signed in to the tool: %2</source>
        <translation>L’app n’a pas pu ajouter %1, le compte connecté dans l’outil : %2</translation>
    </message>
</context>
</TS>
