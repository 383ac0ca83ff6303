<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_Hans">
<context>
    <name>Vondrel</name>
    <message>
        <source>Quitting…</source>
        <translation>正在退出…</translation>
    </message>
    <message>
        <source>Waiting for:</source>
        <translation>正在等待：</translation>
    </message>
    <message>
        <source>A switch finishing its writes</source>
        <translation>账户切换完成写入</translation>
    </message>
    <message>
        <source>A login renewal</source>
        <translation>登录续期</translation>
    </message>
    <message>
        <source>The login renewal of %1</source>
        <translation>%1 的登录续期</translation>
    </message>
    <message>
        <source>The Claude desktop app moving to the folder of %1</source>
        <translation>Claude 桌面应用切换到 %1 的文件夹</translation>
    </message>
    <message>
        <source>The Claude desktop app closing, to start again on the folder of %1</source>
        <translation>Claude 桌面应用关闭，以便在 %1 的文件夹上重新启动</translation>
    </message>
    <message>
        <source>The Claude desktop app starting on the folder of %1</source>
        <translation>Claude 桌面应用在 %1 的文件夹上启动</translation>
    </message>
    <message>
        <source>Work that must not be cut short</source>
        <translation>不可中断的工作</translation>
    </message>
    <message>
        <source>The desktop session is being saved; switching and logging in are unavailable until it is done.</source>
        <translation>正在保存桌面会话；完成之前无法切换账户或登录。</translation>
    </message>
    <message>
        <source>Nothing was changed: the desktop session is being saved. Try again in a moment.</source>
        <translation>未做任何更改：正在保存桌面会话。请稍后重试。</translation>
    </message>
    <message>
        <source>Not every tool was switched: the desktop session was being saved. Activate the profile again.</source>
        <translation>并非所有工具都已切换：当时正在保存桌面会话。请再次激活该配置文件。</translation>
    </message>
    <message>
        <source>Renewed once the desktop session has been saved.</source>
        <translation>桌面会话保存完成后将续期。</translation>
    </message>
</context>
</TS>
