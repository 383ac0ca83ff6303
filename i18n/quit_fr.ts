<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>Vondrel</name>
    <message>
        <source>Quitting…</source>
        <translation>Fermeture…</translation>
    </message>
    <message>
        <source>Waiting for:</source>
        <translation>En attente de :</translation>
    </message>
    <message>
        <source>A switch finishing its writes</source>
        <translation>La fin d’un changement de compte</translation>
    </message>
    <message>
        <source>A login renewal</source>
        <translation>Un renouvellement de connexion</translation>
    </message>
    <message>
        <source>The login renewal of %1</source>
        <translation>Le renouvellement de la connexion de %1</translation>
    </message>
    <message>
        <source>The Claude desktop app moving to the folder of %1</source>
        <translation>Le passage de l’application de bureau Claude au dossier de %1</translation>
    </message>
    <message>
        <source>The Claude desktop app closing, to start again on the folder of %1</source>
        <translation>La fermeture de l’application de bureau Claude, pour la redémarrer sur le dossier de %1</translation>
    </message>
    <message>
        <source>The Claude desktop app starting on the folder of %1</source>
        <translation>Le démarrage de l’application de bureau Claude sur le dossier de %1</translation>
    </message>
    <message>
        <source>Work that must not be cut short</source>
        <translation>Une tâche qui ne doit pas être interrompue</translation>
    </message>
    <message>
        <source>The desktop session is being saved; switching and logging in are unavailable until it is done.</source>
        <translation>La session du bureau est en cours d’enregistrement ; changer de compte ou se connecter n’est pas possible avant la fin.</translation>
    </message>
    <message>
        <source>Nothing was changed: the desktop session is being saved. Try again in a moment.</source>
        <translation>Rien n’a été modifié : la session du bureau est en cours d’enregistrement. Réessayez dans un instant.</translation>
    </message>
    <message>
        <source>Not every tool was switched: the desktop session was being saved. Activate the profile again.</source>
        <translation>Tous les outils n’ont pas été changés : la session du bureau était en cours d’enregistrement. Activez à nouveau le profil.</translation>
    </message>
    <message>
        <source>Renewed once the desktop session has been saved.</source>
        <translation>Renouvelé une fois la session du bureau enregistrée.</translation>
    </message>
</context>
</TS>
