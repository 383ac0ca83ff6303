<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_Hans">
<context>
    <name>Vondrel</name>
    <message>
        <source>%1 is no longer there.</source>
        <translation>%1 已不存在。</translation>
    </message>
    <message>
        <source>%1 cannot be read.</source>
        <translation>无法读取 %1。</translation>
    </message>
    <message>
        <source>%1 does not pass the account's folder on to the app, so it was not started.</source>
        <translation>%1 不会把账户的文件夹传给应用，因此没有启动。</translation>
    </message>
    <message>
        <source>The system refused to run %1.</source>
        <translation>系统拒绝运行 %1。</translation>
    </message>
    <message>
        <source>%1 ended right after its start.</source>
        <translation>%1 启动后立即结束了。</translation>
    </message>
    <message>
        <source>%1 names the program %2, which is not found.</source>
        <translation>%1 指定的程序 %2 找不到。</translation>
    </message>
</context>
</TS>
