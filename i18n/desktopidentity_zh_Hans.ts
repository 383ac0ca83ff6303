<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_Hans">
<context>
    <name>Vondrel</name>
    <message>
        <source>Quit the Claude desktop app yourself, then open it with &quot;Open Claude desktop as this account&quot;: a process that may be it is running (%1), but it cannot be told apart from other programs started the same way, so it was left as it is and no second one was started.</source>
        <translation>请自行退出 Claude 桌面应用，然后通过“以此账户打开 Claude 桌面版”打开：一个可能是它的进程正在运行（%1），但无法与以同样方式启动的其他程序区分，因此未作改动，也未启动第二个。</translation>
    </message>
    <message>
        <source>Found the desktop app at %1. A process that may be the desktop app is running (%2), but it cannot be told apart from other programs started the same way, so switching leaves it alone and starts no second one. Quit the desktop app yourself; started again by &quot;Open Claude desktop as this account&quot;, it follows the accounts.</source>
        <translation>已在 %1 找到桌面应用。一个可能是桌面应用的进程正在运行（%2），但无法与以同样方式启动的其他程序区分，因此切换时不会改动它，也不会启动第二个。请自行退出桌面应用；通过“以此账户打开 Claude 桌面版”重新启动后，它会跟随账户。</translation>
    </message>
    <message>
        <source>Quit ChatGPT (Codex) yourself, then start it again: the Codex account was switched, but a process that may be ChatGPT (Codex) is running (%1) and keeps the previous account's login, as it cannot be told apart from other programs started the same way and was left as it is.</source>
        <translation>请自行退出 ChatGPT (Codex)，然后重新启动：Codex 账户已切换，但一个可能是 ChatGPT (Codex) 的进程正在运行（%1），仍使用上一个账户的登录，因为它无法与以同样方式启动的其他程序区分，未作改动。</translation>
    </message>
</context>
</TS>
