<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja">
<context>
    <name>Vondrel</name>
    <message>
        <source>%1 does not say for sure which program it starts</source>
        <translation>%1 がどのプログラムを起動するか確実にはわからない</translation>
    </message>
    <message>
        <source>%1 runs it in a sandbox</source>
        <translation>%1 がサンドボックス内で実行する</translation>
    </message>
    <message>
        <source>%1 is a self-mounting image</source>
        <translation>%1 は自己マウント型のイメージである</translation>
    </message>
    <message>
        <source>Quit the Claude desktop app if it is open, then open it with &quot;Open Claude desktop as this account&quot;: it may still be on the previous account, as it cannot be seen running when started another way, since %1.</source>
        <translation>Claude デスクトップアプリが開いている場合は終了してから、「このアカウントで Claude デスクトップを開く」 で開いてください。前のアカウントのままかもしれません。ほかの方法で起動すると実行中であることを確認できないためです（%1ため）。</translation>
    </message>
    <message>
        <source>Quit ChatGPT (Codex) if it is open, then start it again: the Codex account was switched, but ChatGPT (Codex) may still be on the previous account, as it cannot be seen running, since %1.</source>
        <translation>ChatGPT (Codex) が開いている場合は終了してから、もう一度起動してください。Codex アカウントは切り替えましたが、ChatGPT (Codex) は前のアカウントのままかもしれません。実行中であることを確認できないためです（%1ため）。</translation>
    </message>
    <message>
        <source>If the Claude desktop app was already open, quit that one: it was opened again on the account's folder, and the earlier one keeps its previous account and cannot be seen running, since %1.</source>
        <translation>Claude デスクトップアプリがすでに開いていた場合は、そちらを終了してください。アカウントのフォルダーでもう一度開きました。前から開いていたものは前のアカウントのままで、実行中であることを確認できません（%1ため）。</translation>
    </message>
    <message>
        <source>Found the desktop app at %1. No running desktop app is seen, but one started another way than &quot;Open Claude desktop as this account&quot; would not be, since %2. If it is open, quit it, then open it with &quot;Open Claude desktop as this account&quot;: then it follows the accounts.</source>
        <translation>デスクトップアプリが %1 に見つかりました。実行中のデスクトップアプリは見えませんが、「このアカウントで Claude デスクトップを開く」 以外の方法で起動したものは見えません（%2ため）。開いている場合は終了してから、「このアカウントで Claude デスクトップを開く」 で開いてください。そうすればアカウントに追従します。</translation>
    </message>
    <message>
        <source>Found the desktop app at %1. It is not running.</source>
        <translation>デスクトップアプリが %1 に見つかりました。実行されていません。</translation>
    </message>
    <message>
        <source>Found the desktop app at %1. It is running (%2) and follows the accounts.</source>
        <translation>デスクトップアプリが %1 に見つかりました。実行中で（%2）、アカウントに追従します。</translation>
    </message>
</context>
</TS>
