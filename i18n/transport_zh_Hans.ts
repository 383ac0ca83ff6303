<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_Hans">
<context>
    <name>Vondrel</name>
    <message>
        <source>The server could not be found. Check the network connection.</source>
        <translation>找不到服务器。请检查网络连接。</translation>
    </message>
    <message>
        <source>The server cannot be reached from this network. Check the network connection.</source>
        <translation>无法从当前网络访问服务器。请检查网络连接。</translation>
    </message>
    <message>
        <source>The server refused the connection.</source>
        <translation>服务器拒绝了连接。</translation>
    </message>
    <message>
        <source>The server closed the connection before it answered.</source>
        <translation>服务器在响应前关闭了连接。</translation>
    </message>
    <message>
        <source>The request timed out.</source>
        <translation>请求超时。</translation>
    </message>
    <message>
        <source>A secure connection to the server could not be made.</source>
        <translation>无法与服务器建立安全连接。</translation>
    </message>
    <message>
        <source>No network connection.</source>
        <translation>没有网络连接。</translation>
    </message>
    <message>
        <source>The proxy server could not be used. Check the proxy settings.</source>
        <translation>无法使用代理服务器。请检查代理设置。</translation>
    </message>
    <message>
        <source>The request failed before the server answered.</source>
        <translation>请求在服务器响应前失败。</translation>
    </message>
</context>
</TS>
