<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja">
<context>
    <name>Vondrel</name>
    <message>
        <source>%1 is no longer there.</source>
        <translation>%1 はもうありません。</translation>
    </message>
    <message>
        <source>%1 cannot be read.</source>
        <translation>%1 を読み取れません。</translation>
    </message>
    <message>
        <source>%1 does not pass the account's folder on to the app, so it was not started.</source>
        <translation>%1 はアカウントのフォルダーをアプリに渡さないため、起動しませんでした。</translation>
    </message>
    <message>
        <source>The system refused to run %1.</source>
        <translation>システムが %1 の実行を拒否しました。</translation>
    </message>
    <message>
        <source>%1 ended right after its start.</source>
        <translation>%1 は起動直後に終了しました。</translation>
    </message>
    <message>
        <source>%1 names the program %2, which is not found.</source>
        <translation>%1 はプログラム %2 を指定していますが、見つかりません。</translation>
    </message>
</context>
</TS>
