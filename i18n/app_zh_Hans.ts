<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_Hans">
<context>
    <name>Vondrel</name>
    <message>
        <source>Account name</source>
        <translation>账户名称</translation>
    </message>
    <message>
        <source>Session — usage vs time (5h)</source>
        <translation>会话 — 用量与时间（5 小时）</translation>
    </message>
    <message>
        <source>Session usage (5h)</source>
        <translation>会话用量（5 小时）</translation>
    </message>
    <message>
        <source>Weekly — usage vs time (7d)</source>
        <translation>每周 — 用量与时间（7 天）</translation>
    </message>
    <message>
        <source>Weekly usage (7d)</source>
        <translation>每周用量（7 天）</translation>
    </message>
    <message>
        <source>Daily cost</source>
        <translation>每日费用</translation>
    </message>
    <message>
        <source>Session reset countdown</source>
        <translation>会话重置倒计时</translation>
    </message>
    <message>
        <source>Weekly reset countdown</source>
        <translation>每周重置倒计时</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>退出</translation>
    </message>
</context>
</TS>
