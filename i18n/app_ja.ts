<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja">
<context>
    <name>Vondrel</name>
    <message>
        <source>Account name</source>
        <translation>アカウント名</translation>
    </message>
    <message>
        <source>Session — usage vs time (5h)</source>
        <translation>セッション — 使用量と経過時間（5時間）</translation>
    </message>
    <message>
        <source>Session usage (5h)</source>
        <translation>セッション使用量（5時間）</translation>
    </message>
    <message>
        <source>Weekly — usage vs time (7d)</source>
        <translation>週間 — 使用量と経過時間（7日）</translation>
    </message>
    <message>
        <source>Weekly usage (7d)</source>
        <translation>週間使用量（7日）</translation>
    </message>
    <message>
        <source>Daily cost</source>
        <translation>1日のコスト</translation>
    </message>
    <message>
        <source>Session reset countdown</source>
        <translation>セッションリセットまでのカウントダウン</translation>
    </message>
    <message>
        <source>Weekly reset countdown</source>
        <translation>週間リセットまでのカウントダウン</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>設定</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>終了</translation>
    </message>
</context>
</TS>
