<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>Vondrel</name>
    <message>
        <source>Quit the Claude desktop app yourself, then open it with &quot;Open Claude desktop as this account&quot;: a process that may be it is running (%1), but it cannot be told apart from other programs started the same way, so it was left as it is and no second one was started.</source>
        <translation>Beende die Claude-Desktop-App selbst und öffne sie dann über „Claude Desktop mit diesem Konto öffnen“: Ein Prozess, der sie sein könnte, läuft (%1), lässt sich aber nicht von anderen, ebenso gestarteten Programmen unterscheiden. Er wurde daher nicht angetastet, und keine zweite App wurde gestartet.</translation>
    </message>
    <message>
        <source>Found the desktop app at %1. A process that may be the desktop app is running (%2), but it cannot be told apart from other programs started the same way, so switching leaves it alone and starts no second one. Quit the desktop app yourself; started again by &quot;Open Claude desktop as this account&quot;, it follows the accounts.</source>
        <translation>Desktop-App gefunden unter %1. Ein Prozess, der die Desktop-App sein könnte, läuft (%2), lässt sich aber nicht von anderen, ebenso gestarteten Programmen unterscheiden. Ein Wechsel lässt ihn daher in Ruhe und startet keine zweite App. Beende die Desktop-App selbst; neu gestartet über „Claude Desktop mit diesem Konto öffnen“ folgt sie den Konten.</translation>
    </message>
    <message>
        <source>Quit ChatGPT (Codex) yourself, then start it again: the Codex account was switched, but a process that may be ChatGPT (Codex) is running (%1) and keeps the previous account's login, as it cannot be told apart from other programs started the same way and was left as it is.</source>
        <translation>Beende ChatGPT (Codex) selbst und starte es dann erneut: Das Codex-Konto wurde gewechselt, aber ein Prozess, der ChatGPT (Codex) sein könnte, läuft (%1) und behält die Anmeldung des vorigen Kontos, da er sich nicht von anderen, ebenso gestarteten Programmen unterscheiden lässt und nicht angetastet wurde.</translation>
    </message>
</context>
</TS>
