<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja">
<context>
    <name>Vondrel</name>
    <message>
        <source>No stored credentials for %1. Use re-authenticate to fix.</source>
        <translation>%1 の保存済み認証情報がありません。再認証して修正してください。</translation>
    </message>
    <message>
        <source>Credential storage is temporarily unavailable. Try again shortly.</source>
        <translation>認証情報ストレージは一時的に利用できません。しばらくしてからもう一度お試しください。</translation>
    </message>
    <message>
        <source>Switched to %1, but the Claude CLI is authenticating via %2 instead of the stored login, so it will not use this account.</source>
        <translation>%1 に切り替えましたが、Claude CLI は保存済みのログインではなく %2 で認証しているため、このアカウントは使用されません。</translation>
    </message>
    <message>
        <source>Claude desktop app is not installed.</source>
        <translation>Claude デスクトップアプリがインストールされていません。</translation>
    </message>
    <message>
        <source>The Claude desktop app did not quit in time and still uses its previous login.</source>
        <translation>Claude デスクトップアプリが時間内に終了せず、以前のログインを使い続けています。</translation>
    </message>
    <message>
        <source>The Claude desktop app was quit but could not be reopened: %1</source>
        <translation>Claude デスクトップアプリは終了しましたが、再度開けませんでした: %1</translation>
    </message>
    <message>
        <source>The Claude desktop app could not be started: %1</source>
        <translation>Claude デスクトップアプリを起動できませんでした: %1</translation>
    </message>
    <message>
        <source>Claude CLI is authenticating via %1 instead of a stored %2 login, so it reports no account. Unset ANTHROPIC_AUTH_TOKEN / CLAUDE_CODE_OAUTH_TOKEN / ANTHROPIC_PROFILE and remove any apiKeyHelper, then try again.</source>
        <translation>Claude CLI は保存済みの %2 ログインではなく %1 で認証しているため、アカウントを報告しません。ANTHROPIC_AUTH_TOKEN / CLAUDE_CODE_OAUTH_TOKEN / ANTHROPIC_PROFILE を解除し、apiKeyHelper があれば削除してから、もう一度お試しください。</translation>
    </message>
    <message>
        <source>Claude CLI not found</source>
        <translation>Claude CLI が見つかりません</translation>
    </message>
    <message>
        <source>Login did not complete</source>
        <translation>ログインが完了しませんでした</translation>
    </message>
    <message>
        <source>Account already exists - credentials refreshed</source>
        <translation>アカウントは既に存在します - 認証情報を更新しました</translation>
    </message>
    <message>
        <source>Could not capture credentials</source>
        <translation>認証情報を取得できませんでした</translation>
    </message>
    <message>
        <source>Not logged in to Claude. Run 'claude auth login' first.</source>
        <translation>Claude にログインしていません。先に「claude auth login」を実行してください。</translation>
    </message>
    <message>
        <source>Account already exists</source>
        <translation>アカウントは既に存在します</translation>
    </message>
    <message>
        <source>Could not capture auth token from keyring</source>
        <translation>キーリングから認証トークンを取得できませんでした</translation>
    </message>
    <message>
        <source>Could not capture auth token from keyring: this login is already stored for another account.</source>
        <translation>キーリングから認証トークンを取得できませんでした: このログインは既に別のアカウントに保存されています。</translation>
    </message>
    <message>
        <source>The Claude Code login changed while it was being read; nothing was added.</source>
        <translation>Claude Code ログインが読み取り中に変わったため、何も追加されませんでした。</translation>
    </message>
    <message>
        <source>Logged in as %1, but expected %2. Credentials not updated.</source>
        <translation>%1 としてログインしましたが、%2 が想定されていました。認証情報は更新されていません。</translation>
    </message>
    <message>
        <source>The stored login of %1 could not be deleted yet; Vondrel will try again.</source>
        <translation>%1 の保存済みログインをまだ削除できませんでした。Vondrel が再試行します。</translation>
    </message>
    <message>
        <source>The stored login of %1 stays: other settings still hold it. It is deleted once they remove it too.</source>
        <translation>%1 の保存済みログインは残ります。ほかの設定がまだ保持しています。それらの設定でも削除されると消去されます。</translation>
    </message>
    <message>
        <source>The stored login of %1 stays: the settings in %2 still hold it. It is deleted once they remove it too.</source>
        <translation>%1 の保存済みログインは残ります。%2 の設定がまだ保持しています。それらの設定でも削除されると消去されます。</translation>
    </message>
    <message>
        <source>Claude Code is logged in as %1, which is not stored. Add it first (Add current login) so switching does not discard it.</source>
        <translation>Claude Code は保存されていない %1 でログインしています。切り替えで失われないよう、先に追加してください（現在のログインを追加）。</translation>
    </message>
    <message>
        <source>Claude Code is logged in as %1, whose login could not be saved to its stored account, so nothing was switched. Try again shortly.</source>
        <translation>Claude Code は %1 でログインしていますが、そのログインを保存済みのアカウントに保存できなかったため、切り替えていません。少し待ってからもう一度お試しください。</translation>
    </message>
</context>
</TS>
