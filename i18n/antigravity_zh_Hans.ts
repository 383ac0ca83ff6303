<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>Vondrel</name>
    <message>
        <source>Unreadable Antigravity login: %1</source>
        <translation>无法读取 Antigravity 登录信息：%1</translation>
    </message>
    <message>
        <source>Antigravity is logged in with an account Vondrel does not manage. Import it first (Settings → Antigravity) so switching does not discard it.</source>
        <translation>Antigravity 当前登录的账号不受 Vondrel 管理。请先导入该账号（设置 → Antigravity），以免切换时丢失。</translation>
    </message>
    <message>
        <source>Antigravity login failed: %1</source>
        <translation>Antigravity 登录失败：%1</translation>
    </message>
    <message>
        <source>Could not read Antigravity usage: %1</source>
        <translation>无法读取 Antigravity 用量：%1</translation>
    </message>
    <message>
        <source>The Antigravity CLI (agy) was not found.</source>
        <translation>未找到 Antigravity 命令行工具（agy）。</translation>
    </message>
    <message>
        <source>Antigravity is not logged in.</source>
        <translation>Antigravity 未登录。</translation>
    </message>
    <message>
        <source>No stored Antigravity credentials for this account.</source>
        <translation>此账号没有已保存的 Antigravity 凭据。</translation>
    </message>
    <message>
        <source>Could not write the Antigravity login to the keyring.</source>
        <translation>无法将 Antigravity 登录信息写入密钥环。</translation>
    </message>
    <message>
        <source>Antigravity login was cancelled.</source>
        <translation>Antigravity 登录已取消。</translation>
    </message>
    <message>
        <source>Timed out waiting for the Antigravity sign-in.</source>
        <translation>等待 Antigravity 登录超时。</translation>
    </message>
    <message>
        <source>Quit Antigravity to switch the Antigravity account — it would otherwise write the previous account back.</source>
        <translation>请先退出 Antigravity 再切换 Antigravity 账号，否则它会写回之前的账号。</translation>
    </message>
    <message>
        <source>Vondrel: sign in to Antigravity with the account you want to add. Vondrel picks it up automatically; then close this window.</source>
        <translation>Vondrel：请使用要添加的账号登录 Antigravity。Vondrel 会自动获取，之后关闭此窗口即可。</translation>
    </message>
    <message>
        <source>The application could not be started.</source>
        <translation>无法启动该应用程序。</translation>
    </message>
    <message>
        <source>Could not write the sign-in script: %1</source>
        <translation>无法写入登录脚本：%1</translation>
    </message>
    <message>
        <source>The Antigravity login changed while it was being added. Try again.</source>
        <translation>添加过程中 Antigravity 登录已更改。请重试。</translation>
    </message>
</context>
</TS>
