<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_Hans">
<context>
    <name>Vondrel</name>
    <message>
        <source>No stored credentials for %1. Use re-authenticate to fix.</source>
        <translation>没有 %1 的已存储凭据。请重新验证以修复。</translation>
    </message>
    <message>
        <source>Credential storage is temporarily unavailable. Try again shortly.</source>
        <translation>凭据存储暂时不可用。请稍后重试。</translation>
    </message>
    <message>
        <source>Switched to %1, but the Claude CLI is authenticating via %2 instead of the stored login, so it will not use this account.</source>
        <translation>已切换到 %1，但 Claude CLI 正在通过 %2 而非已存储的登录进行身份验证，因此不会使用此账户。</translation>
    </message>
    <message>
        <source>Claude desktop app is not installed.</source>
        <translation>未安装 Claude 桌面应用。</translation>
    </message>
    <message>
        <source>The Claude desktop app did not quit in time and still uses its previous login.</source>
        <translation>Claude 桌面应用未能及时退出，仍在使用之前的登录。</translation>
    </message>
    <message>
        <source>The Claude desktop app was quit but could not be reopened: %1</source>
        <translation>Claude 桌面应用已退出，但无法重新打开：%1</translation>
    </message>
    <message>
        <source>The Claude desktop app could not be started: %1</source>
        <translation>无法启动 Claude 桌面应用：%1</translation>
    </message>
    <message>
        <source>Claude CLI is authenticating via %1 instead of a stored %2 login, so it reports no account. Unset ANTHROPIC_AUTH_TOKEN / CLAUDE_CODE_OAUTH_TOKEN / ANTHROPIC_PROFILE and remove any apiKeyHelper, then try again.</source>
        <translation>Claude CLI 正在通过 %1 而非已存储的 %2 登录进行身份验证，因此不会报告任何账户。请取消设置 ANTHROPIC_AUTH_TOKEN / CLAUDE_CODE_OAUTH_TOKEN / ANTHROPIC_PROFILE 并移除所有 apiKeyHelper，然后重试。</translation>
    </message>
    <message>
        <source>Claude CLI not found</source>
        <translation>未找到 Claude CLI</translation>
    </message>
    <message>
        <source>Login did not complete</source>
        <translation>登录未完成</translation>
    </message>
    <message>
        <source>Account already exists - credentials refreshed</source>
        <translation>账户已存在 - 凭据已刷新</translation>
    </message>
    <message>
        <source>Could not capture credentials</source>
        <translation>无法获取凭据</translation>
    </message>
    <message>
        <source>Not logged in to Claude. Run 'claude auth login' first.</source>
        <translation>未登录 Claude。请先运行“claude auth login”。</translation>
    </message>
    <message>
        <source>Account already exists</source>
        <translation>账户已存在</translation>
    </message>
    <message>
        <source>Could not capture auth token from keyring</source>
        <translation>无法从密钥环获取身份验证令牌</translation>
    </message>
    <message>
        <source>Could not capture auth token from keyring: this login is already stored for another account.</source>
        <translation>无法从密钥环获取身份验证令牌：此登录已为另一个账户存储。</translation>
    </message>
    <message>
        <source>The Claude Code login changed while it was being read; nothing was added.</source>
        <translation>Claude Code 登录在读取时发生了变化；未添加任何内容。</translation>
    </message>
    <message>
        <source>Logged in as %1, but expected %2. Credentials not updated.</source>
        <translation>已登录为 %1，但预期为 %2。凭据未更新。</translation>
    </message>
    <message>
        <source>The stored login of %1 could not be deleted yet; Vondrel will try again.</source>
        <translation>%1 的已存储登录暂时无法删除；Vondrel 将重试。</translation>
    </message>
    <message>
        <source>The stored login of %1 stays: other settings still hold it. It is deleted once they remove it too.</source>
        <translation>%1 的已存储登录将保留：其他设置仍在使用它。当这些设置也将其移除后，它才会被删除。</translation>
    </message>
    <message>
        <source>The stored login of %1 stays: the settings in %2 still hold it. It is deleted once they remove it too.</source>
        <translation>%1 的已存储登录将保留：%2 中的设置仍在使用它。当这些设置也将其移除后，它才会被删除。</translation>
    </message>
    <message>
        <source>Claude Code is logged in as %1, which is not stored. Add it first (Add current login) so switching does not discard it.</source>
        <translation>Claude Code 当前以未保存的 %1 登录。请先添加该登录（添加当前登录），以免切换时将其丢弃。</translation>
    </message>
    <message>
        <source>Claude Code is logged in as %1, whose login could not be saved to its stored account, so nothing was switched. Try again shortly.</source>
        <translation>Claude Code 当前以 %1 登录，但无法将该登录保存到其已存储的账户，因此未进行切换。请稍后重试。</translation>
    </message>
</context>
</TS>
