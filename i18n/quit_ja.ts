<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja">
<context>
    <name>Vondrel</name>
    <message>
        <source>Quitting…</source>
        <translation>終了しています…</translation>
    </message>
    <message>
        <source>Waiting for:</source>
        <translation>待機中:</translation>
    </message>
    <message>
        <source>A switch finishing its writes</source>
        <translation>アカウント切り替えの書き込みの完了</translation>
    </message>
    <message>
        <source>A login renewal</source>
        <translation>ログインの更新</translation>
    </message>
    <message>
        <source>The login renewal of %1</source>
        <translation>%1 のログインの更新</translation>
    </message>
    <message>
        <source>The Claude desktop app moving to the folder of %1</source>
        <translation>%1 のフォルダーへの Claude デスクトップアプリの切り替え</translation>
    </message>
    <message>
        <source>The Claude desktop app closing, to start again on the folder of %1</source>
        <translation>%1 のフォルダーで起動し直すための Claude デスクトップアプリの終了</translation>
    </message>
    <message>
        <source>The Claude desktop app starting on the folder of %1</source>
        <translation>%1 のフォルダーでの Claude デスクトップアプリの起動</translation>
    </message>
    <message>
        <source>Work that must not be cut short</source>
        <translation>中断できない処理</translation>
    </message>
</context>
</TS>
