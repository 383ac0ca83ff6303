<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>Vondrel</name>
    <message>
        <source>Unreadable Antigravity login: %1</source>
        <translation>Antigravity のログイン情報を読み取れません: %1</translation>
    </message>
    <message>
        <source>Antigravity is logged in with an account Vondrel does not manage. Import it first (Settings → Antigravity) so switching does not discard it.</source>
        <translation>Antigravity は Vondrel が管理していないアカウントでログインしています。切り替えで失われないよう、先に読み込んでください（設定 → Antigravity）。</translation>
    </message>
    <message>
        <source>Antigravity login failed: %1</source>
        <translation>Antigravity のログインに失敗しました: %1</translation>
    </message>
    <message>
        <source>Could not read Antigravity usage: %1</source>
        <translation>Antigravity の使用状況を取得できませんでした: %1</translation>
    </message>
    <message>
        <source>The Antigravity CLI (agy) was not found.</source>
        <translation>Antigravity CLI（agy）が見つかりません。</translation>
    </message>
    <message>
        <source>Antigravity is not logged in.</source>
        <translation>Antigravity にログインしていません。</translation>
    </message>
    <message>
        <source>No stored Antigravity credentials for this account.</source>
        <translation>このアカウントの Antigravity 認証情報は保存されていません。</translation>
    </message>
    <message>
        <source>Could not write the Antigravity login to the keyring.</source>
        <translation>Antigravity のログイン情報をキーリングに書き込めませんでした。</translation>
    </message>
    <message>
        <source>Antigravity login was cancelled.</source>
        <translation>Antigravity のログインはキャンセルされました。</translation>
    </message>
    <message>
        <source>Timed out waiting for the Antigravity sign-in.</source>
        <translation>Antigravity のサインインを待機中にタイムアウトしました。</translation>
    </message>
    <message>
        <source>Quit Antigravity to switch the Antigravity account — it would otherwise write the previous account back.</source>
        <translation>Antigravity のアカウントを切り替えるには Antigravity を終了してください。終了しないと以前のアカウントが書き戻されます。</translation>
    </message>
    <message>
        <source>Vondrel: sign in to Antigravity with the account you want to add. Vondrel picks it up automatically; then close this window.</source>
        <translation>Vondrel: 追加したいアカウントで Antigravity にサインインしてください。Vondrel が自動的に取り込みます。その後このウィンドウを閉じてください。</translation>
    </message>
    <message>
        <source>The application could not be started.</source>
        <translation>アプリケーションを起動できませんでした。</translation>
    </message>
    <message>
        <source>Could not write the sign-in script: %1</source>
        <translation>サインイン用スクリプトを書き込めませんでした: %1</translation>
    </message>
    <message>
        <source>The Antigravity login changed while it was being added. Try again.</source>
        <translation>追加中に Antigravity のログインが変わりました。もう一度お試しください。</translation>
    </message>
</context>
</TS>
