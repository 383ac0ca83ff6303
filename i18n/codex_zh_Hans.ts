<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_Hans">
<context>
    <name>Vondrel</name>
    <message>
        <source>Invalid Codex auth.json: %1</source>
        <translation>无效的 Codex auth.json：%1</translation>
    </message>
    <message>
        <source>Codex is logged in with an account Vondrel does not manage. Import it first (Settings → Codex) so switching does not discard it.</source>
        <translation>Codex 当前登录的账户不受 Vondrel 管理。请先导入该账户（设置 → Codex），以免切换时将其丢弃。</translation>
    </message>
    <message>
        <source>Codex login failed: %1</source>
        <translation>Codex 登录失败：%1</translation>
    </message>
    <message>
        <source>Codex usage endpoint is rate limited.</source>
        <translation>Codex 用量接口已被限流。</translation>
    </message>
    <message>
        <source>Codex usage request failed (HTTP %1).</source>
        <translation>Codex 用量请求失败（HTTP %1）。</translation>
    </message>
    <message>
        <source>Could not stop the Codex app-server to switch accounts: %1</source>
        <translation>无法停止 Codex app-server 以切换账户：%1</translation>
    </message>
    <message>
        <source>The codex CLI was not found.</source>
        <translation>未找到 codex CLI。</translation>
    </message>
    <message>
        <source>Codex is not logged in.</source>
        <translation>Codex 未登录。</translation>
    </message>
    <message>
        <source>No stored Codex credentials for this account.</source>
        <translation>此账户没有已保存的 Codex 凭据。</translation>
    </message>
    <message>
        <source>Codex login was cancelled.</source>
        <translation>Codex 登录已取消。</translation>
    </message>
    <message>
        <source>Codex session expired. Log in again.</source>
        <translation>Codex 会话已过期，请重新登录。</translation>
    </message>
    <message>
        <source>Quit ChatGPT (Codex) to switch the Codex account — it would otherwise write the previous account back.</source>
        <translation>请先退出 ChatGPT (Codex) 再切换 Codex 账户，否则它会把之前的账户写回去。</translation>
    </message>
    <message>
        <source>Not implemented.</source>
        <translation>未实现。</translation>
    </message>
    <message>
        <source>Codex keeps its login in the system keyring. Vondrel switches only Codex logins kept in auth.json.</source>
        <translation>Codex 将登录信息保存在系统密钥环中。Vondrel 只能切换保存在 auth.json 中的 Codex 登录。</translation>
    </message>
    <message>
        <source>Could not write Codex auth.json: %1</source>
        <translation>无法写入 Codex auth.json：%1</translation>
    </message>
    <message>
        <source>This Codex login does not match the stored account.</source>
        <translation>此 Codex 登录与已存储的账户不匹配。</translation>
    </message>
</context>
</TS>
