<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_Hans">
<context>
    <name>Vondrel</name>
    <message>
        <source>API Rate Limited. Try again later.</source>
        <translation>API 已达到速率限制。请稍后再试。</translation>
    </message>
    <message>
        <source>No active subscription on this account (OAuth not allowed).</source>
        <translation>此账户没有有效订阅（不允许 OAuth）。</translation>
    </message>
    <message>
        <source>Token expired. Switch to refresh.</source>
        <translation>令牌已过期。请切换账户以刷新。</translation>
    </message>
    <message>
        <source>Could not save the refreshed sign-in; will retry automatically.</source>
        <translation>无法保存刷新后的登录信息；将自动重试。</translation>
    </message>
    <message>
        <source>Session expired. Re-authenticate (↻) to fix.</source>
        <translation>会话已过期。请重新验证（↻）以修复。</translation>
    </message>
    <message>
        <source>Could not fetch usage: %1</source>
        <translation>无法获取用量：%1</translation>
    </message>
    <message>
        <source>The settings or accounts could not be saved: %1</source>
        <translation>无法保存设置或账户：%1</translation>
    </message>
    <message>
        <source>The settings could not be read (%1). Changes are kept only until the app quits.</source>
        <translation>无法读取设置（%1）。更改仅保留到应用退出为止。</translation>
    </message>
    <message>
        <source>The settings could not be read, so the app started without your accounts and preferences. The unreadable file was moved to %1.</source>
        <translation>无法读取设置，因此应用在没有你的账户和偏好设置的情况下启动。无法读取的文件已移至 %1。</translation>
    </message>
    <message>
        <source>The settings could not be read (%1).</source>
        <translation>无法读取设置（%1）。</translation>
    </message>
    <message>
        <source>Quit and start the app again to use the settings file %1: it changed while the app was running, so nothing more is saved over it. Changes made since are kept only until then.</source>
        <translation>请退出并重新启动应用以使用设置文件 %1：应用运行期间该文件已被更改，因此不再覆盖保存。此后所做的更改仅保留到那时。</translation>
    </message>
    <message>
        <source>Quit and start the app again to use the settings file %1: it appeared while the app was running, so nothing is saved over it. Changes made since are kept only until then.</source>
        <translation>请退出并重新启动应用以使用设置文件 %1：该文件在应用运行期间出现，因此不会覆盖保存。此后所做的更改仅保留到那时。</translation>
    </message>
    <message>
        <source>Quit and start the app again once %2 is there: the settings link %1 leads to it, so nothing is saved in this run. Changes are kept only until the app quits.</source>
        <translation>请在 %2 出现后退出并重新启动应用：设置链接 %1 指向该位置，因此本次运行不会保存任何内容。更改仅保留到应用退出为止。</translation>
    </message>
    <message>
        <source>Quit and start the app again once %2 is there: the settings link %1 leads to it, so nothing is saved in this run.</source>
        <translation>请在 %2 出现后退出并重新启动应用：设置链接 %1 指向该位置，因此本次运行不会保存任何内容。</translation>
    </message>
    <message>
        <source>Quit this copy of the app: another copy uses the settings in %1, so this one saves nothing more. Changes made in it are kept only until then.</source>
        <translation>请退出应用的此副本：另一个副本正在使用 %1 中的设置，因此此副本不再保存任何内容。在其中所做的更改仅保留到那时。</translation>
    </message>
</context>
</TS>
