<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja">
<context>
    <name>Vondrel</name>
    <message>
        <source>The server could not be found. Check the network connection.</source>
        <translation>サーバーが見つかりません。ネットワーク接続を確認してください。</translation>
    </message>
    <message>
        <source>The server cannot be reached from this network. Check the network connection.</source>
        <translation>このネットワークからサーバーに到達できません。ネットワーク接続を確認してください。</translation>
    </message>
    <message>
        <source>The server refused the connection.</source>
        <translation>サーバーが接続を拒否しました。</translation>
    </message>
    <message>
        <source>The server closed the connection before it answered.</source>
        <translation>サーバーが応答する前に接続を切断しました。</translation>
    </message>
    <message>
        <source>The request timed out.</source>
        <translation>リクエストがタイムアウトしました。</translation>
    </message>
    <message>
        <source>A secure connection to the server could not be made.</source>
        <translation>サーバーとの安全な接続を確立できませんでした。</translation>
    </message>
    <message>
        <source>No network connection.</source>
        <translation>ネットワークに接続されていません。</translation>
    </message>
    <message>
        <source>The proxy server could not be used. Check the proxy settings.</source>
        <translation>プロキシサーバーを使用できませんでした。プロキシの設定を確認してください。</translation>
    </message>
    <message>
        <source>The request failed before the server answered.</source>
        <translation>サーバーが応答する前にリクエストが失敗しました。</translation>
    </message>
</context>
</TS>
