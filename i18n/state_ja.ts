<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja">
<context>
    <name>Vondrel</name>
    <message>
        <source>API Rate Limited. Try again later.</source>
        <translation>API のレート制限に達しました。しばらくしてから再試行してください。</translation>
    </message>
    <message>
        <source>No active subscription on this account (OAuth not allowed).</source>
        <translation>このアカウントには有効なサブスクリプションがありません（OAuth は許可されていません）。</translation>
    </message>
    <message>
        <source>Token expired. Switch to refresh.</source>
        <translation>トークンの有効期限が切れました。切り替えて更新してください。</translation>
    </message>
    <message>
        <source>Could not save the refreshed sign-in; will retry automatically.</source>
        <translation>更新したサインインを保存できませんでした。自動的に再試行します。</translation>
    </message>
    <message>
        <source>Session expired. Re-authenticate (↻) to fix.</source>
        <translation>セッションの有効期限が切れました。再認証（↻）して修正してください。</translation>
    </message>
    <message>
        <source>Could not fetch usage: %1</source>
        <translation>使用状況を取得できませんでした: %1</translation>
    </message>
    <message>
        <source>The settings or accounts could not be saved: %1</source>
        <translation>設定またはアカウントを保存できませんでした: %1</translation>
    </message>
    <message>
        <source>The settings could not be read (%1). Changes are kept only until the app quits.</source>
        <translation>設定を読み込めませんでした（%1）。変更はアプリを終了するまでしか保持されません。</translation>
    </message>
    <message>
        <source>The settings could not be read, so the app started without your accounts and preferences. The unreadable file was moved to %1.</source>
        <translation>設定を読み込めなかったため、アカウントと環境設定なしでアプリを起動しました。読み込めなかったファイルは %1 に移動しました。</translation>
    </message>
    <message>
        <source>The settings could not be read (%1).</source>
        <translation>設定を読み込めませんでした（%1）。</translation>
    </message>
    <message>
        <source>Quit and start the app again to use the settings file %1: it changed while the app was running, so nothing more is saved over it. Changes made since are kept only until then.</source>
        <translation>アプリを終了して再起動し、設定ファイル %1 を使ってください。アプリの実行中にこのファイルが変更されたため、これ以上上書き保存しません。それまでの変更はそのときまでしか保持されません。</translation>
    </message>
    <message>
        <source>Quit and start the app again to use the settings file %1: it appeared while the app was running, so nothing is saved over it. Changes made since are kept only until then.</source>
        <translation>アプリを終了して再起動し、設定ファイル %1 を使ってください。アプリの実行中にこのファイルが現れたため、上書き保存しません。それまでの変更はそのときまでしか保持されません。</translation>
    </message>
    <message>
        <source>Quit and start the app again once %2 is there: the settings link %1 leads to it, so nothing is saved in this run. Changes are kept only until the app quits.</source>
        <translation>%2 ができたら、アプリを終了して再起動してください。設定のリンク %1 がそこを指しているため、今回の起動中は何も保存しません。変更はアプリを終了するまでしか保持されません。</translation>
    </message>
    <message>
        <source>Quit and start the app again once %2 is there: the settings link %1 leads to it, so nothing is saved in this run.</source>
        <translation>%2 ができたら、アプリを終了して再起動してください。設定のリンク %1 がそこを指しているため、今回の起動中は何も保存しません。</translation>
    </message>
    <message>
        <source>Quit this copy of the app: another copy uses the settings in %1, so this one saves nothing more. Changes made in it are kept only until then.</source>
        <translation>このアプリのコピーを終了してください。別のコピーが %1 の設定を使用しているため、このコピーはこれ以上保存しません。ここでの変更はそれまでしか保持されません。</translation>
    </message>
</context>
</TS>
