<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>Vondrel</name>
    <message>
        <source>Edit label</source>
        <translation>Modifier le libellé</translation>
    </message>
    <message>
        <source>Re-authenticate (fix stale token)</source>
        <translation>Se réauthentifier (corriger un jeton périmé)</translation>
    </message>
    <message>
        <source>Open Claude desktop as this account</source>
        <translation>Ouvrir Claude Desktop avec ce compte</translation>
    </message>
    <message>
        <source>Exclude from auto-switch</source>
        <translation>Exclure du changement automatique</translation>
    </message>
    <message>
        <source>Include in auto-switch</source>
        <translation>Inclure dans le changement automatique</translation>
    </message>
    <message>
        <source>Profiles</source>
        <translation>Profils</translation>
    </message>
    <message>
        <source>Remove account</source>
        <translation>Supprimer le compte</translation>
    </message>
    <message>
        <source>Custom label</source>
        <translation>Libellé personnalisé</translation>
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
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Switch</source>
        <translation>Basculer</translation>
    </message>
    <message>
        <source>%1 resets in %2</source>
        <translation>%1 : réinitialisation dans %2</translation>
    </message>
    <message>
        <source>%1: %2 · resets %3</source>
        <translation>%1 : %2 · réinitialisation %3</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1 : %2</translation>
    </message>
    <message>
        <source>Waiting for the Codex CLI to refresh its session</source>
        <translation>En attente du renouvellement de session par la CLI Codex</translation>
    </message>
    <message>
        <source>Session expired — re-login</source>
        <translation>Session expirée — reconnectez-vous</translation>
    </message>
    <message>
        <source>Updated %1 ago</source>
        <translation>Mis à jour il y a %1</translation>
    </message>
    <message>
        <source>Remove Claude Code account?</source>
        <translation>Supprimer le compte Claude Code ?</translation>
    </message>
    <message>
        <source>Its stored login is deleted from Vondrel.</source>
        <translation>Sa connexion enregistrée est effacée de Vondrel.</translation>
    </message>
    <message>
        <source>Its stored login is deleted from Vondrel, and %1 switches to %2.</source>
        <translation>Sa connexion enregistrée est effacée de Vondrel et %1 passe à %2.</translation>
    </message>
    <message>
        <source>Its stored login is deleted from Vondrel; %1 stays logged in with it, without a stored copy.</source>
        <translation>Sa connexion enregistrée est effacée de Vondrel ; %1 reste connecté avec ce compte, sans copie enregistrée.</translation>
    </message>
</context>
</TS>
