<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja">
<context>
    <name>Vondrel</name>
    <message>
        <source>Binary path</source>
        <translation>実行ファイルのパス</translation>
    </message>
    <message>
        <source>Binary</source>
        <translation>実行ファイル</translation>
    </message>
    <message>
        <source>Auto-detect</source>
        <translation>自動検出</translation>
    </message>
    <message>
        <source>%1 — %2</source>
        <translation>%1 — %2</translation>
    </message>
    <message>
        <source>Custom path…</source>
        <translation>カスタムパス…</translation>
    </message>
    <message>
        <source>/absolute/path/to/claude</source>
        <translation>/absolute/path/to/claude</translation>
    </message>
    <message>
        <source>Press Return to apply.</source>
        <translation>Return キーで適用します。</translation>
    </message>
    <message>
        <source>Currently using: %1</source>
        <translation>現在使用中: %1</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>バージョン</translation>
    </message>
    <message>
        <source>Installed</source>
        <translation>インストール済み</translation>
    </message>
    <message>
        <source>Latest</source>
        <translation>最新</translation>
    </message>
    <message>
        <source>Update available</source>
        <translation>アップデートあり</translation>
    </message>
    <message>
        <source>Refreshing…</source>
        <translation>更新中…</translation>
    </message>
    <message>
        <source>Refresh detected paths &amp; versions</source>
        <translation>検出したパスとバージョンを更新</translation>
    </message>
    <message>
        <source>Move the Claude desktop app to the account when switching</source>
        <translation>切り替え時に Claude デスクトップアプリもそのアカウントに移す</translation>
    </message>
    <message>
        <source>If the desktop app is open it is quit and reopened on the account's own login folder. If it does not quit within 15 seconds it is left alone.</source>
        <translation>デスクトップアプリが開いている場合は終了し、アカウント専用のログインフォルダで再度開きます。15 秒以内に終了しない場合はそのままにします。</translation>
    </message>
    <message>
        <source>Desktop login folder per account</source>
        <translation>アカウントごとのデスクトップログインフォルダ</translation>
    </message>
    <message>
        <source>Automatic (new folder on first switch)</source>
        <translation>自動（初回切り替え時に新しいフォルダ）</translation>
    </message>
    <message>
        <source>New folder (%1)</source>
        <translation>新しいフォルダ（%1）</translation>
    </message>
    <message>
        <source>Don't manage</source>
        <translation>管理しない</translation>
    </message>
    <message>
        <source>The first launch on a new folder shows the Claude desktop login once.</source>
        <translation>新しいフォルダでの初回起動時に Claude デスクトップのログインが一度表示されます。</translation>
    </message>
    <message>
        <source>Launching Claude from the application menu or a dock always opens the default folder (Claude). Extensions and settings are kept per folder.</source>
        <translation>アプリケーションメニューやドックから Claude を起動すると常に既定のフォルダ（Claude）が開きます。拡張機能と設定はフォルダごとに保持されます。</translation>
    </message>
    <message>
        <source>Codex CLI</source>
        <translation>Codex CLI</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>状態</translation>
    </message>
    <message>
        <source>Codex home</source>
        <translation>Codex ホーム</translation>
    </message>
    <message>
        <source>Not found</source>
        <translation>見つかりません</translation>
    </message>
    <message>
        <source>Install the Codex CLI (for example `npm i -g @openai/codex`) to add Codex accounts.</source>
        <translation>Codex アカウントを追加するには Codex CLI をインストールしてください（例: `npm i -g @openai/codex`）。</translation>
    </message>
    <message>
        <source>Accounts</source>
        <translation>アカウント</translation>
    </message>
    <message>
        <source>No Codex accounts yet. Log in a new account, or import the one the Codex CLI is already using.</source>
        <translation>Codex アカウントはまだありません。新しいアカウントでログインするか、Codex CLI が使用中のアカウントを読み込んでください。</translation>
    </message>
    <message>
        <source>Log in new account</source>
        <translation>新しいアカウントでログイン</translation>
    </message>
    <message>
        <source>Import current Codex login</source>
        <translation>現在の Codex ログインを読み込む</translation>
    </message>
    <message>
        <source>Waiting for browser login…</source>
        <translation>ブラウザでのログインを待っています…</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Switching accounts rewrites ~/.codex/auth.json. Running Codex sessions keep the previous account until they are restarted.</source>
        <translation>アカウントを切り替えると ~/.codex/auth.json が書き換えられます。実行中の Codex セッションは再起動するまで以前のアカウントのままです。</translation>
    </message>
    <message>
        <source>%1 Codex session(s) running now</source>
        <translation>%1 件の Codex セッションが実行中</translation>
    </message>
    <message>
        <source>App-server</source>
        <translation>App サーバー</translation>
    </message>
    <message>
        <source>Running</source>
        <translation>実行中</translation>
    </message>
    <message>
        <source>Not running</source>
        <translation>停止中</translation>
    </message>
    <message>
        <source>Restart Codex background apps when switching (app-server and ChatGPT/Codex desktop app)</source>
        <translation>切り替え時に Codex のバックグラウンドアプリを再起動（App サーバーと ChatGPT/Codex デスクトップアプリ）</translation>
    </message>
    <message>
        <source>They keep the login in memory and would write the previous account back to auth.json. Restarting interrupts running Codex tasks.</source>
        <translation>これらはログインをメモリに保持しており、以前のアカウントを auth.json に書き戻してしまいます。再起動すると実行中の Codex タスクは中断されます。</translation>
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
        <source>Remove account</source>
        <translation>アカウントを削除</translation>
    </message>
    <message>
        <source>Live</source>
        <translation>使用中</translation>
    </message>
    <message>
        <source>· %1</source>
        <translation>· %1</translation>
    </message>
    <message>
        <source>Antigravity</source>
        <translation>Antigravity</translation>
    </message>
    <message>
        <source>CLI (agy)</source>
        <translation>CLI（agy）</translation>
    </message>
    <message>
        <source>App</source>
        <translation>アプリ</translation>
    </message>
    <message>
        <source>Install the Antigravity CLI (agy) to log in new accounts from Vondrel and to read usage. Switching works with the app alone.</source>
        <translation>Vondrel から新しいアカウントでログインし使用量を読み取るには Antigravity CLI（agy）をインストールしてください。切り替えはアプリだけでも動作します。</translation>
    </message>
    <message>
        <source>No Antigravity accounts yet. Import the account Antigravity is already using, or log in a new one.</source>
        <translation>Antigravity アカウントはまだありません。Antigravity が使用中のアカウントを読み込むか、新しいアカウントでログインしてください。</translation>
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
        <source>Logging in a new account signs Antigravity out (the current login is kept in Vondrel) and opens agy in a terminal: sign in there or in the Antigravity app, and Vondrel adds the account.</source>
        <translation>新しいアカウントでログインすると Antigravity からサインアウトし（現在のログインは Vondrel に保持されます）、ターミナルで agy を開きます。そこか Antigravity アプリでサインインすると、Vondrel がアカウントを追加します。</translation>
    </message>
    <message>
        <source>Switching accounts rewrites the Antigravity login in the keyring. Running agy sessions keep the previous account until they are restarted.</source>
        <translation>アカウントを切り替えるとキーリング内の Antigravity ログインが書き換えられます。実行中の agy セッションは再起動するまで以前のアカウントのままです。</translation>
    </message>
    <message>
        <source>%1 agy session(s) running now</source>
        <translation>%1 件の agy セッションが実行中</translation>
    </message>
    <message>
        <source>Quit and reopen the Antigravity app when switching</source>
        <translation>切り替え時に Antigravity アプリを終了して再度開く</translation>
    </message>
    <message>
        <source>The app keeps the login in memory and would write the previous account back. Quitting it interrupts running agents.</source>
        <translation>アプリはログインをメモリに保持しており、以前のアカウントを書き戻してしまいます。終了すると実行中のエージェントは中断されます。</translation>
    </message>
</context>
</TS>
