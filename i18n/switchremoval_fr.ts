<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>Vondrel</name>
    <message>
        <source>%1 was removed during the switch. The Claude CLI uses %2 again.</source>
        <translation>%1 a été supprimé pendant le changement. La Claude CLI utilise de nouveau %2.</translation>
    </message>
    <message>
        <source>%1 was removed during the switch. The %2 login now in use belongs to no stored account.</source>
        <translation>%1 a été supprimé pendant le changement. La connexion %2 en cours n’appartient à aucun compte enregistré.</translation>
    </message>
</context>
</TS>
