<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_Hans">
<context>
    <name>Vondrel</name>
    <message>
        <source>Waiting for usage data...</source>
        <translation>正在等待用量数据...</translation>
    </message>
    <message>
        <source>Re-login</source>
        <translation>重新登录</translation>
    </message>
    <message>
        <source>Weekly limit for %1</source>
        <translation>%1 的每周限额</translation>
    </message>
    <message>
        <source>Open Codex settings</source>
        <translation>打开 Codex 设置</translation>
    </message>
    <message>
        <source>Open Antigravity settings</source>
        <translation>打开 Antigravity 设置</translation>
    </message>
    <message>
        <source>1 Codex session running — restart it to use the switched account</source>
        <translation>有 1 个 Codex 会话正在运行 — 重启它以使用切换后的账户</translation>
    </message>
    <message>
        <source>%1 Codex sessions running — restart them to use the switched account</source>
        <translation>有 %1 个 Codex 会话正在运行 — 重启它们以使用切换后的账户</translation>
    </message>
    <message>
        <source>Codex app-server or ChatGPT (Codex) running — they keep the previous account until restarted</source>
        <translation>Codex app-server 或 ChatGPT (Codex) 正在运行 — 重启前它们仍使用之前的账户</translation>
    </message>
    <message>
        <source>Usage is read only for the live account; this is the last reading.</source>
        <translation>仅读取当前账户的用量；这是上一次的读数。</translation>
    </message>
    <message>
        <source>1 agy session running — restart it to use the switched account</source>
        <translation>有 1 个 agy 会话正在运行 — 重启它以使用切换后的账户</translation>
    </message>
    <message>
        <source>%1 agy sessions running — restart them to use the switched account</source>
        <translation>有 %1 个 agy 会话正在运行 — 重启它们以使用切换后的账户</translation>
    </message>
    <message>
        <source>Antigravity is running — it keeps the previous account until restarted</source>
        <translation>Antigravity 正在运行 — 重启前仍使用之前的账户</translation>
    </message>
    <message>
        <source>Extra usage</source>
        <translation>额外用量</translation>
    </message>
    <message>
        <source>On</source>
        <translation>开</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>关</translation>
    </message>
    <message>
        <source>Log in new account…</source>
        <translation>登录新账户…</translation>
    </message>
    <message>
        <source>Add current login</source>
        <translation>添加当前登录</translation>
    </message>
    <message>
        <source>Import current Codex login</source>
        <translation>导入当前 Codex 登录</translation>
    </message>
    <message>
        <source>Import current Antigravity login</source>
        <translation>导入当前 Antigravity 登录</translation>
    </message>
    <message>
        <source>Waiting for sign-in in the terminal...</source>
        <translation>正在等待在终端中登录...</translation>
    </message>
    <message>
        <source>Waiting for browser login...</source>
        <translation>正在等待浏览器登录...</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>添加</translation>
    </message>
    <message>
        <source>This will capture the currently logged-in Claude Code account.</source>
        <translation>这将保存当前已登录的 Claude Code 账户。</translation>
    </message>
    <message>
        <source>Add Account</source>
        <translation>添加账户</translation>
    </message>
    <message>
        <source>Claude CLI not found</source>
        <translation>未找到 Claude CLI</translation>
    </message>
    <message>
        <source>Set up…</source>
        <translation>设置…</translation>
    </message>
    <message>
        <source>Add your Codex account</source>
        <translation>添加你的 Codex 账户</translation>
    </message>
    <message>
        <source>Add your Antigravity account</source>
        <translation>添加你的 Antigravity 账户</translation>
    </message>
    <message>
        <source>Log in</source>
        <translation>登录</translation>
    </message>
    <message>
        <source>Import current</source>
        <translation>导入当前</translation>
    </message>
    <message>
        <source>Log in…</source>
        <translation>登录…</translation>
    </message>
    <message>
        <source>No Claude Code accounts yet</source>
        <translation>还没有 Claude Code 账户</translation>
    </message>
    <message>
        <source>No Claude Code accounts in this profile</source>
        <translation>此配置中没有 Claude Code 账户</translation>
    </message>
    <message>
        <source>No Codex accounts in this profile</source>
        <translation>此配置中没有 Codex 账户</translation>
    </message>
    <message>
        <source>No Antigravity accounts in this profile</source>
        <translation>此配置中没有 Antigravity 账户</translation>
    </message>
    <message>
        <source>Not live</source>
        <translation>未启用</translation>
    </message>
    <message>
        <source>Not in this profile</source>
        <translation>不在此配置中</translation>
    </message>
    <message>
        <source>Show less</source>
        <translation>收起</translation>
    </message>
    <message>
        <source>Show %1 more</source>
        <translation>再显示 %1 个</translation>
    </message>
    <message>
        <source>Get started</source>
        <translation>开始使用</translation>
    </message>
    <message>
        <source>Add your Claude Code account to get started.</source>
        <translation>添加你的 Claude Code 账户即可开始。</translation>
    </message>
    <message>
        <source>Log in with browser</source>
        <translation>使用浏览器登录</translation>
    </message>
    <message>
        <source>Add Codex account</source>
        <translation>添加 Codex 账户</translation>
    </message>
    <message>
        <source>Import Antigravity login</source>
        <translation>导入 Antigravity 登录</translation>
    </message>
    <message>
        <source>Live login %1 is not stored in Vondrel.</source>
        <translation>当前登录 %1 未保存在 Vondrel 中。</translation>
    </message>
    <message>
        <source>This will store the Claude Code login of %1, the one that is live now.</source>
        <translation>这将保存 %1 当前处于活动状态的 Claude Code 登录。</translation>
    </message>
    <message>
        <source>Reading the live login…</source>
        <translation>正在读取当前登录…</translation>
    </message>
    <message>
        <source>The live Claude Code login could not be read.</source>
        <translation>无法读取当前的 Claude Code 登录。</translation>
    </message>
</context>
</TS>
