<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>Vondrel</name>
    <message>
        <source>No stored credentials for %1. Use re-authenticate to fix.</source>
        <translation>Aucun identifiant enregistré pour %1. Réauthentifiez-vous pour corriger.</translation>
    </message>
    <message>
        <source>Credential storage is temporarily unavailable. Try again shortly.</source>
        <translation>Le stockage des identifiants est temporairement indisponible. Réessayez dans un instant.</translation>
    </message>
    <message>
        <source>Switched to %1, but the Claude CLI is authenticating via %2 instead of the stored login, so it will not use this account.</source>
        <translation>Basculé vers %1, mais la CLI Claude s’authentifie via %2 au lieu de la connexion enregistrée : elle n’utilisera donc pas ce compte.</translation>
    </message>
    <message>
        <source>Claude desktop app is not installed.</source>
        <translation>L’application de bureau Claude n’est pas installée.</translation>
    </message>
    <message>
        <source>The Claude desktop app did not quit in time and still uses its previous login.</source>
        <translation>L’application de bureau Claude ne s’est pas fermée à temps et utilise toujours la connexion précédente.</translation>
    </message>
    <message>
        <source>The Claude desktop app was quit but could not be reopened: %1</source>
        <translation>L’application de bureau Claude a été quittée mais n’a pas pu être rouverte : %1</translation>
    </message>
    <message>
        <source>The Claude desktop app could not be started: %1</source>
        <translation>L’application de bureau Claude n’a pas pu être lancée : %1</translation>
    </message>
    <message>
        <source>Claude CLI is authenticating via %1 instead of a stored %2 login, so it reports no account. Unset ANTHROPIC_AUTH_TOKEN / CLAUDE_CODE_OAUTH_TOKEN / ANTHROPIC_PROFILE and remove any apiKeyHelper, then try again.</source>
        <translation>La CLI Claude s’authentifie via %1 au lieu d’une connexion %2 enregistrée : elle ne signale donc aucun compte. Supprimez ANTHROPIC_AUTH_TOKEN / CLAUDE_CODE_OAUTH_TOKEN / ANTHROPIC_PROFILE ainsi que tout apiKeyHelper, puis réessayez.</translation>
    </message>
    <message>
        <source>Claude CLI not found</source>
        <translation>CLI Claude introuvable</translation>
    </message>
    <message>
        <source>Login did not complete</source>
        <translation>La connexion n’a pas abouti</translation>
    </message>
    <message>
        <source>Account already exists - credentials refreshed</source>
        <translation>Le compte existe déjà – identifiants actualisés</translation>
    </message>
    <message>
        <source>Could not capture credentials</source>
        <translation>Impossible de récupérer les identifiants</translation>
    </message>
    <message>
        <source>Not logged in to Claude. Run 'claude auth login' first.</source>
        <translation>Non connecté à Claude. Exécutez d’abord « claude auth login ».</translation>
    </message>
    <message>
        <source>Account already exists</source>
        <translation>Le compte existe déjà</translation>
    </message>
    <message>
        <source>Could not capture auth token from keyring</source>
        <translation>Impossible de récupérer le jeton d’authentification dans le trousseau de clés</translation>
    </message>
    <message>
        <source>Could not capture auth token from keyring: this login is already stored for another account.</source>
        <translation>Impossible de récupérer le jeton d’authentification dans le trousseau de clés : cette connexion est déjà enregistrée pour un autre compte.</translation>
    </message>
    <message>
        <source>The Claude Code login changed while it was being read; nothing was added.</source>
        <translation>La connexion Claude Code a changé pendant sa lecture ; rien n’a été ajouté.</translation>
    </message>
    <message>
        <source>Logged in as %1, but expected %2. Credentials not updated.</source>
        <translation>Connecté en tant que %1, mais %2 était attendu. Identifiants non mis à jour.</translation>
    </message>
    <message>
        <source>The stored login of %1 could not be deleted yet; Vondrel will try again.</source>
        <translation>La connexion enregistrée de %1 n’a pas encore pu être supprimée ; Vondrel réessaiera.</translation>
    </message>
    <message>
        <source>The stored login of %1 stays: other settings still hold it. It is deleted once they remove it too.</source>
        <translation>La connexion enregistrée de %1 est conservée : d’autres réglages la contiennent encore. Elle sera supprimée quand ils la retireront aussi.</translation>
    </message>
    <message>
        <source>The stored login of %1 stays: the settings in %2 still hold it. It is deleted once they remove it too.</source>
        <translation>La connexion enregistrée de %1 est conservée : les réglages dans %2 la contiennent encore. Elle sera supprimée quand ils la retireront aussi.</translation>
    </message>
    <message>
        <source>Claude Code is logged in as %1, which is not stored. Add it first (Add current login) so switching does not discard it.</source>
        <translation>Claude Code est connecté en tant que %1, qui n’est pas enregistré. Ajoutez-le d’abord (Ajouter la connexion actuelle) pour que le changement de compte ne le supprime pas.</translation>
    </message>
    <message>
        <source>Claude Code is logged in as %1, whose login could not be saved to its stored account, so nothing was switched. Try again shortly.</source>
        <translation>Claude Code est connecté en tant que %1, dont la connexion n’a pas pu être enregistrée dans son compte : rien n’a été changé. Réessayez dans un instant.</translation>
    </message>
</context>
</TS>
