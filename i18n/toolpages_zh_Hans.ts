<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_Hans">
<context>
    <name>Vondrel</name>
    <message>
        <source>Binary path</source>
        <translation>可执行文件路径</translation>
    </message>
    <message>
        <source>Binary</source>
        <translation>可执行文件</translation>
    </message>
    <message>
        <source>Auto-detect</source>
        <translation>自动检测</translation>
    </message>
    <message>
        <source>%1 — %2</source>
        <translation>%1 — %2</translation>
    </message>
    <message>
        <source>Custom path…</source>
        <translation>自定义路径…</translation>
    </message>
    <message>
        <source>/absolute/path/to/claude</source>
        <translation>/absolute/path/to/claude</translation>
    </message>
    <message>
        <source>Press Return to apply.</source>
        <translation>按回车键应用。</translation>
    </message>
    <message>
        <source>Currently using: %1</source>
        <translation>当前使用：%1</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>版本</translation>
    </message>
    <message>
        <source>Installed</source>
        <translation>已安装</translation>
    </message>
    <message>
        <source>Latest</source>
        <translation>最新</translation>
    </message>
    <message>
        <source>Update available</source>
        <translation>有可用更新</translation>
    </message>
    <message>
        <source>Refreshing…</source>
        <translation>正在刷新…</translation>
    </message>
    <message>
        <source>Refresh detected paths &amp; versions</source>
        <translation>刷新检测到的路径和版本</translation>
    </message>
    <message>
        <source>Move the Claude desktop app to the account when switching</source>
        <translation>切换时将 Claude 桌面应用切换到该账户</translation>
    </message>
    <message>
        <source>If the desktop app is open it is quit and reopened on the account's own login folder. If it does not quit within 15 seconds it is left alone.</source>
        <translation>如果桌面应用已打开，会先退出再以该账户的登录文件夹重新打开。若 15 秒内未退出，则不做处理。</translation>
    </message>
    <message>
        <source>Desktop login folder per account</source>
        <translation>每个账户的桌面登录文件夹</translation>
    </message>
    <message>
        <source>Automatic (new folder on first switch)</source>
        <translation>自动（首次切换时新建文件夹）</translation>
    </message>
    <message>
        <source>New folder (%1)</source>
        <translation>新建文件夹（%1）</translation>
    </message>
    <message>
        <source>Don't manage</source>
        <translation>不管理</translation>
    </message>
    <message>
        <source>The first launch on a new folder shows the Claude desktop login once.</source>
        <translation>首次在新文件夹上启动时会显示一次 Claude 桌面登录。</translation>
    </message>
    <message>
        <source>Launching Claude from the application menu or a dock always opens the default folder (Claude). Extensions and settings are kept per folder.</source>
        <translation>从应用程序菜单或停靠栏启动 Claude 总是打开默认文件夹（Claude）。扩展和设置按文件夹分别保存。</translation>
    </message>
    <message>
        <source>Codex CLI</source>
        <translation>Codex CLI</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>状态</translation>
    </message>
    <message>
        <source>Codex home</source>
        <translation>Codex 主目录</translation>
    </message>
    <message>
        <source>Not found</source>
        <translation>未找到</translation>
    </message>
    <message>
        <source>Install the Codex CLI (for example `npm i -g @openai/codex`) to add Codex accounts.</source>
        <translation>安装 Codex CLI（例如 `npm i -g @openai/codex`）以添加 Codex 账户。</translation>
    </message>
    <message>
        <source>Accounts</source>
        <translation>账户</translation>
    </message>
    <message>
        <source>No Codex accounts yet. Log in a new account, or import the one the Codex CLI is already using.</source>
        <translation>还没有 Codex 账户。登录新账户，或导入 Codex CLI 正在使用的账户。</translation>
    </message>
    <message>
        <source>Log in new account</source>
        <translation>登录新账户</translation>
    </message>
    <message>
        <source>Import current Codex login</source>
        <translation>导入当前 Codex 登录</translation>
    </message>
    <message>
        <source>Waiting for browser login…</source>
        <translation>正在等待浏览器登录…</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Switching accounts rewrites ~/.codex/auth.json. Running Codex sessions keep the previous account until they are restarted.</source>
        <translation>切换账户会重写 ~/.codex/auth.json。正在运行的 Codex 会话在重启前仍使用之前的账户。</translation>
    </message>
    <message>
        <source>%1 Codex session(s) running now</source>
        <translation>%1 个 Codex 会话正在运行</translation>
    </message>
    <message>
        <source>App-server</source>
        <translation>App 服务器</translation>
    </message>
    <message>
        <source>Running</source>
        <translation>运行中</translation>
    </message>
    <message>
        <source>Not running</source>
        <translation>未运行</translation>
    </message>
    <message>
        <source>Restart Codex background apps when switching (app-server and ChatGPT/Codex desktop app)</source>
        <translation>切换时重启 Codex 后台应用（App 服务器和 ChatGPT/Codex 桌面应用）</translation>
    </message>
    <message>
        <source>They keep the login in memory and would write the previous account back to auth.json. Restarting interrupts running Codex tasks.</source>
        <translation>它们会在内存中保留登录，并可能把之前的账户写回 auth.json。重启会中断正在运行的 Codex 任务。</translation>
    </message>
    <message>
        <source>Remove Codex account?</source>
        <translation>删除 Codex 账户？</translation>
    </message>
    <message>
        <source>Remove Antigravity account?</source>
        <translation>删除 Antigravity 账户？</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>Remove account</source>
        <translation>删除账户</translation>
    </message>
    <message>
        <source>Live</source>
        <translation>当前</translation>
    </message>
    <message>
        <source>· %1</source>
        <translation>· %1</translation>
    </message>
    <message>
        <source>Antigravity</source>
        <translation>Antigravity</translation>
    </message>
    <message>
        <source>CLI (agy)</source>
        <translation>CLI（agy）</translation>
    </message>
    <message>
        <source>App</source>
        <translation>应用</translation>
    </message>
    <message>
        <source>Install the Antigravity CLI (agy) to log in new accounts from Vondrel and to read usage. Switching works with the app alone.</source>
        <translation>安装 Antigravity CLI（agy）即可从 Vondrel 登录新账户并读取用量。仅有应用也可以切换。</translation>
    </message>
    <message>
        <source>No Antigravity accounts yet. Import the account Antigravity is already using, or log in a new one.</source>
        <translation>还没有 Antigravity 账户。导入 Antigravity 正在使用的账户，或登录新账户。</translation>
    </message>
    <message>
        <source>Import current Antigravity login</source>
        <translation>导入当前 Antigravity 登录</translation>
    </message>
    <message>
        <source>Waiting for sign-in in the terminal...</source>
        <translation>正在等待终端中的登录...</translation>
    </message>
    <message>
        <source>Logging in a new account signs Antigravity out (the current login is kept in Vondrel) and opens agy in a terminal: sign in there or in the Antigravity app, and Vondrel adds the account.</source>
        <translation>登录新账户会让 Antigravity 退出登录（当前登录保存在 Vondrel 中）并在终端中打开 agy：在那里或在 Antigravity 应用中登录，Vondrel 即会添加该账户。</translation>
    </message>
    <message>
        <source>Switching accounts rewrites the Antigravity login in the keyring. Running agy sessions keep the previous account until they are restarted.</source>
        <translation>切换账户会重写密钥环中的 Antigravity 登录。正在运行的 agy 会话在重启前仍使用之前的账户。</translation>
    </message>
    <message>
        <source>%1 agy session(s) running now</source>
        <translation>%1 个 agy 会话正在运行</translation>
    </message>
    <message>
        <source>Quit and reopen the Antigravity app when switching</source>
        <translation>切换时退出并重新打开 Antigravity 应用</translation>
    </message>
    <message>
        <source>The app keeps the login in memory and would write the previous account back. Quitting it interrupts running agents.</source>
        <translation>应用会在内存中保留登录并可能写回之前的账户。退出会中断正在运行的代理。</translation>
    </message>
</context>
</TS>
