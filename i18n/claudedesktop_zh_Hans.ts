<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_Hans">
<context>
    <name>Vondrel</name>
    <message>
        <source>The Claude desktop app could not be started (%1).</source>
        <translation>无法启动 Claude 桌面应用（%1）。</translation>
    </message>
</context>
</TS>
