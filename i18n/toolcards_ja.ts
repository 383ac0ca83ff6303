<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja">
<context>
    <name>Vondrel</name>
    <message>
        <source>Waiting for usage data...</source>
        <translation>使用状況データを待っています...</translation>
    </message>
    <message>
        <source>Re-login</source>
        <translation>再ログイン</translation>
    </message>
    <message>
        <source>Weekly limit for %1</source>
        <translation>%1 の週間上限</translation>
    </message>
    <message>
        <source>Open Codex settings</source>
        <translation>Codex 設定を開く</translation>
    </message>
    <message>
        <source>Open Antigravity settings</source>
        <translation>Antigravity 設定を開く</translation>
    </message>
    <message>
        <source>1 Codex session running — restart it to use the switched account</source>
        <translation>Codex セッションが 1 件実行中 — 切り替えたアカウントを使うには再起動してください</translation>
    </message>
    <message>
        <source>%1 Codex sessions running — restart them to use the switched account</source>
        <translation>Codex セッションが %1 件実行中 — 切り替えたアカウントを使うには再起動してください</translation>
    </message>
    <message>
        <source>Codex app-server or ChatGPT (Codex) running — they keep the previous account until restarted</source>
        <translation>Codex app-server または ChatGPT (Codex) が実行中 — 再起動するまで以前のアカウントのままです</translation>
    </message>
    <message>
        <source>Usage is read only for the live account; this is the last reading.</source>
        <translation>使用状況はアクティブなアカウントでのみ取得されます。これは最後の取得値です。</translation>
    </message>
    <message>
        <source>1 agy session running — restart it to use the switched account</source>
        <translation>agy セッションが 1 件実行中 — 切り替えたアカウントを使うには再起動してください</translation>
    </message>
    <message>
        <source>%1 agy sessions running — restart them to use the switched account</source>
        <translation>agy セッションが %1 件実行中 — 切り替えたアカウントを使うには再起動してください</translation>
    </message>
    <message>
        <source>Antigravity is running — it keeps the previous account until restarted</source>
        <translation>Antigravity が実行中 — 再起動するまで以前のアカウントのままです</translation>
    </message>
    <message>
        <source>Extra usage</source>
        <translation>追加使用量</translation>
    </message>
    <message>
        <source>On</source>
        <translation>オン</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>オフ</translation>
    </message>
    <message>
        <source>Log in new account…</source>
        <translation>新しいアカウントでログイン…</translation>
    </message>
    <message>
        <source>Add current login</source>
        <translation>現在のログインを追加</translation>
    </message>
    <message>
        <source>Import current Codex login</source>
        <translation>現在の Codex ログインを読み込む</translation>
    </message>
    <message>
        <source>Import current Antigravity login</source>
        <translation>現在の Antigravity ログインを読み込む</translation>
    </message>
    <message>
        <source>Waiting for sign-in in the terminal...</source>
        <translation>ターミナルでのサインインを待っています...</translation>
    </message>
    <message>
        <source>Waiting for browser login...</source>
        <translation>ブラウザでのログインを待っています...</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>追加</translation>
    </message>
    <message>
        <source>This will capture the currently logged-in Claude Code account.</source>
        <translation>現在ログインしている Claude Code アカウントを取り込みます。</translation>
    </message>
    <message>
        <source>Add Account</source>
        <translation>アカウントを追加</translation>
    </message>
    <message>
        <source>Claude CLI not found</source>
        <translation>Claude CLI が見つかりません</translation>
    </message>
    <message>
        <source>Set up…</source>
        <translation>設定…</translation>
    </message>
    <message>
        <source>Add your Codex account</source>
        <translation>Codex アカウントを追加</translation>
    </message>
    <message>
        <source>Add your Antigravity account</source>
        <translation>Antigravity アカウントを追加</translation>
    </message>
    <message>
        <source>Log in</source>
        <translation>ログイン</translation>
    </message>
    <message>
        <source>Import current</source>
        <translation>現在のものを読み込む</translation>
    </message>
    <message>
        <source>Log in…</source>
        <translation>ログイン…</translation>
    </message>
    <message>
        <source>No Claude Code accounts yet</source>
        <translation>Claude Code アカウントはまだありません</translation>
    </message>
    <message>
        <source>No Claude Code accounts in this profile</source>
        <translation>このプロファイルに Claude Code アカウントはありません</translation>
    </message>
    <message>
        <source>No Codex accounts in this profile</source>
        <translation>このプロファイルに Codex アカウントはありません</translation>
    </message>
    <message>
        <source>No Antigravity accounts in this profile</source>
        <translation>このプロファイルに Antigravity アカウントはありません</translation>
    </message>
    <message>
        <source>Not live</source>
        <translation>非アクティブ</translation>
    </message>
    <message>
        <source>Not in this profile</source>
        <translation>このプロファイル外</translation>
    </message>
    <message>
        <source>Show less</source>
        <translation>表示を減らす</translation>
    </message>
    <message>
        <source>Show %1 more</source>
        <translation>さらに %1 件表示</translation>
    </message>
    <message>
        <source>Get started</source>
        <translation>はじめに</translation>
    </message>
    <message>
        <source>Add your Claude Code account to get started.</source>
        <translation>Claude Code アカウントを追加して始めましょう。</translation>
    </message>
    <message>
        <source>Log in with browser</source>
        <translation>ブラウザでログイン</translation>
    </message>
    <message>
        <source>Add Codex account</source>
        <translation>Codex アカウントを追加</translation>
    </message>
    <message>
        <source>Import Antigravity login</source>
        <translation>Antigravity ログインを読み込む</translation>
    </message>
    <message>
        <source>Live login %1 is not stored in Vondrel.</source>
        <translation>アクティブなログイン %1 は Vondrel に保存されていません。</translation>
    </message>
    <message>
        <source>This will store the Claude Code login of %1, the one that is live now.</source>
        <translation>現在アクティブな %1 の Claude Code ログインを保存します。</translation>
    </message>
    <message>
        <source>Reading the live login…</source>
        <translation>アクティブなログインを読み取っています…</translation>
    </message>
    <message>
        <source>The live Claude Code login could not be read.</source>
        <translation>アクティブな Claude Code ログインを読み取れませんでした。</translation>
    </message>
</context>
</TS>
