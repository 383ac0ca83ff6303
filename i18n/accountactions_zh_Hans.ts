<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_Hans">
<context>
    <name>Vondrel</name>
    <message>
        <source>Edit label</source>
        <translation>编辑标签</translation>
    </message>
    <message>
        <source>Re-authenticate (fix stale token)</source>
        <translation>重新认证（修复过期令牌）</translation>
    </message>
    <message>
        <source>Open Claude desktop as this account</source>
        <translation>以此账户打开 Claude 桌面版</translation>
    </message>
    <message>
        <source>Exclude from auto-switch</source>
        <translation>从自动切换中排除</translation>
    </message>
    <message>
        <source>Include in auto-switch</source>
        <translation>纳入自动切换</translation>
    </message>
    <message>
        <source>Profiles</source>
        <translation>配置文件</translation>
    </message>
    <message>
        <source>Remove account</source>
        <translation>移除账户</translation>
    </message>
    <message>
        <source>Custom label</source>
        <translation>自定义标签</translation>
    </message>
    <message>
        <source>Remove Codex account?</source>
        <translation>移除 Codex 账户？</translation>
    </message>
    <message>
        <source>Remove Antigravity account?</source>
        <translation>移除 Antigravity 账户？</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>移除</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Switch</source>
        <translation>切换</translation>
    </message>
    <message>
        <source>%1 resets in %2</source>
        <translation>%1 将在 %2 后重置</translation>
    </message>
    <message>
        <source>%1: %2 · resets %3</source>
        <translation>%1：%2 · 重置于 %3</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1：%2</translation>
    </message>
    <message>
        <source>Waiting for the Codex CLI to refresh its session</source>
        <translation>正在等待 Codex CLI 刷新其会话</translation>
    </message>
    <message>
        <source>Session expired — re-login</source>
        <translation>会话已过期 — 请重新登录</translation>
    </message>
    <message>
        <source>Updated %1 ago</source>
        <translation>%1前更新</translation>
    </message>
    <message>
        <source>Remove Claude Code account?</source>
        <translation>移除 Claude Code 账户？</translation>
    </message>
    <message>
        <source>Its stored login is deleted from Vondrel.</source>
        <translation>其已保存的登录将从 Vondrel 中删除。</translation>
    </message>
    <message>
        <source>Its stored login is deleted from Vondrel, and %1 switches to %2.</source>
        <translation>其已保存的登录将从 Vondrel 中删除，%1 将切换到 %2。</translation>
    </message>
    <message>
        <source>Its stored login is deleted from Vondrel; %1 stays logged in with it, without a stored copy.</source>
        <translation>其已保存的登录将从 Vondrel 中删除；%1 仍以该账户登录，但没有已保存的副本。</translation>
    </message>
</context>
</TS>
