<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>Vondrel</name>
    <message>
        <source>%1 does not say for sure which program it starts</source>
        <translation>%1 nicht sicher sagt, welches Programm es startet</translation>
    </message>
    <message>
        <source>%1 runs it in a sandbox</source>
        <translation>%1 sie in einer Sandbox ausführt</translation>
    </message>
    <message>
        <source>%1 is a self-mounting image</source>
        <translation>%1 ein sich selbst einhängendes Abbild ist</translation>
    </message>
    <message>
        <source>Quit the Claude desktop app if it is open, then open it with &quot;Open Claude desktop as this account&quot;: it may still be on the previous account, as it cannot be seen running when started another way, since %1.</source>
        <translation>Beende die Claude-Desktop-App, falls sie geöffnet ist, und öffne sie dann über „Claude Desktop mit diesem Konto öffnen“: Sie nutzt vielleicht noch das vorige Konto, da sie anders gestartet nicht als laufend zu erkennen ist, weil %1.</translation>
    </message>
    <message>
        <source>Quit ChatGPT (Codex) if it is open, then start it again: the Codex account was switched, but ChatGPT (Codex) may still be on the previous account, as it cannot be seen running, since %1.</source>
        <translation>Beende ChatGPT (Codex), falls es geöffnet ist, und starte es dann erneut: Das Codex-Konto wurde gewechselt, aber ChatGPT (Codex) nutzt vielleicht noch das vorige Konto, da es nicht als laufend zu erkennen ist, weil %1.</translation>
    </message>
    <message>
        <source>If the Claude desktop app was already open, quit that one: it was opened again on the account's folder, and the earlier one keeps its previous account and cannot be seen running, since %1.</source>
        <translation>War die Claude-Desktop-App schon geöffnet, beende die ältere: Sie wurde im Ordner des Kontos erneut geöffnet, und die ältere behält ihr voriges Konto und ist nicht als laufend zu erkennen, weil %1.</translation>
    </message>
    <message>
        <source>Found the desktop app at %1. No running desktop app is seen, but one started another way than &quot;Open Claude desktop as this account&quot; would not be, since %2. If it is open, quit it, then open it with &quot;Open Claude desktop as this account&quot;: then it follows the accounts.</source>
        <translation>Desktop-App gefunden unter %1. Keine laufende Desktop-App zu sehen; eine anders als über „Claude Desktop mit diesem Konto öffnen“ gestartete wäre es aber nicht, weil %2. Ist sie geöffnet, beende sie und öffne sie dann über „Claude Desktop mit diesem Konto öffnen“: Dann folgt sie den Konten.</translation>
    </message>
    <message>
        <source>Found the desktop app at %1. It is not running.</source>
        <translation>Desktop-App gefunden unter %1. Sie läuft nicht.</translation>
    </message>
    <message>
        <source>Found the desktop app at %1. It is running (%2) and follows the accounts.</source>
        <translation>Desktop-App gefunden unter %1. Sie läuft (%2) und folgt den Konten.</translation>
    </message>
</context>
</TS>
