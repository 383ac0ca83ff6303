<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>Vondrel</name>
    <message>
        <source>%1 does not say for sure which program it starts</source>
        <translation>%1 ne dit pas avec certitude quel programme il lance</translation>
    </message>
    <message>
        <source>%1 runs it in a sandbox</source>
        <translation>%1 la lance dans un bac à sable</translation>
    </message>
    <message>
        <source>%1 is a self-mounting image</source>
        <translation>%1 est une image qui se monte elle-même</translation>
    </message>
    <message>
        <source>Quit the Claude desktop app if it is open, then open it with &quot;Open Claude desktop as this account&quot;: it may still be on the previous account, as it cannot be seen running when started another way, since %1.</source>
        <translation>Quittez l’app de bureau Claude si elle est ouverte, puis ouvrez-la par « Ouvrir Claude Desktop avec ce compte » : elle est peut-être encore sur le compte précédent, car lancée autrement elle ne peut être vue en cours d’exécution, puisque %1.</translation>
    </message>
    <message>
        <source>Quit ChatGPT (Codex) if it is open, then start it again: the Codex account was switched, but ChatGPT (Codex) may still be on the previous account, as it cannot be seen running, since %1.</source>
        <translation>Quittez ChatGPT (Codex) s’il est ouvert, puis relancez-le : le compte Codex a été changé, mais ChatGPT (Codex) est peut-être encore sur le compte précédent, car il ne peut être vu en cours d’exécution, puisque %1.</translation>
    </message>
    <message>
        <source>If the Claude desktop app was already open, quit that one: it was opened again on the account's folder, and the earlier one keeps its previous account and cannot be seen running, since %1.</source>
        <translation>Si l’app de bureau Claude était déjà ouverte, quittez l’ancienne : elle a été rouverte sur le dossier du compte, et l’ancienne garde son compte précédent et ne peut être vue en cours d’exécution, puisque %1.</translation>
    </message>
    <message>
        <source>Found the desktop app at %1. No running desktop app is seen, but one started another way than &quot;Open Claude desktop as this account&quot; would not be, since %2. If it is open, quit it, then open it with &quot;Open Claude desktop as this account&quot;: then it follows the accounts.</source>
        <translation>App de bureau trouvée dans %1. Aucune app de bureau en cours n’est vue, mais une app lancée autrement que par « Ouvrir Claude Desktop avec ce compte » ne le serait pas, puisque %2. Si elle est ouverte, quittez-la, puis ouvrez-la par « Ouvrir Claude Desktop avec ce compte » : elle suit alors les comptes.</translation>
    </message>
    <message>
        <source>Found the desktop app at %1. It is not running.</source>
        <translation>App de bureau trouvée dans %1. Elle n’est pas en cours d’exécution.</translation>
    </message>
    <message>
        <source>Found the desktop app at %1. It is running (%2) and follows the accounts.</source>
        <translation>App de bureau trouvée dans %1. Elle est en cours d’exécution (%2) et suit les comptes.</translation>
    </message>
</context>
</TS>
