<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja">
<context>
    <name>Vondrel</name>
    <message>
        <source>Waiting for the Codex CLI to refresh its session</source>
        <translation>Codex CLI がセッションを更新するのを待っています</translation>
    </message>
    <message>
        <source>Switched Codex account, but the Codex app-server could not be restarted: %1. Restart it with `codex app-server daemon restart`.</source>
        <translation>Codex アカウントを切り替えましたが、Codex app-server を再起動できませんでした: %1。`codex app-server daemon restart` で再起動してください。</translation>
    </message>
    <message>
        <source>Switched Codex account, but ChatGPT (Codex) could not be reopened: %1</source>
        <translation>Codex アカウントを切り替えましたが、ChatGPT (Codex) を再度開けませんでした: %1</translation>
    </message>
    <message>
        <source>This Codex login uses an API key, not a ChatGPT account, so it cannot be managed here.</source>
        <translation>この Codex ログインは ChatGPT アカウントではなく API キーを使用しているため、ここでは管理できません。</translation>
    </message>
    <message>
        <source>Codex account</source>
        <translation>Codex アカウント</translation>
    </message>
    <message>
        <source>Switched Antigravity account, but Antigravity could not be reopened: %1</source>
        <translation>Antigravity アカウントを切り替えましたが、Antigravity を再度開けませんでした: %1</translation>
    </message>
    <message>
        <source>could not switch</source>
        <translation>切り替えできませんでした</translation>
    </message>
    <message>
        <source>%1 was added, but not made the live account: %2</source>
        <translation>%1 を追加しましたが、使用中のアカウントにはしていません: %2</translation>
    </message>
    <message>
        <source>%1 was not added: %2</source>
        <translation>%1 を追加できませんでした: %2</translation>
    </message>
    <message>
        <source>The app could not list %1, the account signed in to the tool: %2</source>
        <translation>ツールにサインインしているアカウント %1 をアプリに追加できませんでした: %2</translation>
    </message>
</context>
</TS>
