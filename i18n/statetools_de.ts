<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>Vondrel</name>
    <message>
        <source>Waiting for the Codex CLI to refresh its session</source>
        <translation>Warten, bis die Codex-CLI ihre Sitzung erneuert</translation>
    </message>
    <message>
        <source>Switched Codex account, but the Codex app-server could not be restarted: %1. Restart it with `codex app-server daemon restart`.</source>
        <translation>Codex-Konto gewechselt, aber der Codex-App-Server konnte nicht neu gestartet werden: %1. Starte ihn mit `codex app-server daemon restart` neu.</translation>
    </message>
    <message>
        <source>Switched Codex account, but ChatGPT (Codex) could not be reopened: %1</source>
        <translation>Codex-Konto gewechselt, aber ChatGPT (Codex) konnte nicht wieder geöffnet werden: %1</translation>
    </message>
    <message>
        <source>This Codex login uses an API key, not a ChatGPT account, so it cannot be managed here.</source>
        <translation>Diese Codex-Anmeldung verwendet einen API-Schlüssel statt eines ChatGPT-Kontos und kann daher hier nicht verwaltet werden.</translation>
    </message>
    <message>
        <source>Codex account</source>
        <translation>Codex-Konto</translation>
    </message>
    <message>
        <source>Switched Antigravity account, but Antigravity could not be reopened: %1</source>
        <translation>Antigravity-Konto gewechselt, aber Antigravity konnte nicht wieder geöffnet werden: %1</translation>
    </message>
    <message>
        <source>could not switch</source>
        <translation>Wechsel nicht möglich</translation>
    </message>
    <message>
        <source>%1 was added, but not made the live account: %2</source>
        <translation>%1 wurde hinzugefügt, aber nicht zum aktiven Konto gemacht: %2</translation>
    </message>
    <message>
        <source>%1 was not added: %2</source>
        <translation>%1 wurde nicht hinzugefügt: %2</translation>
    </message>
    <message>
        <source>The app could not list %1, the account signed in to the tool: %2</source>
        <translation>Die App konnte %1, das im Tool angemeldete Konto, nicht aufnehmen: %2</translation>
    </message>
</context>
</TS>
