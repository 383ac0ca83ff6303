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
    <message>
        <source>The desktop session is being saved; switching and logging in are unavailable until it is done.</source>
        <translation>デスクトップセッションを保存しています。完了するまで切り替えとログインはできません。</translation>
    </message>
    <message>
        <source>Nothing was changed: the desktop session is being saved. Try again in a moment.</source>
        <translation>何も変更されていません。デスクトップセッションを保存中です。しばらくしてからもう一度お試しください。</translation>
    </message>
    <message>
        <source>Not every tool was switched: the desktop session was being saved. Activate the profile again.</source>
        <translation>一部のツールは切り替えられませんでした。デスクトップセッションの保存中でした。プロファイルをもう一度有効にしてください。</translation>
    </message>
    <message>
        <source>Renewed once the desktop session has been saved.</source>
        <translation>デスクトップセッションの保存後に更新されます。</translation>
    </message>
</context>
</TS>
