<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja">
<context>
    <name>Vondrel</name>
    <message>
        <source>Invalid Codex auth.json: %1</source>
        <translation>Codex の auth.json が無効です: %1</translation>
    </message>
    <message>
        <source>Codex is logged in with an account Vondrel does not manage. Import it first (Settings → Codex) so switching does not discard it.</source>
        <translation>Codex は Vondrel が管理していないアカウントでログインしています。切り替えで失われないよう、先にインポートしてください（設定 → Codex）。</translation>
    </message>
    <message>
        <source>Codex login failed: %1</source>
        <translation>Codex のログインに失敗しました: %1</translation>
    </message>
    <message>
        <source>Codex usage endpoint is rate limited.</source>
        <translation>Codex の使用量エンドポイントがレート制限されています。</translation>
    </message>
    <message>
        <source>Codex usage request failed (HTTP %1).</source>
        <translation>Codex の使用量リクエストに失敗しました（HTTP %1）。</translation>
    </message>
    <message>
        <source>Could not stop the Codex app-server to switch accounts: %1</source>
        <translation>アカウントを切り替えるための Codex app-server を停止できませんでした: %1</translation>
    </message>
    <message>
        <source>The codex CLI was not found.</source>
        <translation>codex CLI が見つかりませんでした。</translation>
    </message>
    <message>
        <source>Codex is not logged in.</source>
        <translation>Codex にログインしていません。</translation>
    </message>
    <message>
        <source>No stored Codex credentials for this account.</source>
        <translation>このアカウントには保存された Codex の認証情報がありません。</translation>
    </message>
    <message>
        <source>Codex login was cancelled.</source>
        <translation>Codex のログインはキャンセルされました。</translation>
    </message>
    <message>
        <source>Codex session expired. Log in again.</source>
        <translation>Codex のセッションの有効期限が切れました。もう一度ログインしてください。</translation>
    </message>
    <message>
        <source>Quit ChatGPT (Codex) to switch the Codex account — it would otherwise write the previous account back.</source>
        <translation>Codex アカウントを切り替えるには ChatGPT (Codex) を終了してください。終了しないと以前のアカウントが書き戻されます。</translation>
    </message>
    <message>
        <source>Not implemented.</source>
        <translation>未実装です。</translation>
    </message>
    <message>
        <source>Codex keeps its login in the system keyring. Vondrel switches only Codex logins kept in auth.json.</source>
        <translation>Codex はログイン情報をシステムのキーリングに保存しています。Vondrel が切り替えられるのは auth.json に保存された Codex のログインだけです。</translation>
    </message>
    <message>
        <source>Could not write Codex auth.json: %1</source>
        <translation>Codex の auth.json を書き込めませんでした: %1</translation>
    </message>
    <message>
        <source>This Codex login does not match the stored account.</source>
        <translation>この Codex ログインは保存されているアカウントと一致しません。</translation>
    </message>
</context>
</TS>
