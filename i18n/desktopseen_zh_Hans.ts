<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_Hans">
<context>
    <name>Vondrel</name>
    <message>
        <source>%1 does not say for sure which program it starts</source>
        <translation>%1 无法确定会启动哪个程序</translation>
    </message>
    <message>
        <source>%1 runs it in a sandbox</source>
        <translation>%1 在沙盒中运行它</translation>
    </message>
    <message>
        <source>%1 is a self-mounting image</source>
        <translation>%1 是自挂载的映像</translation>
    </message>
    <message>
        <source>Quit the Claude desktop app if it is open, then open it with &quot;Open Claude desktop as this account&quot;: it may still be on the previous account, as it cannot be seen running when started another way, since %1.</source>
        <translation>如果 Claude 桌面应用已打开，请退出它，然后通过“以此账户打开 Claude 桌面版”打开：它可能仍在使用上一个账户，因为以其他方式启动时无法看出它正在运行，原因是 %1。</translation>
    </message>
    <message>
        <source>Quit ChatGPT (Codex) if it is open, then start it again: the Codex account was switched, but ChatGPT (Codex) may still be on the previous account, as it cannot be seen running, since %1.</source>
        <translation>如果 ChatGPT (Codex) 已打开，请退出它，然后重新启动：Codex 账户已切换，但 ChatGPT (Codex) 可能仍在使用上一个账户，因为无法看出它正在运行，原因是 %1。</translation>
    </message>
    <message>
        <source>If the Claude desktop app was already open, quit that one: it was opened again on the account's folder, and the earlier one keeps its previous account and cannot be seen running, since %1.</source>
        <translation>如果 Claude 桌面应用之前已打开，请退出那一个：已在该账户的文件夹上再次打开它，而之前的那个仍使用之前的账户，且无法看出它正在运行，原因是 %1。</translation>
    </message>
    <message>
        <source>Found the desktop app at %1. No running desktop app is seen, but one started another way than &quot;Open Claude desktop as this account&quot; would not be, since %2. If it is open, quit it, then open it with &quot;Open Claude desktop as this account&quot;: then it follows the accounts.</source>
        <translation>已在 %1 找到桌面应用。未看到正在运行的桌面应用，但不是通过“以此账户打开 Claude 桌面版”启动的桌面应用是看不到的，原因是 %2。如果它已打开，请退出它，然后通过“以此账户打开 Claude 桌面版”打开：这样它就会跟随账户。</translation>
    </message>
    <message>
        <source>Found the desktop app at %1. It is not running.</source>
        <translation>已在 %1 找到桌面应用。它未在运行。</translation>
    </message>
    <message>
        <source>Found the desktop app at %1. It is running (%2) and follows the accounts.</source>
        <translation>已在 %1 找到桌面应用。它正在运行（%2），并会跟随账户。</translation>
    </message>
</context>
</TS>
