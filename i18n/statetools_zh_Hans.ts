<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_Hans">
<context>
    <name>Vondrel</name>
    <message>
        <source>Waiting for the Codex CLI to refresh its session</source>
        <translation>正在等待 Codex CLI 刷新其会话</translation>
    </message>
    <message>
        <source>Switched Codex account, but the Codex app-server could not be restarted: %1. Restart it with `codex app-server daemon restart`.</source>
        <translation>已切换 Codex 账户，但无法重新启动 Codex app-server：%1。请使用 `codex app-server daemon restart` 重新启动。</translation>
    </message>
    <message>
        <source>Switched Codex account, but ChatGPT (Codex) could not be reopened: %1</source>
        <translation>已切换 Codex 账户，但无法重新打开 ChatGPT (Codex)：%1</translation>
    </message>
    <message>
        <source>This Codex login uses an API key, not a ChatGPT account, so it cannot be managed here.</source>
        <translation>此 Codex 登录使用的是 API 密钥而非 ChatGPT 账户，因此无法在此管理。</translation>
    </message>
    <message>
        <source>Codex account</source>
        <translation>Codex 账户</translation>
    </message>
    <message>
        <source>Switched Antigravity account, but Antigravity could not be reopened: %1</source>
        <translation>已切换 Antigravity 账户，但无法重新打开 Antigravity：%1</translation>
    </message>
    <message>
        <source>could not switch</source>
        <translation>无法切换</translation>
    </message>
    <message>
        <source>%1 was added, but not made the live account: %2</source>
        <translation>已添加 %1，但未设为当前使用的账户：%2</translation>
    </message>
    <message>
        <source>%1 was not added: %2</source>
        <translation>未能添加 %1：%2</translation>
    </message>
    <message>
        <source>The app could not list %1, the account signed in to the tool: %2</source>
        <translation>应用无法添加在工具中登录的账号 %1：%2</translation>
    </message>
</context>
</TS>
