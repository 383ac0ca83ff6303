<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>Vondrel</name>
    <message>
        <source>Quit the Claude desktop app yourself, then open it with &quot;Open Claude desktop as this account&quot;: a process that may be it is running (%1), but it cannot be told apart from other programs started the same way, so it was left as it is and no second one was started.</source>
        <translation>Quittez vous-même l’app de bureau Claude, puis ouvrez-la par « Ouvrir Claude Desktop avec ce compte » : un processus qui pourrait être elle est en cours (%1), mais il ne peut être distingué d’autres programmes lancés de la même façon : il a été laissé tel quel et aucune seconde app n’a été lancée.</translation>
    </message>
    <message>
        <source>Found the desktop app at %1. A process that may be the desktop app is running (%2), but it cannot be told apart from other programs started the same way, so switching leaves it alone and starts no second one. Quit the desktop app yourself; started again by &quot;Open Claude desktop as this account&quot;, it follows the accounts.</source>
        <translation>App de bureau trouvée dans %1. Un processus qui pourrait être l’app de bureau est en cours (%2), mais il ne peut être distingué d’autres programmes lancés de la même façon : un changement de compte le laisse donc tel quel et n’en lance pas de second. Quittez vous-même l’app de bureau ; relancée par « Ouvrir Claude Desktop avec ce compte », elle suit les comptes.</translation>
    </message>
    <message>
        <source>Quit ChatGPT (Codex) yourself, then start it again: the Codex account was switched, but a process that may be ChatGPT (Codex) is running (%1) and keeps the previous account's login, as it cannot be told apart from other programs started the same way and was left as it is.</source>
        <translation>Quittez vous-même ChatGPT (Codex), puis relancez-le : le compte Codex a été changé, mais un processus qui pourrait être ChatGPT (Codex) est en cours (%1) et garde la connexion du compte précédent, car il ne peut être distingué d’autres programmes lancés de la même façon et a été laissé tel quel.</translation>
    </message>
</context>
</TS>
