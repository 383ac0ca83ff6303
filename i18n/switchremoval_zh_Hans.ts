<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_Hans">
<context>
    <name>Vondrel</name>
    <message>
        <source>%1 was removed during the switch. The Claude CLI uses %2 again.</source>
        <translation>切换期间 %1 已被移除。Claude CLI 重新使用 %2。</translation>
    </message>
    <message>
        <source>%1 was removed during the switch. The %2 login now in use belongs to no stored account.</source>
        <translation>切换期间 %1 已被移除。当前使用的 %2 登录不属于任何已存储的账户。</translation>
    </message>
</context>
</TS>
