<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja">
<context>
    <name>Vondrel</name>
    <message>
        <source>Edit label</source>
        <translation>ラベルを編集</translation>
    </message>
    <message>
        <source>Re-authenticate (fix stale token)</source>
        <translation>再認証（古いトークンを修正）</translation>
    </message>
    <message>
        <source>Open Claude desktop as this account</source>
        <translation>このアカウントで Claude デスクトップを開く</translation>
    </message>
    <message>
        <source>Exclude from auto-switch</source>
        <translation>自動切り替えから除外</translation>
    </message>
    <message>
        <source>Include in auto-switch</source>
        <translation>自動切り替えに含める</translation>
    </message>
    <message>
        <source>Profiles</source>
        <translation>プロファイル</translation>
    </message>
    <message>
        <source>Remove account</source>
        <translation>アカウントを削除</translation>
    </message>
    <message>
        <source>Custom label</source>
        <translation>カスタムラベル</translation>
    </message>
    <message>
        <source>Remove Codex account?</source>
        <translation>Codex アカウントを削除しますか？</translation>
    </message>
    <message>
        <source>Remove Antigravity account?</source>
        <translation>Antigravity アカウントを削除しますか？</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>削除</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Switch</source>
        <translation>切り替え</translation>
    </message>
    <message>
        <source>%1 resets in %2</source>
        <translation>%1 は %2 後にリセット</translation>
    </message>
    <message>
        <source>%1: %2 · resets %3</source>
        <translation>%1: %2 · リセット %3</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>Waiting for the Codex CLI to refresh its session</source>
        <translation>Codex CLI がセッションを更新するのを待っています</translation>
    </message>
    <message>
        <source>Session expired — re-login</source>
        <translation>セッション期限切れ — 再ログインしてください</translation>
    </message>
    <message>
        <source>Updated %1 ago</source>
        <translation>%1前に更新</translation>
    </message>
    <message>
        <source>Remove Claude Code account?</source>
        <translation>Claude Code アカウントを削除しますか？</translation>
    </message>
    <message>
        <source>Its stored login is deleted from Vondrel.</source>
        <translation>保存されたログインは Vondrel から削除されます。</translation>
    </message>
    <message>
        <source>Its stored login is deleted from Vondrel, and %1 switches to %2.</source>
        <translation>保存されたログインは Vondrel から削除され、%1 は %2 に切り替わります。</translation>
    </message>
    <message>
        <source>Its stored login is deleted from Vondrel; %1 stays logged in with it, without a stored copy.</source>
        <translation>保存されたログインは Vondrel から削除されます。%1 はこのアカウントでログインしたままになり、保存されたコピーはありません。</translation>
    </message>
</context>
</TS>
